/*
 * Wraps every event delivery in a guard so that a thrown exception reaches App's unhandled-error
 * handling rather than Qt.
 */
#include "CorvelloApplication.h"

#include "App.h"

CorvelloApplication::CorvelloApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool CorvelloApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // Captured inside the catch, where current_exception is non-null; with no App the program
        // exits with -1.
        const std::exception_ptr error = std::current_exception();
        if (App *app = App::instance())
            app->Event_UnhandledException(error);
        else
            exit(-1);
        return true;
    }
}
