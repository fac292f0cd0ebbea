/*
 * Exercises the application preferences against the real file on disk: init wipes the per-user
 * config and data folders, then each case builds VxAppPreferences objects and reads the stored
 * file back through XMLDictionary. The cases cover first-run defaults, kept values, reset,
 * colours, reloads, the change generation, recovery from a damaged file, removal of unfinished
 * saves, failed saves and password hashing. Helpers write raw bytes or a Dictionary as the file
 * before a preferences object is built, because construction reads and repairs that file. Status
 * lines are caught by RecordingStatusWindow, which may be created after a line was queued.
 */
#include "FileSizeLimit.h"
#include "RecordingStatusWindow.h"

#include "core/VxAppPreferences.h"
#include "core/XMLDictionary.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtTest>

#include <sys/stat.h>

namespace {
// The registered keys in the order the file must hold them; each spelling is compared exactly.
const QStringList kSeventeen = {
    "enableUpdateCheck", "HTTPPortNumber", "reqAuth", "adminPass", "serverName", "serverCompanyName",
    "serverManagerName", "serverManagerEmail", "publishServerManagerDetails", "enableBonjour", "autoStartServer",
    "enableCompanyLogo", "companyLogoURL", "control_HSplit", "contro_VSplit", "feature_BirthdayEnabled",
    "feature_searchEnabled"};

QString prefsPath() { return VxPreferences::FilePath(); }

// Empty when the file cannot be opened, so a missing file compares as no content.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Parent folders are made first because init removed them; a failed open marks the calling
    // case failed.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Reads the file as stored, apart from any preferences object's copy in memory.
Dictionary fileDictionary()
{
    Dictionary d;
    XMLDictionary::LoadXML(d, QFileInfo(prefsPath()));
    return d;
}

void writePrefs(const Dictionary &d)
{
    QDir().mkpath(QFileInfo(prefsPath()).absolutePath());
    QVERIFY(XMLDictionary::SaveXML(d, QFileInfo(prefsPath()), true));
}

} // namespace

class tst_VxPreferences : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // Removing both folders deletes the prefs file and any installation defaults file left by
        // an earlier case.
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).removeRecursively();
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).removeRecursively();
        QCoreApplication::processEvents(); // lines left over from earlier cases
    }

    void firstRunWritesTheDefaults()
    {
        VxAppPreferences prefs;
        const Dictionary file = fileDictionary();
        QStringList keys;
        for (const QVariant &k : file.keys())
            keys << k.toString();
        // Exactly the 17 registered keys, in registration order.
        QCOMPARE(keys, kSeventeen);
        QCOMPARE(prefs.GetProperty(QStringLiteral("HTTPPortNumber")), QVariant(QStringLiteral("8080")));
        QCOMPARE(file.value(QStringLiteral("HTTPPortNumber")), QVariant(QStringLiteral("8080")));
        QCOMPARE(file.value(QStringLiteral("control_HSplit")), QVariant(true));
        QCOMPARE(file.value(QStringLiteral("enableBonjour")), QVariant(false));
        // An unknown key reads as the text "-not found-", which GetBool takes as false.
        QCOMPARE(prefs.GetProperty(QStringLiteral("control_FriendServers")), QVariant(QStringLiteral("-not found-")));
        QVERIFY(!prefs.GetBool(QStringLiteral("control_FriendServers")));
        // Without an installation file: no password, example addresses.
        QCOMPARE(prefs.GetProperty(QStringLiteral("adminPass")), QVariant(QString()));
        QVERIFY(prefs.GetProperty(QStringLiteral("serverManagerEmail")).toString().endsWith(QStringLiteral(".example")));
        QVERIFY(prefs.GetProperty(QStringLiteral("companyLogoURL")).toString().contains(QStringLiteral(".example/")));

        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(prefsPath()).constData(), &st), 0);
        // The file is created readable and writable by its owner only.
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        QVERIFY(prefsPath().endsWith(QStringLiteral("/com.Selvarin.Tessary.plist")));
    }

    void existingValuesAreKept()
    {
        Dictionary d;
        d.setValue(QStringLiteral("serverName"), QStringLiteral("Front Desk"));
        d.setValue(QStringLiteral("HTTPPortNumber"), 9000); // a number where a text is registered
        d.setValue(QStringLiteral("window_status"), QStringLiteral("12,34"));
        writePrefs(d);
        VxAppPreferences prefs;
        QCOMPARE(prefs.GetProperty(QStringLiteral("serverName")), QVariant(QStringLiteral("Front Desk")));
        // The stored number stays a number and is not replaced by the registered text default.
        QCOMPARE(prefs.GetProperty(QStringLiteral("HTTPPortNumber")), QVariant(9000));
        QCOMPARE(prefs.GetProperty(QStringLiteral("enableBonjour")), QVariant(false));
        QCOMPARE(fileDictionary().value(QStringLiteral("enableBonjour")), QVariant(false));
        // Three stored keys, two of them registered: the 17 registered keys plus window_status
        // give 18 entries.
        QCOMPARE(fileDictionary().count(), 18);
    }

    void resetDefaultsKeepsInterfaceKeysAndPositions()
    {
        VxAppPreferences prefs;
        prefs.SetProperty(QStringLiteral("serverName"), QStringLiteral("Mine"));
        prefs.SetProperty(QStringLiteral("HTTPPortNumber"), QStringLiteral("9999"));
        prefs.SetProperty(QStringLiteral("control_HSplit"), false);
        prefs.SetProperty(QStringLiteral("feature_searchEnabled"), false);
        prefs.SetProperty(QStringLiteral("control_FriendServers"), true);
        prefs.SetProperty(QStringLiteral("window_status"), QStringLiteral("120,45"));
        // Reset restores serverName and the port, but the control_ and feature_ keys and the
        // stored window position keep their values.
        prefs.ResetDefaults();
        QCOMPARE(prefs.GetProperty(QStringLiteral("serverName")), QVariant(QStringLiteral("ACME Pellrun")));
        QCOMPARE(prefs.GetProperty(QStringLiteral("HTTPPortNumber")), QVariant(QStringLiteral("8080")));
        QCOMPARE(prefs.GetProperty(QStringLiteral("control_HSplit")), QVariant(false));
        QCOMPARE(prefs.GetProperty(QStringLiteral("feature_searchEnabled")), QVariant(false));
        QCOMPARE(prefs.GetProperty(QStringLiteral("control_FriendServers")), QVariant(true));
        QCOMPARE(fileDictionary().value(QStringLiteral("window_status")), QVariant(QStringLiteral("120,45")));
        // The reset values are written to the file as well.
        QCOMPARE(fileDictionary().value(QStringLiteral("serverName")), QVariant(QStringLiteral("ACME Pellrun")));
    }

    void colours()
    {
        VxAppPreferences prefs;
        prefs.SetColorProperty(QStringLiteral("tint"), QColor(0, 128, 255));
        // Each component is written as three decimal digits: (0, 128, 255) becomes "000128255".
        QCOMPARE(fileDictionary().value(QStringLiteral("tint")), QVariant(QStringLiteral("000128255")));
        QCOMPARE(prefs.GetColorProperty(QStringLiteral("tint")), QColor(0, 128, 255));
        // A key never set reads as white.
        QCOMPARE(prefs.GetColorProperty(QStringLiteral("never")), QColor(255, 255, 255));
        prefs.SetDefaultColorProperty(QStringLiteral("tint"), QColor(1, 2, 3));
        // A default fills only a key without a value, so tint keeps its set colour.
        QCOMPARE(prefs.GetColorProperty(QStringLiteral("tint")), QColor(0, 128, 255));
        prefs.SetDefaultColorProperty(QStringLiteral("other"), QColor(1, 2, 3));
        QCOMPARE(prefs.GetProperty(QStringLiteral("other")), QVariant(QStringLiteral("001002003")));
    }

    void otherProgramsChangesSeenOnlyAfterReload()
    {
        VxAppPreferences prefs;
        Dictionary d = fileDictionary();
        d.setValue(QStringLiteral("serverName"), QStringLiteral("Edited"));
        writePrefs(d);
        // The copy in memory misses the edit until a reload.
        QCOMPARE(prefs.GetProperty(QStringLiteral("serverName")), QVariant(QStringLiteral("ACME Pellrun")));
        // HasProperty reloads the file, so the next read sees "Edited".
        QVERIFY(!prefs.HasProperty(QStringLiteral("nothing")));
        QCOMPARE(prefs.GetProperty(QStringLiteral("serverName")), QVariant(QStringLiteral("Edited")));
    }

    void onlyAReloadThatChangesAValueIsAChange()
    {
        VxAppPreferences prefs;
        const quint64 start = VxPreferences::Generation();
        // A reader that reloads before each use (the chart address on every
        // stock page) must not make everything built from the settings stale.
        for (int i = 0; i < 3; ++i)
            QVERIFY(prefs.HasProperty(QStringLiteral("serverName")));
        // Load of an unchanged file succeeds but leaves Generation where it was.
        QVERIFY(prefs.Load());
        QCOMPARE(VxPreferences::Generation(), start);

        Dictionary d = fileDictionary();
        d.setValue(QStringLiteral("serverName"), QStringLiteral("Edited elsewhere"));
        writePrefs(d);
        QVERIFY(prefs.Load());
        // A reload that changes a value raises the generation, and so does a set.
        QVERIFY(VxPreferences::Generation() > start);

        const quint64 afterEdit = VxPreferences::Generation();
        prefs.SetProperty(QStringLiteral("reqAuth"), true);
        QVERIFY(VxPreferences::Generation() > afterEdit);
    }

    void damagedFileIsKeptAndReplaced_data()
    {
        QTest::addColumn<bool>("nameTaken");
        QTest::newRow("first damage") << false;
        QTest::newRow("backup name taken by an earlier damage in the same second") << true;
    }

    void damagedFileIsKeptAndReplaced()
    {
        QFETCH(bool, nameTaken);
        // Unterminated, so the file cannot be loaded.
        const QByteArray damaged = "<plist version=\"1.0\"><dict><key>serverName</key><string>Lost";
        writeFile(prefsPath(), damaged);
        QStringList taken;
        if (nameTaken) {
            // The backup is named after the second it is made in: take the
            // names of this second and the next ones.
            const QDateTime now = QDateTime::currentDateTime();
            // Three seconds are taken so the case still collides if the clock ticks on before the
            // backup is made; a free name must then be found.
            for (int s = 0; s < 3; ++s) {
                const QString name = prefsPath() + QStringLiteral(".damaged-")
                                     + now.addSecs(s).toString(QStringLiteral("yyyyMMdd-HHmmss"));
                writeFile(name, "earlier damage");
                taken << QFileInfo(name).fileName();
            }
        }
        {
            VxAppPreferences prefs;
            QCOMPARE(prefs.GetProperty(QStringLiteral("serverName")), QVariant(QStringLiteral("ACME Pellrun")));
        }
        // The damaged file is replaced by the 17 defaults.
        QCOMPARE(fileDictionary().count(), 17);
        const QDir dir = QFileInfo(prefsPath()).absoluteDir();
        QStringList backups = dir.entryList({QStringLiteral("com.Selvarin.Tessary.plist.damaged-*")}, QDir::Files);
        // Each earlier backup must be untouched; once they are taken out, exactly one new backup
        // remains, holding the damaged bytes.
        for (const QString &name : std::as_const(taken)) {
            QVERIFY(backups.removeOne(name));
            QCOMPARE(fileBytes(dir.filePath(name)), QByteArray("earlier damage"));
        }
        QCOMPARE(backups.size(), 1);
        QCOMPARE(fileBytes(dir.filePath(backups.first())), damaged);

        // The status window comes later than the preferences: the line waits for it.
        RecordingStatusWindow window;
        QTRY_COMPARE(window.lines.size(), 1);
        QVERIFY(window.lines.first().startsWith(QStringLiteral("CORE: ")));
        // The line names the new backup.
        QVERIFY(window.lines.first().contains(backups.first()));
    }

    void unfinishedSavesAreRemovedAtStart()
    {
        { VxAppPreferences first; }
        // Kept to show the cleanup leaves the real file alone.
        const QByteArray good = fileBytes(prefsPath());
        const QDir dir = QFileInfo(prefsPath()).absoluteDir();
        // What an atomic save leaves when the program ends in its middle.
        const QStringList unfinished = {QStringLiteral("com.Selvarin.Tessary.plist.aBcDeF"),
                                        QStringLiteral("com.Selvarin.Tessary.plist.Q1w2E3")};
        // Kept: a damage backup, five- and seven-character suffixes, and a six-character suffix on
        // another file name; only six-character suffixes after this file's own name count as
        // unfinished saves.
        const QStringList others = {QStringLiteral("com.Selvarin.Tessary.plist.damaged-20240101-120000"),
                                    QStringLiteral("com.Selvarin.Tessary.plist.abcde"),
                                    QStringLiteral("com.Selvarin.Tessary.plist.abcdefg"),
                                    QStringLiteral("other.plist.aBcDeF")};
        for (const QString &name : unfinished + others)
            writeFile(dir.filePath(name), "left here");
        VxAppPreferences prefs;
        for (const QString &name : unfinished)
            QVERIFY2(!QFileInfo::exists(dir.filePath(name)), qPrintable(name));
        for (const QString &name : others)
            QCOMPARE(fileBytes(dir.filePath(name)), QByteArray("left here"));
        QCOMPARE(fileBytes(prefsPath()), good);
    }

    void failedSaveIsReportedOnceAndNotUndone()
    {
        RecordingStatusWindow window;
        VxAppPreferences prefs;
        // Lets the start-up lines arrive, then clears them so only the save failure is counted.
        QCoreApplication::processEvents();
        window.lines.clear();
        {
            // While this is in scope saves fail, as the file still holding the old serverName
            // shows.
            FileSizeLimit full(64);
            prefs.SetProperty(QStringLiteral("serverName"), QStringLiteral("Unsaved"));
            prefs.SetProperty(QStringLiteral("serverCompanyName"), QStringLiteral("Also unsaved"));
            QVERIFY(prefs.HasProperty(QStringLiteral("serverName"))); // reloads the old file
            // The failed save is not undone in memory, and the reload does not overwrite the
            // unsaved value.
            QCOMPARE(prefs.GetProperty(QStringLiteral("serverName")), QVariant(QStringLiteral("Unsaved")));
            QCOMPARE(fileDictionary().value(QStringLiteral("serverName")), QVariant(QStringLiteral("ACME Pellrun")));
            // Two failed saves give a single status line.
            QTRY_COMPARE(window.lines.size(), 1);
            QVERIFY(window.lines.first().contains(QStringLiteral("could not be saved")));
        }
        prefs.SetProperty(QStringLiteral("enableBonjour"), true);
        // With the limit gone, the next save writes every pending value, and no second report
        // follows.
        QCOMPARE(fileDictionary().value(QStringLiteral("serverName")), QVariant(QStringLiteral("Unsaved")));
        QCOMPARE(fileDictionary().value(QStringLiteral("serverCompanyName")), QVariant(QStringLiteral("Also unsaved")));
        QCoreApplication::processEvents();
        QCOMPARE(window.lines.size(), 1);
    }

    void sitePassword()
    {
        VxAppPreferences prefs;
        // With no password set nothing matches, not even the empty string.
        QVERIFY(!prefs.CheckAdminPassword(QString()));
        QVERIFY(!prefs.CheckAdminPassword(QStringLiteral("anything")));

        prefs.SetAdminPassword(QStringLiteral("s3cret pw"));
        QVERIFY(prefs.CheckAdminPassword(QStringLiteral("s3cret pw")));
        // The repeat goes through the remembered match and must agree with the first check.
        QVERIFY(prefs.CheckAdminPassword(QStringLiteral("s3cret pw"))); // the remembered match
        // Comparison is exact: a case change or a prefix fails.
        QVERIFY(!prefs.CheckAdminPassword(QStringLiteral("s3cret pW")));
        QVERIFY(!prefs.CheckAdminPassword(QStringLiteral("s3cret")));
        QVERIFY(!prefs.CheckAdminPassword(QString()));
        const QString stored = prefs.GetProperty(QStringLiteral("adminPass")).toString();
        // The stored value is a hash, and the plain text never reaches the file.
        QVERIFY(VxPreferences::IsPasswordHash(stored));
        QVERIFY(!fileBytes(prefsPath()).contains("s3cret"));

        // Storing through the general setter hashes too.
        prefs.SetProperty(QStringLiteral("adminPass"), QStringLiteral("plain words"));
        QVERIFY(!fileBytes(prefsPath()).contains("plain words"));
        // The old password stops matching once a new one is stored.
        QVERIFY(!prefs.CheckAdminPassword(QStringLiteral("s3cret pw")));
        VxAppPreferences again;
        // A second object reading the file checks the hash the first one wrote.
        QVERIFY(again.CheckAdminPassword(QStringLiteral("plain words")));

        // An empty password set means none: nothing matches.
        prefs.SetAdminPassword(QString());
        QVERIFY(!prefs.CheckAdminPassword(QString()));
    }

    void clearPasswordInOlderFileIsHashed()
    {
        Dictionary d;
        d.setValue(QStringLiteral("adminPass"), QStringLiteral("legacy-pw"));
        writePrefs(d);
        VxAppPreferences prefs;
        // A plain password found in the file still matches and is replaced by its hash on disk.
        QVERIFY(prefs.CheckAdminPassword(QStringLiteral("legacy-pw")));
        QVERIFY(!fileBytes(prefsPath()).contains("legacy-pw"));
    }

    void installationDefaults()
    {
        const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        Dictionary install;
        install.setValue(QStringLiteral("adminPass"), QStringLiteral("install-pw"));
        install.setValue(QStringLiteral("serverManagerEmail"), QStringLiteral("desk@office.example"));
        install.setValue(QStringLiteral("companyLogoURL"), QStringLiteral("http://office.example/logo.png"));
        // The installation defaults file lives under the data folder, which init removes between
        // cases.
        QDir().mkpath(dataHome + QStringLiteral("/corvello"));
        QVERIFY(XMLDictionary::SaveXML(install, QFileInfo(dataHome + QStringLiteral("/corvello/defaults.plist")), true));

        VxAppPreferences prefs;
        QVERIFY(prefs.CheckAdminPassword(QStringLiteral("install-pw")));
        QCOMPARE(prefs.GetProperty(QStringLiteral("serverManagerEmail")), QVariant(QStringLiteral("desk@office.example")));
        QCOMPARE(prefs.GetProperty(QStringLiteral("companyLogoURL")), QVariant(QStringLiteral("http://office.example/logo.png")));
        // The installation password is hashed before it reaches the user file.
        QVERIFY(!fileBytes(prefsPath()).contains("install-pw"));

        prefs.SetAdminPassword(QStringLiteral("changed"));
        prefs.SetProperty(QStringLiteral("serverManagerEmail"), QStringLiteral("me@x.example"));
        // Reset returns to the installation values, not the built-in ones.
        prefs.ResetDefaults();
        QVERIFY(prefs.CheckAdminPassword(QStringLiteral("install-pw")));
        QVERIFY(!prefs.CheckAdminPassword(QStringLiteral("changed")));
        QCOMPARE(prefs.GetProperty(QStringLiteral("serverManagerEmail")), QVariant(QStringLiteral("desk@office.example")));
    }
};

QTEST_GUILESS_MAIN(tst_VxPreferences)
#include "tst_VxPreferences.moc"
