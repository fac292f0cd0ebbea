/*
 * Checks the texts VxBuiltInFiles returns. There are two style sheets, chosen by cookie: "1",
 * which an empty cookie also selects, and "2". There are two scripts, chosen by name. The sheet
 * for "1" must reference exactly sixteen image files through url([[emb]]...), and the sheet for
 * "2" must reference none. Both sheets must style the same list of page classes. Every text breaks
 * lines with carriage returns only, and any unknown cookie or name gives an empty string.
 */
#include "server/VxBuiltInFiles.h"

#include <QtTest>

namespace {
// Collects the file names written as url([[emb]]name), each name once. The capture ends at the
// first ")". For example, "url([[emb]]circle.png) url([[emb]]circle.png)" gives {circle.png}.
QStringList imagesOf(const QString &sheet)
{
    QStringList names;
    static const QRegularExpression image(QStringLiteral("url\\(\\[\\[emb\\]\\]([^)]*)\\)"));
    for (auto it = image.globalMatch(sheet); it.hasNext();)
        names << it.next().captured(1);
    names.removeDuplicates();
    return names;
}
} // namespace

class tst_VxBuiltInFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void seaNamesItsSixteenImages()
    {
        const QString sea = VxBuiltInFiles::StyleSheet(QStringLiteral("1"));
        QCOMPARE(VxBuiltInFiles::StyleSheet(QString()), sea);
        // Both lists are sorted before comparing, so only the set of names matters, not their
        // order in the sheet.
        QStringList images = imagesOf(sea);
        images.sort();
        QStringList expected{"background.gif", "circle.png", "external.png", "tabdowncenter.gif", "tabupcenter.gif",
                             "tabdownleft.gif", "tabupleft.gif", "tabdownright.gif", "tabupright.gif",
                             "userlabelleft.gif", "userlabelright.gif", "userlabelbackground.gif",
                             "columnheaderup.gif", "aquasquareleft.gif", "aquasquareright.gif",
                             "aquasquaremiddle.gif"};
        expected.sort();
        QCOMPARE(images, expected);
        // every "[[emb]]" stands in an image reference
        QCOMPARE(sea.count(QStringLiteral("[[emb]]")), sea.count(QStringLiteral("url([[emb]]")));
        QVERIFY(sea.contains(QStringLiteral("url([[emb]]tabdownleft.gif)")));
    }

    void puristHasNoImages()
    {
        // The second sheet must be non-empty and differ from the first, yet contain no marker and
        // no url( at all.
        const QString purist = VxBuiltInFiles::StyleSheet(QStringLiteral("2"));
        QVERIFY(!purist.isEmpty());
        QVERIFY(!purist.contains(QStringLiteral("[[emb]]")));
        QVERIFY(!purist.contains(QStringLiteral("url(")));
        QVERIFY(purist != VxBuiltInFiles::StyleSheet(QStringLiteral("1")));
    }

    void sheetsStyleTheFrameClasses_data()
    {
        QTest::addColumn<QString>("cookie");
        QTest::newRow("sea") << "1";
        QTest::newRow("purist") << "2";
    }

    void sheetsStyleTheFrameClasses()
    {
        QFETCH(QString, cookie);
        const QString sheet = VxBuiltInFiles::StyleSheet(cookie);
        // Each selector only has to occur as text somewhere in the sheet. The brace count below is
        // a coarse check that no rule is left open.
        for (const char *cls : {"body.tech", ".mainMenuArea", ".OuterContentArea", ".contentArea", ".navigation",
                                ".navTabs", ".navCenterDown", ".navCenterUp", ".navLeftDown", ".navLeftUp",
                                ".navRightDown", ".navRightUp", ".userLabelLeft", ".userLabelRight",
                                ".userLabelInner", ".subMenuButtons", ".subMenuUp", ".subMenuDown", ".footer",
                                ".headline", ".headlineFirst", ".normal", ".sidebar", ".sidebarHead",
                                "a:link", ".imgNoBorder", "legend", "div.aquaSquareMiddle", "@media print"})
            QVERIFY2(sheet.contains(QLatin1String(cls)), cls);
        QCOMPARE(sheet.count(QLatin1Char('{')), sheet.count(QLatin1Char('}')));
    }

    void textsUseCarriageReturns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("sea") << VxBuiltInFiles::StyleSheet(QStringLiteral("1"));
        QTest::newRow("purist") << VxBuiltInFiles::StyleSheet(QStringLiteral("2"));
        QTest::newRow("cookies") << VxBuiltInFiles::Script(QStringLiteral("cookies"));
        QTest::newRow("fontSizer") << VxBuiltInFiles::Script(QStringLiteral("fontSizer"));
    }

    void textsUseCarriageReturns()
    {
        QFETCH(QString, text);
        // The text must contain at least one \r and no \n, so mixed or Unix line breaks both fail.
        QVERIFY(text.contains(QLatin1Char('\r')));
        QVERIFY(!text.contains(QLatin1Char('\n')));
    }

    void scriptsByName()
    {
        // The fragments check the cookie helpers' signatures, and that the font sizer's limits and
        // cookie calls are present.
        const QString cookies = VxBuiltInFiles::Script(QStringLiteral("cookies"));
        for (const char *f : {"function setCookie(name, value, days, path, domain, secure)", "function getCookie(name)",
                              "function deleteCookie(name, path, domain)", "Thu, 01-Jan-70 00:00:01 GMT"})
            QVERIFY2(cookies.contains(QLatin1String(f)), f);
        const QString sizer = VxBuiltInFiles::Script(QStringLiteral("fontSizer"));
        for (const char *f : {"var fontSizer", "sizeUnit: \"px\"", "defaultSize: 14", "maxSize: 24", "minSize: 10",
                              "setCookie(\"fontSize\", size, 180, \"/\")", "deleteCookie(\"fontSize\", \"/\")"})
            QVERIFY2(sizer.contains(QLatin1String(f)), f);
        // Unknown names give an empty QString rather than a fallback text.
        QCOMPARE(VxBuiltInFiles::Script(QStringLiteral("other")), QString());
        QCOMPARE(VxBuiltInFiles::StyleSheet(QStringLiteral("3")), QString());
    }
};

QTEST_MAIN(tst_VxBuiltInFiles)
#include "tst_VxBuiltInFiles.moc"
