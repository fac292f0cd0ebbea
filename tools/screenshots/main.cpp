// Draws each window of the program at its designed size on the offscreen
// platform and saves one PNG per window into the folder named on the command
// line. It runs in a private, temporary home, so it neither reads nor changes
// the owner's settings.
#include "app/App.h"
#include "app/CorvelloApplication.h"
#include "app/MenuBar1.h"
#include "windows/SingleWindow.h"
#include "core/VxAppPreferences.h"
#include "core/VxWinStub.h"
#include "support/CheckVersionWindow.h"
#include "support/ProfileWindow.h"
#include "support/SendBugReport.h"
#include "support/SendFeedback.h"
#include "support/Window1.h"
#include "windows/AboutWindow.h"
#include "windows/HTTPServerPrefsWindow.h"
#include "windows/InterfaceConfigWindow.h"
#include "windows/LoadingWindow.h"
#include "windows/SplashWindow.h"
#include "windows/StatusWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTime>
#include <QWidget>

namespace {

struct Shot
{
    const char *file;
    QWidget *(*window)();
    // Drawn before the event loop runs (the window would close itself).
    bool atOnce = false;
};

template <typename W> QWidget *window() { return SingleWindow<W>::instance(); }

// The window with the tab of its tab panel in front.
template <typename W, int tab> QWidget *windowTab()
{
    W *w = SingleWindow<W>::instance();
    w->TabPanel1->setCurrentIndex(tab);
    return w;
}

// The DNS-SD test window in the middle of a session. Without DNS-SD here it
// would close itself at once, so it is drawn before that with example lines.
QWidget *dnssdTestWindow()
{
    Window1 *w = SingleWindow<Window1>::instance();
    w->ListBox1->clear();
    for (const char *line : {"Rendevouz is available.", "ServiceBrowse event.", "   Name:    MyService",
                             "   Type:    _echo._tcp.", "   Domain:  local.", "   Flags:   2"})
        w->write(QString::fromLatin1(line));
    return w;
}

// The profile as an installed program would show it: the folder this tool
// runs from is nobody's business.
QWidget *profileWindow()
{
    ProfileWindow *w = SingleWindow<ProfileWindow>::instance();
    QString text = w->SysDataField->toPlainText();
    text.replace(QCoreApplication::arguments().join(QLatin1Char(' ')), QStringLiteral("corvello"));
    text.replace(QCoreApplication::applicationFilePath(), QStringLiteral("/usr/bin/corvello"));
    text.replace(QCoreApplication::applicationDirPath(), QStringLiteral("/usr/bin"));
    text.replace(QFileInfo(QCoreApplication::applicationFilePath()).fileName(), QStringLiteral("corvello"));
    w->SysDataField->setPlainText(text);
    return w;
}

// The bug-report form as an unhandled error leaves it.
QWidget *bugReportForm()
{
    SendBugReport *w = SingleWindow<SendBugReport>::instance();
    w->ErrorCode->setText(QStringLiteral("0"));
    w->ErrorMessage->setText(QStringLiteral("'Index out of bounds'[OOBE]"));
    return w;
}

// One line per window: the file name and how to reach the window.
const QList<Shot> &shots()
{
    static const QList<Shot> list = {
        {"status-window.png", window<StatusWindow>},
        {"welcome-window.png", window<SplashWindow>},
        {"preferences-general.png", windowTab<HTTPServerPrefsWindow, 0>},
        {"preferences-server-names.png", windowTab<HTTPServerPrefsWindow, 1>},
        {"preferences-manager.png", windowTab<HTTPServerPrefsWindow, 2>},
        {"preferences-security.png", windowTab<HTTPServerPrefsWindow, 3>},
        {"preferences-updates.png", windowTab<HTTPServerPrefsWindow, 4>},
        {"interface-configuration-features.png", windowTab<InterfaceConfigWindow, 0>},
        {"interface-configuration-controls.png", windowTab<InterfaceConfigWindow, 1>},
        {"loading-window.png", window<LoadingWindow>},
        {"about-window.png", window<AboutWindow>},
        {"update-window.png", window<CheckVersionWindow>},
        {"feedback-form.png", window<SendFeedback>},
        {"bug-report-form.png", bugReportForm},
        {"system-profile-window.png", profileWindow},
        {"dnssd-test-window.png", dnssdTestWindow, true},
    };
    return list;
}

void usePrivateHome(const QString &root)
{
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QString dir = root + QLatin1Char('/') + QLatin1String(name);
        QDir().mkpath(dir);
        qputenv(name, dir.toLocal8Bit());
    }
    const QString runtime = root + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
}

} // namespace

int main(int argc, char *argv[])
{
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: corvello-screenshots <folder>\n";
        return 2;
    }
    QTemporaryDir home;
    if (!home.isValid()) {
        err << "cannot make a temporary folder\n";
        return 1;
    }
    usePrivateHome(home.path());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("CORVELLO_INTERFACES", "lo");

    CorvelloApplication qapp(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Corvello"));
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        err << "cannot make " << folder << "\n";
        return 1;
    }

    App app;
    app.myPreferences = new VxAppPreferences();
    VxWinStub::SetStatusWindowProvider([] { return StatusWindow::instance(); });
    StatusWindow::SetMenuBarInstaller(&MenuBar1::Install);
    // A fixed time keeps the pictures the same from run to run.
    StatusWindow::SetClock([] { return QTime(9, 41); });

    int failures = 0;
    for (const Shot &shot : shots()) {
        QWidget *window = shot.window();
        window->show();
        if (!shot.atOnce)
            QCoreApplication::processEvents();
        const QString path = QDir(folder).filePath(QLatin1String(shot.file));
        if (window->grab().save(path)) {
            err << path << "\n";
        } else {
            err << "cannot write " << path << "\n";
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
