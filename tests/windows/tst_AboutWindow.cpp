/*
 * Tests for the About window. init makes the web services and removes the preferences file before
 * making fresh preferences, so every case reads defaults. cleanup deletes the window, if one
 * exists, and then the services. The cases check VersionLabel's text, the window's design, and
 * that its position is stored under window_about and used the next time it opens.
 */
#include "server/VxWebServices.h"
#include "windows/SingleWindow.h"
#include "core/VxAppPreferences.h"
#include "windows/AboutWindow.h"

#include <QLabel>
#include <QScreen>
#include <QFile>
#include <QtTest>

class tst_AboutWindow : public QObject
{
    Q_OBJECT

    VxWebServices *app = nullptr;

private Q_SLOTS:
    void init()
    {
        app = new VxWebServices;
        // Every case starts from the defaults.
        QFile::remove(VxPreferences::FilePath());
        app->myPreferences = new VxAppPreferences;
    }
    void cleanup()
    {
        delete SingleWindow<AboutWindow>::existing();
        delete app;
    }

    void versionLabel_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("build");
        QTest::addColumn<QString>("label");
        // The label reads "v major.minor [build n]". The rows cover build 0 and two-digit numbers,
        // which print without padding.
        QTest::newRow("2.1 build 37") << 2 << 1 << 37 << "v 2.1 [build 37]";
        QTest::newRow("build 0") << 1 << 0 << 0 << "v 1.0 [build 0]";
        QTest::newRow("no padding") << 10 << 5 << 7 << "v 10.5 [build 7]";
    }
    void versionLabel()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, build);
        QFETCH(QString, label);
        QCOMPARE(AboutWindow::VersionLabel(major, minor, build), label);
    }

    void showsLogoNameAndVersion()
    {
        AboutWindow *w = SingleWindow<AboutWindow>::instance();
        w->show();
        QCOMPARE(w->windowTitle(), QStringLiteral("About 'Corvello'"));
        QCOMPARE(w->size(), QSize(287, 224));
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QCOMPARE(w->StaticText1->text(), QStringLiteral("Corvello"));
        QVERIFY(w->StaticText1->font().bold());
        QCOMPARE(w->StaticText3->text(),
                 AboutWindow::VersionLabel(VxAppServices::MajorVersion, VxAppServices::MinorVersion, VxAppServices::NonReleaseVersion));
        QCOMPARE(w->Canvas1->geometry(), QRect(102, 15, 80, 80));
        // The logo pixmap is as large as its 80x80 canvas.
        QCOMPARE(w->Canvas1->pixmap().size(), QSize(80, 80));
    }

    // Where the owner leaves the window is where it opens next, under its
    // own key; the first time it stands centred on the main screen.
    void reopensWhereItWasLeft()
    {
        AboutWindow *w = SingleWindow<AboutWindow>::instance();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QRect screen = w->screen()->availableGeometry();
        // Centred within 4 px on the screen's available area, measured on the frame.
        QVERIFY((w->frameGeometry().center() - screen.center()).manhattanLength() <= 4);
        // Opening alone stores no position.
        QVERIFY(!app->myPreferences->HasProperty(QStringLiteral("window_about")));

        app->myPreferences->SetProperty(QStringLiteral("window_status"), QStringLiteral("5,6"));
        // Moving stores the new position at once, as "x,y", and leaves the other window's key
        // alone.
        w->move(120, 90);
        QCOMPARE(app->myPreferences->GetProperty(QStringLiteral("window_about")), QVariant(QStringLiteral("120,90")));
        QCOMPARE(app->myPreferences->GetProperty(QStringLiteral("window_status")), QVariant(QStringLiteral("5,6")));

        QPointer<AboutWindow> gone(w);
        w->close();
        // Close deletes the window, so the guarded pointer turns null.
        QTRY_VERIFY(!gone);
        w = SingleWindow<AboutWindow>::instance();
        w->show();
        // The new window opens at the stored position.
        QCOMPARE(w->pos(), QPoint(120, 90));
    }
};

QTEST_MAIN(tst_AboutWindow)
#include "tst_AboutWindow.moc"
