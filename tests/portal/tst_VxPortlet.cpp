/*
 * Checks VxPortlet's static markup helpers, its handling of form values and Base64 link
 * parameters, field escaping, and the page WriteFailed builds. The data functions build each value
 * and the matching test compares it.
 */
#include "portal/VxPortlet.h"

#include <QtTest>

// The portlets' shared markup, form values and Base64 link parameters.
class tst_VxPortlet : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void markup_data()
    {
        QTest::addColumn<QString>("made");
        QTest::addColumn<QString>("expected");
        // Widths are five pixels per unit, with no clamping: 10 gives 50px and -10 gives -50px.
        // Content goes in unescaped.
        QTest::newRow("column 10") << VxPortlet::htColumn(10, "x") << "<div class='col' style='width: 50px;'>x</div>";
        QTest::newRow("column 90") << VxPortlet::htColumn(90, "<b>") << "<div class='col' style='width: 450px;'><b></div>";
        QTest::newRow("column 0") << VxPortlet::htColumn(0, "") << "<div class='col' style='width: 0px;'></div>";
        QTest::newRow("column -10") << VxPortlet::htColumn(-10, "x") << "<div class='col' style='width: -50px;'>x</div>";
        QTest::newRow("coloured row") << VxPortlet::htRow("c", true) << "<div class='row' colored='1'>c</div>";
        QTest::newRow("plain row") << VxPortlet::htRow("c", false) << "<div class='row'>c</div>";
        // The width argument of htTabular leaves no trace in the markup.
        QTest::newRow("list 600") << VxPortlet::htTabular("l", 600) << "<div class='list'>l</div>";
        QTest::newRow("list 0") << VxPortlet::htTabular("l", 0) << "<div class='list'>l</div>";
        // The base class gives the same text for any page name, empty or not.
        QTest::newRow("no page") << VxPortlet::GetHTML("") << "Portlet not enabled";
        QTest::newRow("no page for text") << VxPortlet::GetHTML("board") << "Portlet not enabled";
    }

    void markup()
    {
        QFETCH(QString, made);
        QFETCH(QString, expected);
        QCOMPARE(made, expected);
    }

    void formValuesAreKeptAsTheConnectionDecodedThem_data()
    {
        QTest::addColumn<QString>("value");
        // None of these is decoded again: no percent escape is resolved and no plus becomes a
        // blank.
        QTest::newRow("plus") << "C++";
        QTest::newRow("percent escape") << "50%41";
        QTest::newRow("encoded plus") << "%2B";
        QTest::newRow("bad escape") << "%zz%4";
        QTest::newRow("empty") << "";
    }

    void formValuesAreKeptAsTheConnectionDecodedThem()
    {
        QFETCH(QString, value);
        QCOMPARE(VxPortlet::Decoded(value), value);
    }

    void base64LinksComeBackAsTheirText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("link");
        // The link is Base64 of the UTF-8 text with "=", "+" and "/" percent-encoded; "1" needs
        // two padding characters, "123" none.
        QTest::newRow("row id 1") << "1" << "MQ%3D%3D";
        QTest::newRow("row id 123") << "123" << "MTIz";
        QTest::newRow("plus and slash") << "?>>???" << "Pz4%2BPz8%2F";
        QTest::newRow("non-ASCII") << "Grüße" << "R3LDvMOfZQ%3D%3D";
        QTest::newRow("empty") << "" << "";
        // Longer than a Base64 line: still one line (the link is not compared).
        QTest::newRow("long name") << QString(60, QLatin1Char('n')) << QString();
    }

    void base64LinksComeBackAsTheirText()
    {
        QFETCH(QString, text);
        QFETCH(QString, link);
        const QString made = VxPortlet::Base64ForLink(text);
        if (!link.isNull())
            QCOMPARE(made, link);
        QVERIFY(!made.contains(QLatin1Char('\n')));
        // The connection decodes the link's value once before the portlet sees it.
        const QString received = QUrl::fromPercentEncoding(made.toLatin1());
        QCOMPARE(VxPortlet::FromBase64(received), text);
        QCOMPARE(VxPortlet::Base64(text), received);
        // Links cut at their padding and bare "+" that became blanks still name it.
        QString cut = received;
        while (cut.endsWith(QLatin1Char('=')))
            cut.chop(1);
        QCOMPARE(VxPortlet::FromBase64(cut), text);
        // A "+" that form decoding turned into a blank is read back as "+".
        QCOMPARE(VxPortlet::FromBase64(QString(received).replace(QLatin1Char('+'), QLatin1Char(' '))), text);
    }

    void fieldTextKeepsItsLineEnds()
    {
        // Both "[" of the marker are escaped and the "]]" kept; CR LF, CR and LF each become one
        // &#10;.
        QCOMPARE(VxPortlet::TextForField(QStringLiteral("a<b>&\"'[[x]]\r\nc\rd\ne")),
                 QStringLiteral("a&lt;b&gt;&amp;&quot;&#039;&#091;&#091;x]]&#10;c&#10;d&#10;e"));
        QCOMPARE(VxPortlet::TextForField(QString()), QString());
    }

    void failedWriteSaysSoAtTheTopOfTheContent()
    {
        // A minimal subclass with no database, enough to call WriteFailed.
        struct NoDatabase : VxPortlet
        {
            NoDatabase() : VxPortlet(nullptr) {}
            QString HandleRequest(VxPortletRequest &) override { return QString(); }
        } portlet;
        VxPortletRequest request;
        // The bold, escaped message plus " Please try again later." goes right after the first
        // [[head]] marker, ahead of the rest of the page and its CR; the request gets status 500.
        QCOMPARE(portlet.WriteFailed(request, [] { return QStringLiteral("[[head]]\r<div/>[[foot]]"); },
                                     QStringLiteral("Not <stored>.")),
                 QStringLiteral("[[head]]<p class='normal'><b>Not &lt;stored&gt;. Please try again later.</b></p>\r<div/>[[foot]]"));
        QCOMPARE(request.status, 500);
        // Without the marker the paragraph goes at the front.
        QCOMPARE(portlet.WriteFailed(request, [] { return QStringLiteral("<div/>"); }, QStringLiteral("n")),
                 QStringLiteral("<p class='normal'><b>n Please try again later.</b></p><div/>"));
        // A page that could not be read either gives a bare one.
        QCOMPARE(portlet.WriteFailed(request, [] { return QString(); }, QStringLiteral("n")),
                 QStringLiteral("[[head]]\r<div class='contentArea'>\r<p class='normal'><b>n Please try again later.</b></p>\r</div>\r[[foot]]"));
    }
};

QTEST_MAIN(tst_VxPortlet)
#include "tst_VxPortlet.moc"
