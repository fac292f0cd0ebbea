#include "core/App.h"
#include "core/RuntimeException.h"
#include "core/VxAppPreferences.h"
#include "core/VxTools.h"

#include <QCryptographicHash>
#include <QFile>
#include <QScreen>
#include <QSysInfo>
#include <QWidget>
#include <QtTest>

class tst_VxTools : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void htmlForText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("html");
        QTest::newRow("plain") << "Plain text, äöü 1-2" << "Plain text, äöü 1-2";
        QTest::newRow("each escape once") << "&;<" << "&amp;&#059;&lt;";
        QTest::newRow("all specials") << "a;b&c\"d<e>f'g[h]" << "a&#059;b&amp;c&quot;d&lt;e&gt;f&#039;g&#091;h]";
        QTest::newRow("placeholder") << "[[head]]" << "&#091;&#091;head]]";
        QTest::newRow("LF") << "one\ntwo" << "one<br/>two";
        QTest::newRow("CR") << "one\rtwo" << "one<br/>two";
        QTest::newRow("CR LF") << "one\r\ntwo" << "one<br/>two";
        QTest::newRow("blank lines") << "a\n\r\n\rb" << "a<br/><br/><br/>b";
        QTest::newRow("break not escaped") << "<\n>" << "&lt;<br/>&gt;";
        QTest::newRow("empty") << "" << "";
    }
    void htmlForText()
    {
        QFETCH(QString, text);
        QFETCH(QString, html);
        QCOMPARE(VxTools::HTMLForText(text), html);
    }

    void readableHash_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("readable");
        QTest::newRow("abcde") << QByteArray("abcde") << "61626364-65";
        QTest::newRow("four") << QByteArray("abcd") << "61626364";
        QTest::newRow("empty") << QByteArray() << "";
        QTest::newRow("low and high bytes") << QByteArray("\x05\x00\xff\x10", 4) << "0500FF10";
        const QByteArray digest = QByteArray::fromHex("05a1b2c3d4e5f60718293a4b5c6d7e8f");
        QTest::newRow("digest") << digest << "05A1B2C3-D4E5F607-18293A4B-5C6D7E8F";
    }
    void readableHash()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, readable);
        QCOMPARE(VxTools::ReadableHashForString(bytes), readable);
    }

    void readableHashOfAnyDigestHasFourGroups()
    {
        const QString r = VxTools::ReadableHashForString(QCryptographicHash::hash("some-unique-id", QCryptographicHash::Md5));
        QCOMPARE(r.size(), 35);
        QCOMPARE(r.split(QLatin1Char('-')).size(), 4);
        QVERIFY(r.at(8) == QLatin1Char('-') && r.at(17) == QLatin1Char('-') && r.at(26) == QLatin1Char('-'));
    }

    void monthNames()
    {
        const QStringList expected = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};
        for (int m = 1; m <= 12; ++m)
            QCOMPARE(VxTools::MonthStringForNumber(m), expected.at(m - 1));
        QVERIFY_THROWS_EXCEPTION(OutOfBoundsException, VxTools::MonthStringForNumber(13));
        QVERIFY_THROWS_EXCEPTION(OutOfBoundsException, VxTools::MonthStringForNumber(0));
    }

    void leftBut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("result");
        QTest::newRow("extension") << "Halvore.vxFU" << 5 << "Halvore";
        QTest::newRow("longer than text") << "abc" << 5 << "";
        QTest::newRow("whole length") << "abc" << 3 << "";
        QTest::newRow("zero") << "abc" << 0 << "abc";
        QTest::newRow("negative") << "abc" << -2 << "abc";
        QTest::newRow("empty") << "" << 1 << "";
    }
    void leftBut()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QString, result);
        QCOMPARE(VxTools::LeftBut(text, count), result);
    }

    void val_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("integer") << "42" << 42.0;
        QTest::newRow("leading blanks and tail") << "  -12.5abc" << -12.5;
        QTest::newRow("no integer part") << ".5" << 0.5;
        QTest::newRow("exponent") << "1e3x" << 1000.0;
        QTest::newRow("hexadecimal") << "&hFF" << 255.0;
        QTest::newRow("no number") << "abc" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
    }
    void val()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(VxTools::Val(text), value);
    }

    void applicationName() { QCOMPARE(VxTools::ApplicationName(), QStringLiteral("core_tst_VxTools")); }

    void windowPositionIsRestored_data()
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint start(33, 44);
        const QSize size(200, 100);
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("stored position") << QVariant("120,45") << QPoint(120, 45);
        QTest::newRow("zeros") << QVariant("0,0") << QPoint(0, 0);
        QTest::newRow("left zero") << QVariant("0,45") << QPoint(0, 45);
        QTest::newRow("blanks") << QVariant(" 120 , 45 ") << QPoint(120, 45);
        QTest::newRow("third field ignored") << QVariant("1,2,3") << QPoint(1, 2);
        QTest::newRow("left of every screen") << QVariant("-300,20") << QPoint(area.left(), 20);
        QTest::newRow("far off") << QVariant("5000,5000")
                                 << QPoint(area.right() + 1 - size.width(), area.bottom() + 1 - size.height());
        QTest::newRow("half off the bottom") << QVariant(QStringLiteral("10,%1").arg(area.bottom() - 20))
                                             << QPoint(10, area.bottom() + 1 - size.height());
        QTest::newRow("no entry") << QVariant() << start;
        QTest::newRow("one field") << QVariant("120") << start;
        QTest::newRow("not numbers") << QVariant("abc,5") << start;
        QTest::newRow("fraction") << QVariant("12.5,7") << start;
        QTest::newRow("empty") << QVariant("") << start;
        QTest::newRow("not a text") << QVariant(true) << start;
    }
    void windowPositionIsRestored()
    {
        QFETCH(QVariant, stored);
        QFETCH(QPoint, expected);
        QFile::remove(VxPreferences::FilePath());
        App app;
        app.myPreferences = new VxAppPreferences();
        if (stored.isValid())
            app.myPreferences->SetProperty(QStringLiteral("window_status"), stored);
        QWidget window;
        window.resize(200, 100);
        window.move(33, 44);
        VxTools::SetWindowPositionBasedOnPostfix(&window, QStringLiteral("status"));
        QCOMPARE(window.pos(), expected);
    }

    void windowPositionIsStored()
    {
        QFile::remove(VxPreferences::FilePath());
        App app;
        QWidget window;
        window.move(120, 45);
        VxTools::SaveWindowPositionBasedOnPostfix(&window, QStringLiteral("status")); // no preferences yet
        VxTools::SetWindowPositionBasedOnPostfix(&window, QStringLiteral("status"));
        app.myPreferences = new VxAppPreferences();
        VxTools::SaveWindowPositionBasedOnPostfix(nullptr, QStringLiteral("status"));
        QCOMPARE(app.myPreferences->GetProperty(QStringLiteral("window_status")), QVariant(QStringLiteral("-not found-")));

        VxTools::SaveWindowPositionBasedOnPostfix(&window, QStringLiteral("status"));
        VxTools::SaveWindowPositionBasedOnPostfix(&window, QString());
        QCOMPARE(app.myPreferences->GetProperty(QStringLiteral("window_status")), QVariant(QStringLiteral("120,45")));
        QCOMPARE(app.myPreferences->GetProperty(QStringLiteral("window_")), QVariant(QStringLiteral("120,45")));
        app.myPreferences->ResetDefaults();

        QWidget other;
        other.resize(50, 50);
        VxTools::SetWindowPositionBasedOnPostfix(&other, QStringLiteral("status"));
        QCOMPARE(other.pos(), QPoint(120, 45));
    }

    void systemProfile()
    {
        App app;
        const QString text = VxTools::FillSystemData();
        QVERIFY(text.startsWith(QStringLiteral("\n- Application specific\n\n")));
        QVERIFY(text.endsWith(QStringLiteral("\n")));
        QVERIFY(!text.endsWith(QStringLiteral("\n\n")));

        // Sections in order, each with its number of lines, one empty line between.
        const QStringList sections = text.mid(1, text.size() - 2).split(QStringLiteral("\n\n- "));
        const QList<QPair<QString, int>> layout = {{"Application specific", 11}, {"Application Runtime", 2},
                                                   {"Operating System", 5},      {"Network related", 3},
                                                   {"Quitcktime", 1},            {"OS X specific", 1}};
        QCOMPARE(sections.size(), layout.size());
        for (int i = 0; i < layout.size(); ++i) {
            const QStringList lines = sections.at(i).split(QLatin1Char('\n'));
            QCOMPARE(lines.first(), (i == 0 ? QStringLiteral("- ") : QString()) + layout.at(i).first);
            QCOMPARE(lines.at(1), QString());
            QCOMPARE(lines.size() - 2, layout.at(i).second);
            for (int l = 2; l < lines.size(); ++l)
                QVERIFY2(!lines.at(l).isEmpty(), qPrintable(lines.at(l)));
        }

        // This machine's facts under their labels.
        const auto lineOf = [&](const QString &label) {
            for (const QString &l : text.split(QLatin1Char('\n')))
                if (l.startsWith(label))
                    return l.mid(label.size());
            return QStringLiteral("<missing>");
        };
        QCOMPARE(lineOf(QStringLiteral("Version ")),
                 QStringLiteral("%1.%2 [ BV : %3, NV : 0, SC : 3 ]").arg(App::MajorVersion).arg(App::MinorVersion).arg(App::BugVersion));
        QCOMPARE(lineOf(QStringLiteral("Executable Name : ")), QStringLiteral("core_tst_VxTools"));
        QCOMPARE(lineOf(QStringLiteral("Executable Path : ")), QCoreApplication::applicationFilePath());
        QVERIFY(lineOf(QStringLiteral("Cmd : ")).contains(QStringLiteral("core_tst_VxTools")));
        QVERIFY(lineOf(QStringLiteral("PackageInfo : ")).contains(QStringLiteral("Qt ") + QString::fromLatin1(qVersion())));
        QVERIFY(lineOf(QStringLiteral("PackageInfo : ")).contains(QRegularExpression(QStringLiteral("SQLite 3\\.\\d+"))));
        QVERIFY(lineOf(QStringLiteral("OS : ")).startsWith(QSysInfo::prettyProductName()));
        QVERIFY(lineOf(QStringLiteral("OS : ")).contains(QSysInfo::kernelVersion()));
        QVERIFY(text.contains(QStringLiteral("Runtime Mode : ELF ") + QSysInfo::currentCpuArchitecture()));
        QVERIFY(text.contains(QStringLiteral("Runtime Mode : Qt ") + QString::fromLatin1(qVersion())));
        QVERIFY(lineOf(QStringLiteral("Memory Used: ")).contains(QRegularExpression(QStringLiteral("^\\d{1,3}(,\\d{3})+$"))));
        QCOMPARE(lineOf(QStringLiteral("NIC Count : ")), QStringLiteral("1")); // narrowed to lo
        QVERIFY(text.contains(QStringLiteral("Has GUI : No\n"))); // offscreen
        QVERIFY(text.contains(QStringLiteral("Menu Bar : Undefined\n")));
        QVERIFY(text.contains(QStringLiteral("Has Address Book : No\n")));
        QVERIFY(text.contains(QStringLiteral("PPP Status : n/a\n")));
        QVERIFY(text.contains(QStringLiteral("QT Access : n/a\n")));
    }
};

QTEST_MAIN(tst_VxTools)
#include "tst_VxTools.moc"
