/*
 * Tests that switching on web services with an address book path that does not exist leaves the
 * cache null. It also checks that the status window is disabled, the loading window hidden, and
 * the reason written as the last status line. It then checks that once a vCard file exists,
 * calling InitWebServices again on the same object builds a cache holding one contact.
 */
#include "RecordingLoadingWindow.h"
#include "RecordingStatusWindow.h"
#include "RecordingUiHooks.h"
#include "VCardFixtures.h"

#include "core/VxAppPreferences.h"
#include "pages/VxQELXHTML.h"
#include "server/VxWebServices.h"

#include <QTemporaryDir>
#include <QtTest>

using VCardFixtures::card;
using VCardFixtures::writeFile;

class tst_VxWebServices : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void failedBuildLeavesTheServerOff()
    {
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("not-yet"));
        RecordingUiHooks hooks; // the application database greets its new file with a message
        RecordingStatusWindow status;
        RecordingLoadingWindow loading;
        VxWebServices app;
        app.myPreferences = new VxAppPreferences();
        app.SetAddressBookOverride(missing);
        // The status window is set enabled and cleared first, so the checks prove that
        // InitWebServices itself disabled it and wrote the last line.
        status.enabled = true;
        status.lines.clear();
        app.InitWebServices();
        QVERIFY(app.theABCache == nullptr);
        QVERIFY(!status.enabled);
        QCOMPARE(loading.calls.last(), QStringLiteral("<hide>"));
        QCOMPARE(status.lines.last(),
                 QStringLiteral("ADRB: Address book not loaded: there is no address book at '%1'").arg(missing));

        // once the book is there the next switch-on builds
        writeFile(missing + QStringLiteral("/a.vcf"), card("a", "N:A;B;;;\r\n"));
        // The same object is reused, which shows a failed build can be retried without building a
        // new VxWebServices.
        app.InitWebServices();
        QVERIFY(app.theABCache != nullptr);
        QCOMPARE(app.theABCache->GetNrOfContacts(), 1);
    }
};

QTEST_MAIN(tst_VxWebServices)
#include "tst_VxWebServices.moc"
