/*
 * Drives the application's menu bar from a real top-level window: each case installs MenuBar1 on a
 * fresh QMainWindow, triggers actions by object name or by mouse, and checks the windows, URLs,
 * clipboard and field text that result. initTestCase builds one App with its preferences file
 * removed and binds the menu handlers before any menu bar is installed. init and cleanup bracket
 * every case; cleanup deletes the main window and then any single-instance window the case opened,
 * so the next case finds none. QtTest runs the cases in declaration order, and the quit case
 * clears the quitting flag so the cases after it run against a live application.
 */
#include "RecordingStatusWindow.h"
#include "RecordingUiHooks.h"

#include "app/App.h"
#include "app/AppMenuHandlers.h"
#include "app/MenuBar1.h"
#include "windows/SingleWindow.h"
#include "core/VxAppPreferences.h"
#include "support/CheckVersionWindow.h"
#include "support/ProfileWindow.h"

#include <QPlainTextEdit>
#include "support/SendFeedback.h"
#include "windows/AboutWindow.h"
#include "windows/HTTPServerPrefsWindow.h"
#include "windows/InterfaceConfigWindow.h"
#include "windows/VxStandardEvent.h"

#include <QClipboard>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QFile>
#include <QtTest>

namespace {

// One line of the menu tree: name, caption, shortcut; "-" captions are
// separators, a trailing ">" marks a submenu.
QStringList describe(const QMenu *menu)
{
    QStringList lines;
    for (QAction *a : menu->actions()) {
        // Separators print "-" instead of their caption, so their text never enters a comparison;
        // PortableText gives shortcuts like "Ctrl+Q" the same spelling on every platform.
        QString line = a->objectName() + QLatin1Char('|') + (a->isSeparator() ? QStringLiteral("-") : a->text())
                       + QLatin1Char('|') + a->shortcut().toString(QKeySequence::PortableText);
        if (a->menu())
            line += QLatin1Char('>');
        lines << line;
        // Submenu entries follow their parent's line and are indented two spaces per level by the
        // recursion, as with the two web items under HelpWeb.
        if (a->menu())
            for (const QString &sub : describe(a->menu()))
                lines << QStringLiteral("  ") + sub;
    }
    return lines;
}

// Deletes the single instance of W if there is one; when existing() returns null, delete does
// nothing, so this is harmless for windows the case never opened.
template <typename W> void closeAll()
{
    delete SingleWindow<W>::existing();
}

} // namespace

class tst_MenuBar1 : public QObject
{
    Q_OBJECT

    App *app = nullptr;
    QMainWindow *window = nullptr;

    // findChild searches recursively, so actions inside submenus are found too; it returns null
    // for a name no menu holds, which unboundNameShowsStatusWindow checks.
    QAction *item(const QString &name) { return window->menuBar()->findChild<QAction *>(name); }

private Q_SLOTS:
    void initTestCase()
    {
        app = new App;
        // Every case starts from the defaults.
        QFile::remove(VxPreferences::FilePath());
        // Created only after the file is removed, so it cannot read values left by an earlier run.
        app->myPreferences = new VxAppPreferences;
        // Bound once for the whole run, before any menu bar exists.
        AppMenuHandlers::Bind();
        VxStandardEvent::InstallEverywhere();
    }
    void cleanupTestCase() { delete app; }

    void init()
    {
        window = new QMainWindow;
        MenuBar1::Install(window);
        window->show();
        window->activateWindow();
        // Shortcuts and the Edit items go to the active window; without this wait Ctrl+, and
        // Ctrl+Q could reach no window.
        QVERIFY(QTest::qWaitForWindowActive(window));
    }
    void cleanup()
    {
        delete window;
        // The main window goes first; the single-instance windows follow in any order.
        closeAll<HTTPServerPrefsWindow>();
        closeAll<InterfaceConfigWindow>();
        closeAll<AboutWindow>();
        closeAll<ProfileWindow>();
        closeAll<SendFeedback>();
        closeAll<CheckVersionWindow>();
    }

    void tree()
    {
        auto *bar = qobject_cast<MenuBar1 *>(window->menuBar());
        QVERIFY(bar);
        QStringList menus;
        for (QAction *a : bar->actions())
            menus << a->objectName() + QLatin1Char('|') + a->text();
        // Three top-level menus in this order; only the Edit menu carries a mnemonic.
        QCOMPARE(menus, QStringList({"ServerMenu|Configuration", "EditMenu|&Edit", "HelpMenu|Help"}));

        // Separators keep their object names, so the Untitled* names are part of the checked
        // layout.
        QCOMPARE(describe(bar->Child(QStringLiteral("ServerMenu"))),
                 QStringList({"HelpPreferences|General...|Ctrl+,", "UntitledSeparator|-|",
                              "ServerInterfaceConfiguration|Browser Interface...|", "FileQuit|Quit|Ctrl+Q"}));
        QCOMPARE(describe(bar->Child(QStringLiteral("EditMenu"))),
                 QStringList({"EditUndo|&Undo|Ctrl+Z", "UntitledMenu3|-|", "EditCut|Cu&t|Ctrl+X",
                              "EditCopy|&Copy|Ctrl+C", "EditPaste|&Paste|Ctrl+V", "EditClear|Clear|"}));
        QCOMPARE(describe(bar->Child(QStringLiteral("HelpMenu"))),
                 QStringList({"HelpWeb|Web|>", "  HelpSelvarinWeb|Selvarin...|",
                              "  HelpProductPageWeb|Product Home...|",
                              "HelpSendFeedback|Feedback...|", "UntitledMenu0|-|",
                              "HelpSystemProfile|System Profile...|", "AboutMenu|About 'Corvello'|",
                              "UntitledMenu6|-|", "AppleCheckforUpdate|Find Update...|"}));
    }

    void itemsShowTheirWindows()
    {
        // All five items are triggered before any check, so the checks also show that opening one
        // window does not close another.
        item(QStringLiteral("ServerInterfaceConfiguration"))->trigger();
        item(QStringLiteral("AboutMenu"))->trigger();
        item(QStringLiteral("HelpSystemProfile"))->trigger();
        item(QStringLiteral("HelpSendFeedback"))->trigger();
        item(QStringLiteral("AppleCheckforUpdate"))->trigger();
        QVERIFY(SingleWindow<InterfaceConfigWindow>::existing()->isVisible());
        QVERIFY(SingleWindow<AboutWindow>::existing()->isVisible());
        QVERIFY(SingleWindow<ProfileWindow>::existing()->isVisible());
        // The system data field must already mention Qt when the item returns.
        QVERIFY(SingleWindow<ProfileWindow>::existing()->SysDataField->toPlainText().contains(QStringLiteral("Qt")));
        QVERIFY(SingleWindow<SendFeedback>::existing()->isVisible());
        QVERIFY(SingleWindow<CheckVersionWindow>::existing()->isVisible());
        // Only the feedback window is checked for being non-modal.
        QVERIFY(!SingleWindow<SendFeedback>::existing()->isModal());
    }

    // Ctrl-, works from any window; a second choice brings back the same
    // window, and after it was closed a new one opens.
    void preferencesAreOneWindow()
    {
        // The key goes to the main window, so this tests the shortcut rather than the action.
        QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
        HTTPServerPrefsWindow *first = SingleWindow<HTTPServerPrefsWindow>::existing();
        QVERIFY(first && first->isVisible());
        // Tab index 2 marks this instance: a newly built window would start on 0.
        first->TabPanel1->setCurrentIndex(2);
        item(QStringLiteral("HelpPreferences"))->trigger();
        QCOMPARE(SingleWindow<HTTPServerPrefsWindow>::existing(), first);
        QCOMPARE(first->TabPanel1->currentIndex(), 2);

        // QPointer clears itself when the window is destroyed; Save may delete it later from the
        // event loop, hence QTRY_VERIFY.
        QPointer<HTTPServerPrefsWindow> gone(first);
        first->SaveButton->click();
        QTRY_VERIFY(!gone);
        item(QStringLiteral("HelpPreferences"))->trigger();
        HTTPServerPrefsWindow *second = SingleWindow<HTTPServerPrefsWindow>::existing();
        QVERIFY(second && second->isVisible());
        // Back on tab 0, so the closed window was not reused.
        QCOMPARE(second->TabPanel1->currentIndex(), 0);
    }

    void webItemsOpenTheMakersPages()
    {
        RecordingUiHooks hooks;
        item(QStringLiteral("HelpSelvarinWeb"))->trigger();
        item(QStringLiteral("HelpProductPageWeb"))->trigger();
        // One URL per trigger, in trigger order.
        QCOMPARE(hooks.openedUrls, QList<QUrl>({QUrl(AppMenuHandlers::MakerHomePageURL()),
                                                QUrl(AppMenuHandlers::ProductPageURL())}));
    }

    void unboundNameShowsStatusWindow()
    {
        RecordingStatusWindow status;
        // FileNew has no item on this bar, yet Choose takes the name; an unknown command must show
        // the status window exactly once instead of failing.
        QVERIFY(!item(QStringLiteral("FileNew")));
        MenuBar1::Choose(QStringLiteral("FileNew"));
        QCOMPARE(status.shown, 1);
    }

    // Ctrl-Q marks the application as quitting and ends the event loop.
    void quitEndsTheEventLoop()
    {
        QVERIFY(!app->IsAboutToQuit());
        // Both timers fire inside exec(): the key click at once, the 20-second guard only if
        // quitting failed, in which case exec returns 99 and the compare fails instead of hanging.
        QTimer::singleShot(0, window, [this] { QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier); });
        QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(99); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(app->IsAboutToQuit());
        // Written directly so the cases after this one do not run against an application marked as
        // quitting.
        app->myAboutToQuit = false;
    }

    // The Edit items act on the focused field; a masked field gives nothing away.
    void editItemsActOnTheFocusedField()
    {
        auto *field = new QLineEdit(QStringLiteral("hello"), window);
        // As central widget the field is shown inside the active window and can take focus.
        window->setCentralWidget(field);
        field->show();
        field->setFocus();
        QClipboard *clipboard = QGuiApplication::clipboard();

        // Trace: all of "hello" is copied; cutting the first character leaves "ello" with "h" on
        // the clipboard; pasting at position 4 gives "elloh"; undo takes the paste back; clearing
        // the first two characters leaves "lo".
        field->selectAll();
        item(QStringLiteral("EditCopy"))->trigger();
        QCOMPARE(clipboard->text(), QStringLiteral("hello"));
        field->setSelection(0, 1);
        item(QStringLiteral("EditCut"))->trigger();
        QCOMPARE(field->text(), QStringLiteral("ello"));
        QCOMPARE(clipboard->text(), QStringLiteral("h"));
        field->setCursorPosition(4);
        item(QStringLiteral("EditPaste"))->trigger();
        QCOMPARE(field->text(), QStringLiteral("elloh"));
        item(QStringLiteral("EditUndo"))->trigger();
        QCOMPARE(field->text(), QStringLiteral("ello"));
        field->setSelection(0, 2);
        item(QStringLiteral("EditClear"))->trigger();
        QCOMPARE(field->text(), QStringLiteral("lo"));

        field->setEchoMode(QLineEdit::Password);
        field->selectAll();
        item(QStringLiteral("EditCopy"))->trigger();
        item(QStringLiteral("EditCut"))->trigger();
        // The clipboard still holds the "h" from the earlier cut and the text is still "lo", so
        // neither item acted.
        QCOMPARE(clipboard->text(), QStringLiteral("h"));
        QCOMPARE(field->text(), QStringLiteral("lo"));
    }

    // Only the menu bar's window has the menus: clicking them makes that
    // window active, yet the command is meant for the field the user was
    // working in, in another window.
    void editMenuByMouseActsOnTheFieldWorkedIn_data()
    {
        // Item to choose, expected field text afterwards, expected clipboard afterwards.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("clipboard");
        // Each row starts from "hello world" with "world" selected and "before" on the clipboard;
        // e.g. cut leaves "hello " and puts "world" on the clipboard, while paste replaces the
        // selection with "before".
        QTest::newRow("copy") << "EditCopy" << "hello world" << "world";
        QTest::newRow("cut") << "EditCut" << "hello " << "world";
        QTest::newRow("paste") << "EditPaste" << "hello before" << "before";
        QTest::newRow("clear") << "EditClear" << "hello " << "before";
        // QLineEdit::setText clears the undo history, so the only edit to undo is the insert of "
        // world", leaving "hello".
        QTest::newRow("undo") << "EditUndo" << "hello" << "before";
    }

    void editMenuByMouseActsOnTheFieldWorkedIn()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, clipboard);
        // instance() creates the window if none exists; cleanup deletes it after each row.
        HTTPServerPrefsWindow *prefsWindow = SingleWindow<HTTPServerPrefsWindow>::instance();
        prefsWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(prefsWindow));
        // The field's tab must be current, or the field cannot hold focus.
        prefsWindow->TabPanel1->setCurrentWidget(prefsWindow->ServerNameField->parentWidget());
        QLineEdit *field = prefsWindow->ServerNameField;
        field->setFocus();
        field->setText(QStringLiteral("hello"));
        // Editing through end and insert gives the undo row an edit to take back.
        field->end(false);
        field->insert(QStringLiteral(" world"));
        field->setSelection(6, 5);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));

        // Focus leaves the prefs window here; the chosen item must still act on the field focused
        // there.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QMenuBar *bar = window->menuBar();
        QMenu *edit = bar->findChild<QMenu *>(QStringLiteral("EditMenu"));
        // Real clicks on the bar and the menu rather than trigger(), so the bar's window becomes
        // active as it does for a user.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(edit->menuAction()).center());
        QTRY_VERIFY(edit->isVisible());
        QTest::mouseClick(edit, Qt::LeftButton, {}, edit->actionGeometry(item(name)).center());
        // Results are checked only after the menu has closed on the chosen item.
        QTRY_VERIFY(!edit->isVisible());

        QCOMPARE(field->text(), text);
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    }
};

QTEST_MAIN(tst_MenuBar1)
#include "tst_MenuBar1.moc"
