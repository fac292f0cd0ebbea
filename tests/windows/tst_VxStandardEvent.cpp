/*
 * Tests VxStandardEvent, which initTestCase installs once so that Ctrl-modified keys in the front
 * window become standard commands. keyCommandTable checks the key-to-command mapping in GetKeyCmd
 * directly. The other slots each put one focused widget into a FrontWindow, send real key presses
 * through QTest, and check the resulting selection, text, clipboard or visibility. The clipboard
 * is shared by the whole application, so each slot that reads it first fills it by a copy or sets
 * it itself.
 */
#include "windows/VxStandardEvent.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A shown, active window holding one widget with the keyboard focus.
struct FrontWindow
{
    // The layout reparents content into window, so the window owns the widget and deletes it when
    // the FrontWindow goes out of scope. The flags decide, for example, whether the window offers
    // a close button.
    explicit FrontWindow(QWidget *content, Qt::WindowFlags flags = Qt::Window) : window(nullptr, flags)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(content);
        window.show();
        window.activateWindow();
        // On failure QVERIFY marks the test failed and returns from the constructor, leaving the
        // content unfocused. The key tests need an active window, since only the front window acts
        // on commands.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Focus is set only after activation, so the content becomes the focus widget of the
        // active window.
        content->setFocus();
    }
    QWidget window;
};

// Reads the application clipboard as plain text, which is empty when it holds no text.
QString clipboardText() { return QGuiApplication::clipboard()->text(); }

} // namespace

class tst_VxStandardEvent : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Installed once before any slot runs; every key-press test below depends on it.
    void initTestCase() { VxStandardEvent::InstallEverywhere(); }

    void keyCommandTable_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("command");
        // An empty modifier set, meaning no modifier keys.
        const Qt::KeyboardModifiers none;
        const Qt::KeyboardModifiers cmd = Qt::ControlModifier;
        const Qt::KeyboardModifiers shiftCmd = Qt::ControlModifier | Qt::ShiftModifier;
        const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
        // Escape yields the same code with or without Ctrl, so the modifiers do not matter for it.
        QTest::newRow("escape") << QString(QChar(27)) << none << 301;
        QTest::newRow("escape with cmd") << QString(QChar(27)) << cmd << 301;
        QTest::newRow("cmd-w") << "w" << cmd << 300;
        // -1 means no command: the letter keys need Ctrl.
        QTest::newRow("w alone") << "w" << none << -1;
        // An upper-case letter with Shift-Ctrl gives no command, unlike lower-case w with Ctrl
        // alone.
        QTest::newRow("cmd-W upper case") << "W" << shiftCmd << -1;
        // Arrow keys give one code with Shift-Ctrl and a different code with Ctrl alone. With
        // Shift alone they give none, as the row below shows.
        QTest::newRow("shift-cmd-left") << QString(QChar(28)) << shiftCmd << 201;
        QTest::newRow("cmd-left") << QString(QChar(28)) << cmd << 101;
        QTest::newRow("shift-cmd-right") << QString(QChar(29)) << shiftCmd << 202;
        QTest::newRow("cmd-right") << QString(QChar(29)) << cmd << 102;
        QTest::newRow("shift-cmd-up") << QString(QChar(30)) << shiftCmd << 204;
        QTest::newRow("cmd-up") << QString(QChar(30)) << cmd << 103;
        QTest::newRow("shift-cmd-down") << QString(QChar(31)) << shiftCmd << 200;
        QTest::newRow("cmd-down") << QString(QChar(31)) << cmd << 100;
        QTest::newRow("shift-left without cmd") << QString(QChar(28)) << shift << -1;
        QTest::newRow("cmd-c") << "c" << cmd << 50;
        QTest::newRow("cmd-x") << "x" << cmd << 51;
        QTest::newRow("cmd-v") << "v" << cmd << 52;
        QTest::newRow("cmd-m") << "m" << cmd << 303;
        QTest::newRow("cmd-a") << "a" << cmd << 220;
        // Character 127 maps to 6 without Ctrl but to its own code with Ctrl. Backspace with Ctrl
        // also maps to 6.
        QTest::newRow("cmd-forward-delete") << QString(QChar(127)) << cmd << 210;
        QTest::newRow("forward delete") << QString(QChar(127)) << none << 6;
        QTest::newRow("backspace") << QString(QChar(8)) << cmd << 6;
        QTest::newRow("other letter") << "q" << cmd << -1;
        // Only the first character is looked at, so "wq" maps like "w".
        QTest::newRow("only the first character counts") << "wq" << cmd << 300;
        // A null key string gives no command instead of a read past its end.
        QTest::newRow("empty") << QString() << cmd << -1;
    }
    void keyCommandTable()
    {
        QFETCH(QString, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, command);
        QCOMPARE(VxStandardEvent::GetKeyCmd(key, modifiers), command);
    }

    // The edit-field commands through real key presses, which must win over
    // the field's own bindings (Ctrl-Left moves by a word in a plain field).
    void editFieldKeys_data()
    {
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLength");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("newStart");
        QTest::addColumn<int>("newLength");
        const Qt::KeyboardModifiers cmd = Qt::ControlModifier;
        const Qt::KeyboardModifiers shiftCmd = Qt::ControlModifier | Qt::ShiftModifier;
        // "hello world", 11 characters
        QTest::newRow("select all") << 8 << 0 << int(Qt::Key_A) << cmd << 0 << 11;
        // Each row gives a selection start and length before the press; a length of 0 means a bare
        // caret.
        QTest::newRow("cmd-left to start") << 8 << 0 << int(Qt::Key_Left) << cmd << 0 << 0;
        QTest::newRow("cmd-up to start") << 8 << 2 << int(Qt::Key_Up) << cmd << 0 << 0;
        QTest::newRow("cmd-right to end") << 2 << 0 << int(Qt::Key_Right) << cmd << 11 << 0;
        QTest::newRow("cmd-down to end") << 2 << 3 << int(Qt::Key_Down) << cmd << 11 << 0;
        // The selection starts at 6 with length 2. Shift-Ctrl-Left gives start 0 and length 6,
        // anchored at the old start. Shift-Ctrl-Right gives start 6 and length 5, up to the end at
        // 11. Either way the old selection end is dropped.
        QTest::newRow("shift-cmd-left selects to start") << 6 << 2 << int(Qt::Key_Left) << shiftCmd << 0 << 6;
        QTest::newRow("shift-cmd-up selects to start") << 6 << 2 << int(Qt::Key_Up) << shiftCmd << 0 << 6;
        QTest::newRow("shift-cmd-right selects to end") << 6 << 2 << int(Qt::Key_Right) << shiftCmd << 6 << 5;
        QTest::newRow("shift-cmd-down selects to end") << 6 << 2 << int(Qt::Key_Down) << shiftCmd << 6 << 5;
    }
    void editFieldKeys()
    {
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, newStart);
        QFETCH(int, newLength);

        auto *field = new QLineEdit(QStringLiteral("hello world"));
        FrontWindow front(field);
        // A zero-length selection is followed by setCursorPosition, so the caret sits exactly at
        // selStart.
        field->setSelection(selStart, selLength);
        if (selLength == 0)
            field->setCursorPosition(selStart);
        QTest::keyClick(field, Qt::Key(key), modifiers);
        // A new length of 0 means the press should leave no selection and put the caret at
        // newStart.
        if (newLength == 0) {
            QVERIFY(!field->hasSelectedText());
            QCOMPARE(field->cursorPosition(), newStart);
        } else {
            QCOMPARE(field->selectionStart(), newStart);
            QCOMPARE(field->selectedText().size(), newLength);
        }
        // These commands only move the caret or the selection and never edit the text.
        QCOMPARE(field->text(), QStringLiteral("hello world"));
    }

    void clipboardCommands()
    {
        auto *field = new QLineEdit(QStringLiteral("hello world"));
        FrontWindow front(field);
        QClipboard *clipboard = QGuiApplication::clipboard();

        field->setSelection(0, 5);
        QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboardText(), QStringLiteral("hello"));

        // Characters 5 to 10 are " world"; cutting them leaves "hello".
        field->setSelection(5, 6);
        QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(clipboardText(), QStringLiteral(" world"));
        QCOMPARE(field->text(), QStringLiteral("hello"));

        // Cut with nothing selected keeps what the clipboard held.
        field->setCursorPosition(2);
        QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(clipboardText(), QStringLiteral(" world"));
        QCOMPARE(field->text(), QStringLiteral("hello"));

        // Selecting "h" (start 0, length 1) and pasting " world" over it gives " worldello".
        field->setSelection(0, 1);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->text(), QStringLiteral(" worldello"));

        // Paste with an empty clipboard changes nothing.
        clipboard->clear();
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->text(), QStringLiteral(" worldello"));
    }

    void maskedFieldGivesNothingAway()
    {
        auto *field = new QLineEdit(QStringLiteral("secret"));
        field->setEchoMode(QLineEdit::Password);
        FrontWindow front(field);
        // The clipboard is set beforehand, so an unchanged value shows that copy and cut did
        // nothing.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        field->selectAll();
        QVERIFY(VxStandardEvent::IsMasked(field));
        QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboardText(), QStringLiteral("before"));
        QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(clipboardText(), QStringLiteral("before"));
        QCOMPARE(field->text(), QStringLiteral("secret"));
        // Pasting into it still works.
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->text(), QStringLiteral("before"));
    }

    void multiLineFieldAndReadOnly()
    {
        auto *field = new QPlainTextEdit(QStringLiteral("one\ntwo"));
        field->setReadOnly(true);
        FrontWindow front(field);
        // Select-all followed by copy takes the whole text, newline included.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboardText(), QStringLiteral("one\ntwo"));
        // A read-only field is copied from, never changed.
        QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
        // The clipboard is filled after the cut attempt so the paste has something it could
        // insert.
        QGuiApplication::clipboard()->setText(QStringLiteral("x"));
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->toPlainText(), QStringLiteral("one\ntwo"));

        QTextCursor c = field->textCursor();
        // Position 5 lies after "one\nt" (o, n, e, newline, t), so extending to the end selects
        // "wo". Being read-only does not block selection commands.
        c.setPosition(5);
        field->setTextCursor(c);
        QTest::keyClick(field, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(field->textCursor().selectedText(), QStringLiteral("wo"));
    }

    // Keys without a command keep their usual effect in the field.
    void otherKeysKeepTheirEffect()
    {
        auto *field = new QLineEdit(QStringLiteral("hello world"));
        FrontWindow front(field);
        field->setCursorPosition(11);
        // Shift-Left without Ctrl has no command, so the field's own selection step runs.
        QTest::keyClick(field, Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(field->selectedText(), QStringLiteral("d"));
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(field->text(), QStringLiteral("hello worl"));
        // Escape has a command code in the table, yet here it leaves the text as it was.
        QTest::keyClick(field, Qt::Key_Escape);
        QCOMPARE(field->text(), QStringLiteral("hello worl"));
    }

    void windowCommands()
    {
        // Ctrl-W closes the front window, also from inside a field.
        auto *field = new QLineEdit;
        FrontWindow closable(field);
        QTest::keyClick(field, Qt::Key_W, Qt::ControlModifier);
        QVERIFY(!closable.window.isVisible());

        // A window the user cannot close stays.
        auto *other = new QLineEdit;
        // CustomizeWindowHint with only WindowTitleHint leaves out the close-button hint, and
        // Ctrl-W respects that.
        FrontWindow fixed(other, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        QTest::keyClick(other, Qt::Key_W, Qt::ControlModifier);
        QVERIFY(fixed.window.isVisible());
        // Ctrl-A is no window command.
        QVERIFY(!VxStandardEvent::HandleStandardWindowEvent(&fixed.window, QStringLiteral("a")));
    }

    void onlyTheFrontWindowActs()
    {
        auto *behindField = new QLineEdit(QStringLiteral("hello world"));
        FrontWindow behind(behindField);
        // Shown and activated second, this window becomes the front one.
        FrontWindow front(new QLineEdit);
        QCOMPARE(VxStandardEvent::GetFrontWindowSkippingGlobalFloaters(), &front.window);

        // The key goes to the window behind, so Ctrl-W must not close it.
        QTest::keyClick(&behind.window, Qt::Key_W, Qt::ControlModifier);
        QVERIFY(behind.window.isVisible());
        // The field's own Ctrl-Left (a word back) runs, not the command.
        behindField->setCursorPosition(11);
        QTest::keyClick(behindField, Qt::Key_Left, Qt::ControlModifier);
        // From 11, a word back lands at 6, the start of "world", not at 0 as the command would.
        QCOMPARE(behindField->cursorPosition(), 6);
    }

    void listSelectAll()
    {
        auto *list = new QListWidget;
        // Extended selection is set so that select-all can select several items at once.
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        FrontWindow front(list);
        QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
        // On an empty list select-all selects nothing and does not fail.
        QVERIFY(list->selectedItems().isEmpty());

        list->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(list->selectedItems().size(), 3);
    }

    void otherTargetsAreNotHandled()
    {
        auto *box = new QCheckBox(QStringLiteral("box"));
        FrontWindow front(box);
        // A check box is no edit field, list or window target. A null widget is rejected as well.
        QVERIFY(!VxStandardEvent::HandleStandardEvent(box, QStringLiteral("w")));
        QVERIFY(!VxStandardEvent::HandleStandardEvent(nullptr, QStringLiteral("w")));
        QVERIFY(!VxStandardEvent::HandleStandardEditFieldEvent(box, QStringLiteral("a")));
    }
};

QTEST_MAIN(tst_VxStandardEvent)
#include "tst_VxStandardEvent.moc"
