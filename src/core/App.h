#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <exception>

class VxAppPreferences;
class VxPreferences;
class VxLogManager;
class VxInstanceDetector;
class VxContentStore;
class VxNotificationCenter;
class VxHTTPServer;
class VxQELXHTML;
class VxModelDB_Qvzt;

// The application object: owns every application-wide object from its
// creation until the program ends. Fields are null until their creator runs
// and are set only once their object is complete.
class App : public QObject
{
    Q_OBJECT
public:
    App();
    ~App() override;

    // The single application object (null before it exists).
    static App *instance();

    bool IsAboutToQuit() const { return myAboutToQuit; }
    bool IsWindowVisible(int winID);
    QString GetOpenFI() const { return myCurrentOpenFI; }
    void InitApp();
    QImage GetAppLogo();
    QImage GetAppLogo(int size);
    VxPreferences *GetPreferences() const;
    void InitWebServices();
    // True while InitWebServices is building (its address-book reading lets
    // other events run in the middle).
    bool IsBuildingWebServices() const { return myBuildingWebServices; }

    // The application's Open event.
    void Event_Open();
    // Ends the program after an error that nothing handled: message, bug
    // report, exit code -1. A null error means no error object was given.
    bool Event_UnhandledException(const std::exception_ptr &error);

    // Draws a square logo of the given size from a logo and its mask.
    static QImage DrawLogo(const QImage &logo, const QImage &mask, int size);

    // The version record.
    static constexpr int MajorVersion = CORVELLO_VERSION_MAJOR;
    static constexpr int MinorVersion = CORVELLO_VERSION_MINOR;
    static constexpr int BugVersion = CORVELLO_VERSION_BUG;
    static constexpr int NonReleaseVersion = 0;
    static constexpr int StageCode = 3; // final
    static constexpr int RegionCode = 0;
    static QString VersionText();

    // The address book named on the command line (empty when none).
    QString AddressBookOverride() const { return myAddressBookOverride; }
    void SetAddressBookOverride(const QString &path) { myAddressBookOverride = path; }

    // Marks the application as about to quit ("Quit" menu item).
    void SetAboutToQuit() { myAboutToQuit = true; }

    // Fields, in declaration order.
    VxAppPreferences *myPreferences = nullptr;
    QString myCurrentOpenFI;
    bool myAboutToQuit = false;
    VxHTTPServer *myHTTPServer = nullptr;
    VxLogManager *theLogManager = nullptr;
    VxContentStore *theContentStore = nullptr;
    VxQELXHTML *theABCache = nullptr;
    VxModelDB_Qvzt *myDatabase = nullptr;
    VxNotificationCenter *theNotificationCenter = nullptr;
    VxInstanceDetector *theInstanceDetector = nullptr;

private:
    bool myBuildingWebServices = false;
    QString myAddressBookOverride;
};
