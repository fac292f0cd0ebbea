/*
 * Qt Test cases for the system profile window. They check its title, sizes and profile text as
 * built, and that the text field follows the window when it is resized. They also check that
 * typing leaves the text unchanged while select-all and copy put all of it on the clipboard, and
 * that Ctrl-W closes and deletes the active window. initTestCase installs the standard event
 * handling once, before any case runs.
 */
#include "support/ProfileWindow.h"
#include "windows/VxStandardEvent.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QtTest>

class tst_ProfileWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { VxStandardEvent::InstallEverywhere(); }
    void showsTheProfileAsDesigned();
    void textCanBeCopiedButNotEdited();
    void ctrlWClosesTheFrontWindow();
};

void tst_ProfileWindow::showsTheProfileAsDesigned()
{
    ProfileWindow w;
    QCOMPARE(w.windowTitle(), QStringLiteral("System profile"));
    // The design size, and 64x64 is the smallest the window may be shrunk to.
    QCOMPARE(w.size(), QSize(511, 329));
    QCOMPARE(w.minimumSize(), QSize(64, 64));
    QVERIFY(w.SysDataField->toPlainText().contains(QStringLiteral("- Application specific")));
    QVERIFY(w.SysDataField->toPlainText().contains(QStringLiteral("- OS X specific")));
    QVERIFY(w.StaticText1->text().startsWith(
        QStringLiteral("In case of problems, please copy the below Text in an email and send it to ")));
    QVERIFY(w.StaticText1->text().endsWith(QStringLiteral(".example:")));
    // The field keeps its distance to every edge as the window grows.
    w.show();
    w.resize(811, 529);
    // QTRY_COMPARE retries until the layout has caught up with the resize. The field keeps 20 px
    // on both sides (20 + 771 + 20 = 811) and ends 20 px above the bottom (63 + 446 + 20 = 529).
    QTRY_COMPARE(w.SysDataField->geometry(), QRect(20, 63, 771, 446));
    // The label spans the same width as the field and keeps its height of 37 at the top.
    QCOMPARE(w.StaticText1->geometry(), QRect(20, 14, 771, 37));
}

void tst_ProfileWindow::textCanBeCopiedButNotEdited()
{
    ProfileWindow w;
    w.show();
    w.activateWindow();
    // Key events only reach the field once the window is active, so the case waits for that first.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    const QString text = w.SysDataField->toPlainText();
    w.SysDataField->setFocus();
    QTest::keyClicks(w.SysDataField, QStringLiteral("typed"));
    QTest::keyClick(w.SysDataField, Qt::Key_Backspace);
    // Neither the typed letters nor the Backspace changed the text: the field is read-only.
    QCOMPARE(w.SysDataField->toPlainText(), text);
    QTest::keyClick(w.SysDataField, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w.SysDataField, Qt::Key_C, Qt::ControlModifier);
    // Ctrl-A then Ctrl-C copies the whole, unchanged text.
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
}

void tst_ProfileWindow::ctrlWClosesTheFrontWindow()
{
    // The QPointer turns null once the window is deleted, which is how the end of the case sees it
    // gone.
    QPointer<ProfileWindow> w = new ProfileWindow;
    // With WA_DeleteOnClose the close that Ctrl-W triggers also deletes the window.
    w->setAttribute(Qt::WA_DeleteOnClose, true);
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QTest::keyClick(w, Qt::Key_W, Qt::ControlModifier);
    // Qt deletes a WA_DeleteOnClose window later, from the event loop, so the check retries until
    // the pointer is null.
    QTRY_VERIFY(!w);
}

QTEST_MAIN(tst_ProfileWindow)
#include "tst_ProfileWindow.moc"
