#pragma once

#include <QImage>
#include <QObject>
#include <QString>

class VxAppPreferences;
class VxPreferences;
class VxLogManager;
class VxNotificationCenter;

// The application-wide objects of the base floor, as every floor above may
// reach them. The application object is one of these (through the server
// floor's services), so the floors below it never name it. Fields are null
// until their creator runs and are set only once their object is complete;
// what is set here is owned here.
class VxAppServices : public QObject
{
    Q_OBJECT
public:
    VxAppServices();
    ~VxAppServices() override;

    // The running application's services (null before they exist).
    static VxAppServices *instance();
    // Shortcuts for the running services; null when there are none.
    static VxAppPreferences *Preferences();
    static VxLogManager *LogManager();
    // The text of a setting the owner may add by hand (an address of an outside
    // service, a folder): the fallback while it is missing or empty.
    static QString Setting(const QString &key, const QString &fallback = QString());

    VxPreferences *GetPreferences() const;
    bool IsAboutToQuit() const { return myAboutToQuit; }
    // Marks the application as about to quit ("Quit" menu item).
    void SetAboutToQuit() { myAboutToQuit = true; }
    QString GetOpenFI() const { return myCurrentOpenFI; }

    // The address book named on the command line (empty when none).
    QString AddressBookOverride() const { return myAddressBookOverride; }
    void SetAddressBookOverride(const QString &path) { myAddressBookOverride = path; }

    QImage GetAppLogo();
    QImage GetAppLogo(int size);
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
    // The version as the program names itself: "Corvello 1.0.0", and "1.0.0".
    static QString LongVersion();
    static QString ShortVersion();

    VxAppPreferences *myPreferences = nullptr;
    QString myCurrentOpenFI;
    bool myAboutToQuit = false;
    VxLogManager *theLogManager = nullptr;
    VxNotificationCenter *theNotificationCenter = nullptr;

private:
    QString myAddressBookOverride;
};
