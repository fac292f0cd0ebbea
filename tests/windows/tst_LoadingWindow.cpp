#include "windows/SingleWindow.h"
#include "core/VxLoadingStub.h"
#include "windows/LoadingWindow.h"

#include <QLabel>
#include <QScreen>
#include <QtTest>

class tst_LoadingWindow : public QObject
{
    Q_OBJECT

    // What the screen shows of the progress line now, without letting
    // any pending paint run first.
    static QImage onScreen(LoadingWindow *w)
    {
        const QRect line(w->MessageField->mapTo(w, QPoint(0, 0)), w->MessageField->size());
        return w->screen()->grabWindow(w->winId()).toImage().copy(line).convertToFormat(QImage::Format_RGB32);
    }
    static QImage rendered(QWidget *widget) { return widget->grab().toImage().convertToFormat(QImage::Format_RGB32); }

private Q_SLOTS:
    void initTestCase() { LoadingWindow::InstallAsProgressTarget(); }
    void cleanup() { delete SingleWindow<LoadingWindow>::existing(); }

    void design()
    {
        LoadingWindow w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Loading..."));
        QCOMPARE(w.size(), QSize(480, 102));
        QCOMPARE(w.StaticText1->text(), QStringLiteral("Preparing Server"));
        QCOMPARE(w.MessageField->text(), QStringLiteral("Waiting..."));
        // names from the address book appear here: never as markup
        QCOMPARE(w.MessageField->textFormat(), Qt::PlainText);
        QCOMPARE(w.MessageField->geometry(), QRect(20, 62, 440, 20));
        w.show();
        w.resize(600, 150);
        QCOMPARE(w.MessageField->geometry(), QRect(20, 62, 560, 68));
        QCOMPARE(w.StaticText1->geometry(), QRect(20, 14, 448, 20));
    }

    // The line is on the screen when SetMessage returns, although the
    // caller lets no event run in between.
    void setMessagePaintsAtOnce()
    {
        VxLoadingStub::Show();
        LoadingWindow *w = SingleWindow<LoadingWindow>::existing();
        QVERIFY(w && w->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCoreApplication::processEvents();
        const QImage waiting = onScreen(w);

        VxLoadingStub::SetMessage(QStringLiteral("Reading contacts 1 of 2"));
        VxLoadingStub::SetMessage(QStringLiteral("Reading contacts 2 of 2"));
        QCOMPARE(w->MessageField->text(), QStringLiteral("Reading contacts 2 of 2"));
        const QImage now = onScreen(w);
        QVERIFY(now != waiting);
        QCOMPARE(now, rendered(w->MessageField));

        VxLoadingStub::SetMessage(QString());
        QCOMPARE(w->MessageField->text(), QString());
        QVERIFY(onScreen(w) != now);
    }

    // A long name from the address book ends in an ellipsis on the one line;
    // no part of a second line shows below it, and the window keeps its size.
    void longMessageStaysOnOneLine_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("design size") << QSize(480, 102);
        QTest::newRow("taller") << QSize(480, 200);
    }

    void longMessageStaysOnOneLine()
    {
        QFETCH(QSize, size);
        LoadingWindow w;
        w.show();
        w.resize(size);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QString message;
        while (message.size() < 300)
            message += QStringLiteral("Reading Anna Maria Musterfrau ");
        message.truncate(300);
        w.SetMessage(message);
        QCOMPARE(w.MessageField->text(), message);
        QCOMPARE(w.size(), size);

        const QImage line = rendered(w.MessageField);
        const QRgb background = w.MessageField->palette().color(QPalette::Window).rgb();
        const int lineHeight = w.MessageField->fontMetrics().height();
        auto inkIn = [&](int top, int bottom) {
            for (int y = top; y < bottom; ++y)
                for (int x = 0; x < line.width(); ++x)
                    if (line.pixel(x, y) != background)
                        return true;
            return false;
        };
        QVERIFY(inkIn(0, lineHeight));
        QVERIFY(!inkIn(lineHeight, line.height()));
    }

    void hiddenKeepsItsMessageAndClosedComesBack()
    {
        VxLoadingStub::Show();
        VxLoadingStub::SetMessage(QStringLiteral("one"));
        VxLoadingStub::Hide();
        LoadingWindow *w = SingleWindow<LoadingWindow>::existing();
        QVERIFY(w && !w->isVisible());
        VxLoadingStub::Show();
        QCOMPARE(w->MessageField->text(), QStringLiteral("one"));

        // Closed by the owner mid-way: the next step makes a new window.
        QPointer<LoadingWindow> gone(w);
        w->close();
        QTRY_VERIFY(!gone);
        VxLoadingStub::SetMessage(QStringLiteral("two"));
        QCOMPARE(SingleWindow<LoadingWindow>::existing()->MessageField->text(), QStringLiteral("two"));
    }
};

QTEST_MAIN(tst_LoadingWindow)
#include "tst_LoadingWindow.moc"
