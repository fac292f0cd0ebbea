/*
 * Unit tests for the VxTools helpers, each run as a Qt Test slot. Most are data-driven: a _data
 * slot adds rows of input and expected output, and the slot of the same name fetches each row and
 * compares. The tests cover HTML escaping of text, hex grouping of hash bytes, month names,
 * cutting a count of characters from the end, parsing a leading number, and the application name.
 * The tests share no state and need no call order.
 */
#include "core/VxAppServices.h"
#include "platform/framework/RuntimeException.h"
#include "core/VxAppPreferences.h"
#include "core/VxTools.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSysInfo>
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
        // Each special character becomes its own entity exactly once, so the "&" produced by an
        // earlier escape is not escaped again.
        QTest::newRow("each escape once") << "&;<" << "&amp;&#059;&lt;";
        // Only the opening bracket is escaped and the closing one passes through unchanged. The
        // next row relies on this to show a placeholder altered only at its opening brackets.
        QTest::newRow("all specials") << "a;b&c\"d<e>f'g[h]" << "a&#059;b&amp;c&quot;d&lt;e&gt;f&#039;g&#091;h]";
        QTest::newRow("placeholder") << "[[head]]" << "&#091;&#091;head]]";
        QTest::newRow("LF") << "one\ntwo" << "one<br/>two";
        QTest::newRow("CR") << "one\rtwo" << "one<br/>two";
        QTest::newRow("CR LF") << "one\r\ntwo" << "one<br/>two";
        // LF, CR LF and a lone CR each count as one line end, so "a\n\r\n\rb" holds three of them
        // and gives three breaks.
        QTest::newRow("blank lines") << "a\n\r\n\rb" << "a<br/><br/><br/>b";
        // The angle brackets of the inserted <br/> stay literal while the text's own brackets are
        // escaped.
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
        // Bytes are written as uppercase hex in groups of four bytes (eight digits) joined by "-".
        // A final short group is kept, so five bytes give "61626364-65".
        QTest::newRow("abcde") << QByteArray("abcde") << "61626364-65";
        QTest::newRow("four") << QByteArray("abcd") << "61626364";
        QTest::newRow("empty") << QByteArray() << "";
        // Zero and 0xFF bytes each keep two digits, so no leading zero is lost.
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
        // An MD5 digest is 16 bytes, so four groups of eight hex digits plus three dashes give 35
        // characters, with dashes at positions 8, 17 and 26.
        const QString r = VxTools::ReadableHashForString(QCryptographicHash::hash("some-unique-id", QCryptographicHash::Md5));
        QCOMPARE(r.size(), 35);
        QCOMPARE(r.split(QLatin1Char('-')).size(), 4);
        QVERIFY(r.at(8) == QLatin1Char('-') && r.at(17) == QLatin1Char('-') && r.at(26) == QLatin1Char('-'));
    }

    void monthNames()
    {
        const QStringList expected = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};
        // Months are numbered from 1. Both 0 and 13 lie outside that range and must throw
        // OutOfBoundsException instead of returning a string.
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
        // LeftBut drops count characters from the end, so "Halvore.vxFU" minus five leaves
        // "Halvore". A count at or above the length gives an empty string, and a zero or negative
        // count leaves the text whole.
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
        // Blanks before the number are skipped, and parsing stops at the first character that
        // cannot continue it.
        QTest::newRow("leading blanks and tail") << "  -12.5abc" << -12.5;
        QTest::newRow("no integer part") << ".5" << 0.5;
        QTest::newRow("exponent") << "1e3x" << 1000.0;
        // The "&h" prefix marks a hexadecimal number, so FF gives 255.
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

    // ApplicationName must return exactly this string while running inside this test.
    void applicationName() { QCOMPARE(VxTools::ApplicationName(), QStringLiteral("core_tst_VxTools")); }

};

// QTEST_MAIN supplies main(), creates an application object and runs every private slot in turn.
QTEST_MAIN(tst_VxTools)
#include "tst_VxTools.moc"
