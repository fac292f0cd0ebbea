#pragma once

#include "server/VxWebServices.h"

#include <exception>

// The application object: owns every application-wide object from its
// creation until the program ends. The floors below reach those objects
// through the services it is, never through this class.
class App : public VxWebServices
{
    Q_OBJECT
public:
    App();
    ~App() override;

    // The single application object (null before it exists).
    static App *instance();

    bool IsWindowVisible(int winID);
    void InitApp();

    // The application's Open event.
    void Event_Open();
    // Ends the program after an error that nothing handled: message, bug
    // report, exit code -1. A null error means no error object was given.
    bool Event_UnhandledException(const std::exception_ptr &error);
};
