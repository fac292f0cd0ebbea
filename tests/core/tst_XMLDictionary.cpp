/*
 * Tests XMLDictionary's conversion between a Dictionary, with nested Dictionary and Collection
 * values, and two XML formats chosen by a plist flag: a property list, and a dictionary file with
 * its own doctype and root element. The helpers build a shared worked example, cut one value's
 * element out of exported text, and run an export followed by LoadXML. The tests check exact
 * golden output, the element text and read-back value for each kind, how refused input leaves the
 * target untouched, how loading merges into an existing Dictionary, and how SaveXML writes files.
 * Each test builds its own data, so none depends on another's order.
 */
#include "core/Collection.h"
#include "core/Dictionary.h"
#include "core/XMLDictionary.h"

#include <QColor>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {
// The XML declaration both formats start with. Together with each doctype it forms the fixed
// header that the golden comparisons expect byte for byte.
const QString kDecl = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
const QString kPlistDoctype = QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                                             "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n");
const QString kDictDoctype = QStringLiteral("<!DOCTYPE xmldict PUBLIC \"-//Brevant//DTD XMLDICT 1.1//EN\" "
                                            "\"http://www.brevant.example/DTDs/XMLDict-1.1.dtd\">\n");

// Wraps entry text in the full property-list header, the plist root and the top-level dict. The
// entries must begin with their own newline, because the opening dict tag is followed directly by
// them.
QString plistDoc(const QString &entries)
{
    return kDecl + kPlistDoctype + QStringLiteral("<plist version=\"1.0\">\n<dict>") + entries
           + QStringLiteral("\n</dict>\n</plist>\n");
}

// Builds one value of each common kind plus a nested dictionary and a two-item collection, in
// insertion order. The golden test expects the entries to be written in exactly this order.
Dictionary workedExample()
{
    Dictionary d;
    d.setValue(QStringLiteral("title"), QStringLiteral("Status"));
    d.setValue(QStringLiteral("count"), 3);
    d.setValue(QStringLiteral("enabled"), true);
    d.setValue(QStringLiteral("ratio"), 2.5);
    Dictionary window;
    window.setValue(QStringLiteral("left"), 20);
    d.setValue(QStringLiteral("window"), QVariant::fromValue(window));
    Collection names;
    names.Add(QStringLiteral("a"));
    names.Add(QStringLiteral("b"));
    d.setValue(QStringLiteral("names"), QVariant::fromValue(names));
    return d;
}

// The value's element as the property-list writer places it at depth 1.
QString written(const QVariant &value, bool plist = true)
{
    Dictionary d;
    d.setValue(QStringLiteral("v"), value);
    const QString text = XMLDictionary::ExportXMLString(d, plist);
    // "<key>v</key>" plus newline and tab is 14 characters, so from points at the first character
    // of the value element.
    const qsizetype from = text.indexOf(QStringLiteral("<key>v</key>\n\t")) + 14;
    // The last closing tag of the root container, with no indentation, marks where the value ends.
    // Multi-line elements such as data or a nested dict are therefore returned whole, with their
    // inner newlines.
    const qsizetype to = text.lastIndexOf(plist ? QStringLiteral("\n</dict>") : QStringLiteral("\n</xmldict>"));
    return text.mid(from, to - from);
}

// A failed load yields an empty Dictionary, so the caller's hasKey check fails instead of reading
// a partly filled result.
Dictionary roundTrip(const Dictionary &d, bool plist)
{
    Dictionary back;
    if (!XMLDictionary::LoadXML(back, XMLDictionary::ExportXMLString(d, plist)))
        return Dictionary();
    return back;
}
} // namespace

class tst_XMLDictionary : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Both formats share the same entry layout, with one tab per nesting level and each key and
    // value on its own line. Only the doctype and the root element differ.
    void workedExampleGolden_data()
    {
        QTest::addColumn<bool>("plist");
        QTest::addColumn<QString>("expected");
        // An int becomes integer, a bool an empty true element, a double real, a nested Dictionary
        // dict and a Collection array, with children indented one tab deeper.
        const QString entries = QStringLiteral("\n\t<key>title</key>\n\t<string>Status</string>"
                                               "\n\t<key>count</key>\n\t<integer>3</integer>"
                                               "\n\t<key>enabled</key>\n\t<true/>"
                                               "\n\t<key>ratio</key>\n\t<real>2.5</real>"
                                               "\n\t<key>window</key>\n\t<dict>\n\t\t<key>left</key>\n\t\t<integer>20</integer>\n\t</dict>"
                                               "\n\t<key>names</key>\n\t<array>\n\t\t<string>a</string>\n\t\t<string>b</string>\n\t</array>");
        QTest::newRow("property list") << true << plistDoc(entries);
        QTest::newRow("dictionary file")
            << false << kDecl + kDictDoctype + QStringLiteral("<xmldict version=\"1.1\">") + entries + QStringLiteral("\n</xmldict>\n");
    }
    void workedExampleGolden()
    {
        QFETCH(bool, plist);
        QFETCH(QString, expected);
        QCOMPARE(XMLDictionary::ExportXMLString(workedExample(), plist), expected);

        // Written to a file: the same bytes, in UTF-8 without a byte-order mark.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.plist"));
        // The saved file must hold exactly the UTF-8 bytes of ExportXMLString; a byte-order mark
        // or other encoding would fail the readAll comparison.
        QVERIFY(XMLDictionary::SaveXML(workedExample(), QFileInfo(path), plist));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), expected.toUtf8());

        Dictionary back;
        // Exporting what was read back must reproduce the golden text, which shows the round trip
        // keeps order, kinds and nesting.
        QVERIFY(XMLDictionary::LoadXML(back, QFileInfo(path)));
        QCOMPARE(XMLDictionary::ExportXMLString(back, plist), expected);
        // An integer element must read back as int, not as a double or a long long.
        QCOMPARE(back.value(QStringLiteral("count")).typeId(), int(QMetaType::Int));
        // Collection items are numbered from 1, so Item(2) is the second name, "b".
        QCOMPARE(back.value(QStringLiteral("names")).value<Collection>().Item(2).toString(), QStringLiteral("b"));
    }

    // An empty Dictionary still writes the full header and an empty root, with the closing tag on
    // its own line.
    void emptyDictionary()
    {
        QCOMPARE(XMLDictionary::ExportXMLString(Dictionary(), true),
                 kDecl + kPlistDoctype + QStringLiteral("<plist version=\"1.0\">\n<dict>\n</dict>\n</plist>\n"));
        QCOMPARE(XMLDictionary::ExportXMLString(Dictionary(), false),
                 kDecl + kDictDoctype + QStringLiteral("<xmldict version=\"1.1\">\n</xmldict>\n"));
    }

    void valueElements_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("plist");
        QTest::addColumn<QString>("element");
        QTest::addColumn<QVariant>("readBack");
        // Reals are written without a zero before the point: 0.5 gives ".5" and -0.25 gives
        // "-.25". A whole number keeps ".0", as in "3.0".
        QTest::newRow("half") << QVariant(0.5) << true << "<real>.5</real>" << QVariant(0.5);
        QTest::newRow("negative quarter") << QVariant(-0.25) << true << "<real>-.25</real>" << QVariant(-0.25);
        QTest::newRow("three") << QVariant(3.0) << true << "<real>3.0</real>" << QVariant(3.0);
        // At most fifteen digits follow the point, so one third reads back as the rounded
        // 0.333333333333333. By the same rule 1e-20 becomes ".0" and reads back as zero.
        QTest::newRow("third") << QVariant(1.0 / 3) << true << "<real>.333333333333333</real>" << QVariant(0.333333333333333);
        QTest::newRow("tiny") << QVariant(1e-20) << true << "<real>.0</real>" << QVariant(0.0);
        QTest::newRow("negative int") << QVariant(-42) << true << "<integer>-42</integer>" << QVariant(-42);
        // Five billion does not fit in 32 bits, so it must stay a qlonglong both when written and
        // when read.
        QTest::newRow("wide int") << QVariant(qlonglong(5000000000)) << true << "<integer>5000000000</integer>"
                                  << QVariant(qlonglong(5000000000));
        // Only <, & and > are escaped in text; double quotes and apostrophes pass through
        // unchanged.
        QTest::newRow("escaped text") << QVariant(QStringLiteral("a<b & c>\"d'")) << true
                                      << "<string>a&lt;b &amp; c&gt;\"d'</string>" << QVariant(QStringLiteral("a<b & c>\"d'"));
        QTest::newRow("blanks kept") << QVariant(QStringLiteral(" \tx\t ")) << true << "<string> \tx\t </string>"
                                     << QVariant(QStringLiteral(" \tx\t "));
        // A carriage return is written as the reference &#13;, because XML parsers turn a literal
        // CR or CR LF into LF. A literal LF stays as it is.
        QTest::newRow("line ends kept") << QVariant(QStringLiteral("a\r\nb\rc\nd")) << true
                                        << "<string>a&#13;\nb&#13;c\nd</string>" << QVariant(QStringLiteral("a\r\nb\rc\nd"));
        // A control character that XML 1.0 cannot hold is dropped on write, so the value read back
        // differs from the one stored.
        QTest::newRow("unwritable characters left out") << QVariant(QStringLiteral("a\x01z")) << true
                                                        << "<string>az</string>" << QVariant(QStringLiteral("az"));
        QTest::newRow("false") << QVariant(false) << true << "<false/>" << QVariant(false);
        const QDateTime when(QDate(2024, 2, 29), QTime(13, 5, 9), Qt::UTC);
        // Dates are written in UTC with a Z suffix. Milliseconds appear only when they are not
        // zero, as ".250" in the next row.
        QTest::newRow("date") << QVariant(when) << true << "<date>2024-02-29T13:05:09Z</date>" << QVariant(when);
        const QDateTime exact = when.addMSecs(250);
        QTest::newRow("date with milliseconds") << QVariant(exact) << true << "<date>2024-02-29T13:05:09.250Z</date>"
                                                << QVariant(exact);
        // The same instant at an offset of two hours is converted to UTC on write, so it reads
        // back equal to the UTC value.
        QTest::newRow("local date in UTC") << QVariant(when.toOffsetFromUtc(7200)) << true
                                           << "<date>2024-02-29T13:05:09Z</date>" << QVariant(when);
        // The property list has no element for these: they become false.
        QTest::newRow("nil in plist") << QVariant() << true << "<false/>" << QVariant(false);
        QTest::newRow("colour in plist") << QVariant(QColor(0, 0, 255)) << true << "<false/>" << QVariant(false);
        QTest::newRow("file in plist") << QVariant::fromValue(QFileInfo(QStringLiteral("/tmp/x"))) << true << "<false/>"
                                       << QVariant(false);
        QTest::newRow("other kind in plist") << QVariant(QStringList{QStringLiteral("x")}) << true << "<false/>"
                                             << QVariant(false);
        // The dictionary file has elements the property list lacks: null for an empty value, and
        // color for a colour.
        QTest::newRow("nil in dictionary file") << QVariant() << false << "<null/>" << QVariant();
        // A colour is written as "#" and the hex of its packed RGB value with leading zeros
        // dropped. Blue, 0x0000FF, gives "#FF", and (18, 52, 86) gives "#123456".
        QTest::newRow("blue in dictionary file") << QVariant(QColor(0, 0, 255)) << false << "<color>#FF</color>"
                                                 << QVariant(QColor(0, 0, 255));
        QTest::newRow("colour in dictionary file") << QVariant(QColor(18, 52, 86)) << false << "<color>#123456</color>"
                                                   << QVariant(QColor(18, 52, 86));
    }

    // Colour text longer than three bytes, or in no valid form, must read as black without
    // stopping the load. The entry named after checks that reading went on.
    void damagedColoursReadAsBlack_data()
    {
        QTest::addColumn<QString>("element");
        QTest::newRow("beyond three bytes") << "<color>#FFFFFFF</color>";
        // found by the dictionary-file fuzz target
        QTest::newRow("digits and a comma") << "<color>255180305128,0</color>";
        QTest::newRow("far beyond any integer") << "<color>#FFFFFFFFFFFFFFFFFFFFFFFF</color>";
    }
    void damagedColoursReadAsBlack()
    {
        QFETCH(QString, element);
        Dictionary d;
        // The root has neither a version nor a doctype and still loads, so a damaged value does
        // not fail the whole document.
        QVERIFY(XMLDictionary::LoadXML(d, QStringLiteral("<xmldict version=\"1.1\"><key>c</key>") + element
                                              + QStringLiteral("<key>after</key><true/></xmldict>")));
        QCOMPARE(d.value(QStringLiteral("c")), QVariant(QColor(0, 0, 0)));
        QCOMPARE(d.value(QStringLiteral("after")), QVariant(true));
    }
    void valueElements()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, plist);
        QFETCH(QString, element);
        QFETCH(QVariant, readBack);
        // The written element and the value after a round trip are checked separately, because
        // readBack can differ from the input.
        QCOMPARE(written(value, plist), element);
        Dictionary d;
        d.setValue(QStringLiteral("v"), value);
        const Dictionary back = roundTrip(d, plist);
        QVERIFY(back.hasKey(QStringLiteral("v")));
        QCOMPARE(back.value(QStringLiteral("v")), readBack);
    }

    void memoryBlockLines()
    {
        QByteArray bytes;
        // 100 bytes encode to 136 base64 characters, which is 34 groups of four.
        for (int i = 0; i < 100; ++i)
            bytes.append(char(i * 7));
        const QString b64 = QString::fromLatin1(bytes.toBase64());
        QCOMPARE(b64.size(), 136);
        // Base64 text is split into lines of 45 characters, each on its own line with the
        // element's indentation. The 136 characters give three full lines and a last line of one
        // character.
        QCOMPARE(written(bytes), QStringLiteral("<data>\n\t") + b64.mid(0, 45) + QStringLiteral("\n\t") + b64.mid(45, 45)
                                     + QStringLiteral("\n\t") + b64.mid(90, 45) + QStringLiteral("\n\t") + b64.mid(135)
                                     + QStringLiteral("\n\t</data>"));
        Dictionary d;
        d.setValue(QStringLiteral("v"), bytes);
        QCOMPARE(roundTrip(d, true).value(QStringLiteral("v")).toByteArray(), bytes);
    }

    void fileReferenceInDictionaryFile()
    {
        Dictionary d;
        // A file reference in the dictionary file keeps its absolute path, blank included.
        d.setValue(QStringLiteral("f"), QVariant::fromValue(QFileInfo(QStringLiteral("/srv/some file.txt"))));
        const QVariant back = roundTrip(d, false).value(QStringLiteral("f"));
        QCOMPARE(back.value<QFileInfo>().absoluteFilePath(), QStringLiteral("/srv/some file.txt"));
    }

    void integerKeyReadsBackAsText()
    {
        Dictionary d;
        // A non-text key is written in its text form, so the integer key 5 becomes "<key>5</key>"
        // and reads back as the string "5".
        d.setValue(5, QStringLiteral("five"));
        QVERIFY(XMLDictionary::ExportXMLString(d, true).contains(QStringLiteral("\n\t<key>5</key>\n")));
        const Dictionary back = roundTrip(d, true);
        QCOMPARE(back.keys(), QList<QVariant>{QStringLiteral("5")});
    }

    void sharedDictionaryWrittenInFull()
    {
        Dictionary shared;
        shared.setValue(QStringLiteral("x"), 1);
        Dictionary d;
        d.setValue(QStringLiteral("a"), QVariant::fromValue(shared));
        d.setValue(QStringLiteral("b"), QVariant::fromValue(shared));
        const Dictionary back = roundTrip(d, true);
        const Dictionary a = back.value(QStringLiteral("a")).value<Dictionary>();
        const Dictionary b = back.value(QStringLiteral("b")).value<Dictionary>();
        QCOMPARE(a.value(QStringLiteral("x")).toInt(), 1);
        QCOMPARE(b.value(QStringLiteral("x")).toInt(), 1);
        // A Dictionary stored under two keys is written twice in full. Reading gives two separate
        // objects with equal contents, so the sharing itself is not kept.
        QVERIFY(!a.isSameAs(b));
    }

    void cycleWrittenEmpty()
    {
        Dictionary d;
        d.setValue(QStringLiteral("name"), QStringLiteral("outer"));
        Collection list;
        list.Add(QVariant::fromValue(d));
        // d now holds itself directly and also inside a list. A Dictionary met again while it is
        // still being written is output as an empty dict, which ends the recursion, and the outer
        // entries still round-trip.
        d.setValue(QStringLiteral("self"), QVariant::fromValue(d));
        d.setValue(QStringLiteral("list"), QVariant::fromValue(list));
        const QString text = XMLDictionary::ExportXMLString(d, true);
        QVERIFY(text.contains(QStringLiteral("<key>self</key>\n\t<dict>\n\t</dict>")));
        QVERIFY(text.contains(QStringLiteral("<key>list</key>\n\t<array>\n\t\t<dict>\n\t\t</dict>\n\t</array>")));
        QCOMPARE(roundTrip(d, true).value(QStringLiteral("name")).toString(), QStringLiteral("outer"));
    }

    void loadFailuresLeaveDictionaryUnchanged_data()
    {
        QTest::addColumn<QString>("text");
        // Each row must fail to load: a wrong plist or dictionary-file version, a plist whose
        // first child is not a dict, a root without elements, malformed XML after valid entries,
        // non-XML text, empty input, and nesting 2000 levels deep.
        QTest::newRow("plist version 1.1")
            << "<plist version=\"1.1\"><dict><key>k</key><string>new</string></dict></plist>";
        QTest::newRow("plist with array first") << "<plist><array/><dict><key>k</key><string>new</string></dict></plist>";
        QTest::newRow("plist without elements") << "<plist version=\"1.0\">  </plist>";
        QTest::newRow("dictionary file version 1.2") << "<xmldict version=\"1.2\"><key>k</key><string>new</string></xmldict>";
        QTest::newRow("malformed after entries")
            << "<plist><dict><key>k</key><string>new</string><key>j</key><string>x</dict></plist>";
        QTest::newRow("not XML") << "k = new";
        QTest::newRow("empty") << "";
        QTest::newRow("too deep") << QStringLiteral("<xmldict><key>k</key><string>new</string>") + QString("<dict>").repeated(2000)
                                         + QString("</dict>").repeated(2000) + QStringLiteral("</xmldict>");
    }
    void loadFailuresLeaveDictionaryUnchanged()
    {
        QFETCH(QString, text);
        // Loading into a filled dictionary must leave it exactly as before when the load fails,
        // even if valid entries came before the error. Comparing the export before and after shows
        // any change.
        Dictionary d = workedExample();
        const QString before = XMLDictionary::ExportXMLString(d, false);
        QVERIFY(!XMLDictionary::LoadXML(d, text));
        QCOMPARE(XMLDictionary::ExportXMLString(d, false), before);
    }

    // Markup inside a key or a string is part of its text. The parser lets a
    // character that XML cannot hold through in such markup; the writer
    // leaves it out, so two keys would merge (an entry lost) or a text change
    // at the next save. Such a file is refused instead.
    void textTheWriterCannotHoldIsRefused_data()
    {
        QTest::addColumn<QByteArray>("document");
        // The two keys differ only by a 0x0f byte inside an attribute name of the embedded markup.
        const QByteArray keys = "<plist><dict><key>a<b c=\"1\"/></key><string>x</string>"
                                "<key>a<b c\x0f=\"1\"/></key><string>yyyy</string></dict></plist>\n";
        QCOMPARE(keys.size(), 113);
        QTest::newRow("attribute name in a key") << keys;
        QTest::newRow("attribute name in a string")
            << QByteArray("<plist><dict><key>k</key><string>v<b c\x0f=\"1\"/></string></dict></plist>");
        QTest::newRow("attribute name deeper in a dictionary file")
            << QByteArray("<xmldict><key>k</key><dict><key>j</key><string><i><b cd\x01" "e=\"\"/></i></string></dict></xmldict>");
    }
    void textTheWriterCannotHoldIsRefused()
    {
        QFETCH(QByteArray, document);
        Dictionary d = workedExample();
        const QString before = XMLDictionary::ExportXMLString(d, false);
        Dictionary read;
        // If a load into an empty dictionary is accepted at all, exporting in either format and
        // reading back must keep the same keys and values.
        if (XMLDictionary::LoadXML(read, document)) {
            // Were it read, the next save must not change it.
            for (const bool plist : {true, false}) {
                const Dictionary back = roundTrip(read, plist);
                QCOMPARE(back.keys(), read.keys());
                QCOMPARE(back.values(), read.values());
            }
        }
        // Loading the same document into a filled dictionary must fail and leave its export
        // unchanged.
        QVERIFY(!XMLDictionary::LoadXML(d, document));
        QCOMPARE(XMLDictionary::ExportXMLString(d, false), before);
    }

    // Markup of characters XML holds stays in the text, and survives a save.
    void markupInKeyAndStringSurvivesTheWriter()
    {
        Dictionary d;
        // Embedded markup, such as an empty element, a comment or nested tags, is kept as raw text
        // of the key or string. Entity references are kept too, as the expected key "a<b
        // d=\"&amp;\"/>" shows.
        QVERIFY(XMLDictionary::LoadXML(d, QByteArray("<plist><dict><key>a<b c=\"1\"/></key><string>x<!-- y --><i>z</i></string>"
                                                     "<key>a<b d=\"&amp;\"/></key><string>2</string></dict></plist>")));
        QCOMPARE(d.keys(), (QList<QVariant>{QStringLiteral("a<b c=\"1\"/>"), QStringLiteral("a<b d=\"&amp;\"/>")}));
        QCOMPARE(d.value(QStringLiteral("a<b c=\"1\"/>")).toString(), QStringLiteral("x<!-- y --><i>z</i>"));
        for (const bool plist : {true, false}) {
            const Dictionary back = roundTrip(d, plist);
            QCOMPARE(back.keys(), d.keys());
            QCOMPARE(back.values(), d.values());
        }
    }

    void missingFileFailsToLoad()
    {
        Dictionary d;
        // A path under a missing directory cannot be opened, so LoadXML returns false.
        QVERIFY(!XMLDictionary::LoadXML(d, QFileInfo(QStringLiteral("/nonexistent/dir/x.plist"))));
    }

    void acceptedDocuments_data()
    {
        QTest::addColumn<QString>("text");
        // A plist without a version and a comment before the dict are both accepted. So is another
        // root element with version 1.0 or no version, whose keys and values sit directly under
        // it.
        QTest::newRow("plist without version") << "<plist><dict><key>k</key><string>v</string></dict></plist>";
        QTest::newRow("comment before dict") << "<plist version=\"1.0\"><!-- c --><dict><key>k</key><string>v</string></dict></plist>";
        QTest::newRow("other root, version 1.0") << "<foo version=\"1.0\"><key>k</key><string>v</string></foo>";
        QTest::newRow("other root, no version") << "<foo><key>k</key><string>v</string></foo>";
        QTest::newRow("UTF-8 bytes with declaration")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>k</key><string>v</string></dict></plist>";
    }
    void acceptedDocuments()
    {
        QFETCH(QString, text);
        Dictionary d;
        // The input is passed as UTF-8 bytes, including one document that carries its own
        // declaration.
        QVERIFY(XMLDictionary::LoadXML(d, text.toUtf8()));
        QCOMPARE(d.value(QStringLiteral("k")).toString(), QStringLiteral("v"));
    }

    void readingRules()
    {
        Dictionary window;
        window.setValue(QStringLiteral("left"), 1);
        window.setValue(QStringLiteral("top"), 2);
        Collection oldList;
        oldList.Add(QStringLiteral("old"));
        Dictionary d;
        d.setValue(QStringLiteral("window"), QVariant::fromValue(window));
        d.setValue(QStringLiteral("list"), QVariant::fromValue(oldList));
        d.setValue(QStringLiteral("kept"), QStringLiteral("yes"));

        // Loading merges into the existing d instead of clearing it, so "kept", which the document
        // lacks, survives.
        QVERIFY(XMLDictionary::LoadXML(d, QStringLiteral(
            "<plist><dict>"
            "<key>window</key><dict><key>left</key><integer>20</integer></dict>"
            "<key>list</key><array><string>new</string><key>ignored</key><integer>7</integer></array>"
            "<key>a</key><key>b</key><string>x</string>"
            "<string>no key</string>"
            "<key>bad</key><integer>abc</integer>"
            "<key>badReal</key><real>x1</real>"
            "<key>frac</key><integer>12.9</integer>"
            "<key>hugeReal</key><real>-1e999</real>"
            "<key>twice</key><dict><key>p</key><true/></dict>"
            "<key>twice</key><dict><key>q</key><false/></dict>"
            "<key>unknown</key><blob/>"
            "<key>after</key><string>ok</string>"
            "</dict></plist>")));

        // A nested dict merges into the same Dictionary object.
        QVERIFY(d.value(QStringLiteral("window")).value<Dictionary>().isSameAs(window));
        // Only keys present in the document change, so "top" from before the load stays 2.
        QCOMPARE(window.value(QStringLiteral("left")).toInt(), 20);
        QCOMPARE(window.value(QStringLiteral("top")).toInt(), 2);
        // An array replaces the earlier collection.
        const Collection list = d.value(QStringLiteral("list")).value<Collection>();
        QVERIFY(!list.isSameAs(oldList));
        // Inside an array a key element is skipped, and later values are still added, so 7 follows
        // "new".
        QCOMPARE(list.values(), (QList<QVariant>{QStringLiteral("new"), 7}));
        QCOMPARE(d.value(QStringLiteral("kept")).toString(), QStringLiteral("yes"));
        // Two keys in a row store nothing; a value without a key is dropped.
        QVERIFY(!d.hasKey(QStringLiteral("a")) && !d.hasKey(QStringLiteral("b")));
        // Integer or real text that cannot be parsed reads as zero of the element's kind instead
        // of failing the load.
        QCOMPARE(d.value(QStringLiteral("bad")), QVariant(0));
        QCOMPARE(d.value(QStringLiteral("badReal")), QVariant(0.0));
        // Integer text with a fraction is cut to its whole part, so 12.9 gives 12, not 13.
        QCOMPARE(d.value(QStringLiteral("frac")), QVariant(12));
        // no text could write an infinite real back
        QCOMPARE(d.value(QStringLiteral("hugeReal")), QVariant(0.0));
        const Dictionary twice = d.value(QStringLiteral("twice")).value<Dictionary>();
        // A repeated key whose value is a dict merges into the dictionary already stored, so both
        // p and q end up in it.
        QCOMPARE(twice.keys(), (QList<QVariant>{QStringLiteral("p"), QStringLiteral("q")}));
        // An unknown element stores nothing under its key, and reading continues to "after".
        QVERIFY(!d.hasKey(QStringLiteral("unknown")));
        QCOMPARE(d.value(QStringLiteral("after")).toString(), QStringLiteral("ok"));
    }

    void noExternalEntityIsRead()
    {
        QTemporaryDir dir;
        const QString secret = dir.filePath(QStringLiteral("secret.txt"));
        QFile f(secret);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("SECRET");
        f.close();
        Dictionary d;
        // The document declares an external entity pointing at a local file and uses it inside a
        // string. The load result is ignored; only the absence of the file's text from the value
        // is checked.
        XMLDictionary::LoadXML(d, QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE plist SYSTEM \"http://127.0.0.1:9/x.dtd\" "
                                                 "[<!ENTITY e SYSTEM \"file://%1\">]>\n"
                                                 "<plist><dict><key>k</key><string>a&e;b</string></dict></plist>")
                                      .arg(secret));
        QVERIFY(!d.value(QStringLiteral("k")).toString().contains(QStringLiteral("SECRET")));
    }

    void saveReplacesFileWithPermissions()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.plist"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(5000, 'x'));
        old.close();
        // An existing, longer file is replaced, and the given permissions are applied, which stat
        // reads back as mode 0600.
        QVERIFY(XMLDictionary::SaveXML(workedExample(), QFileInfo(path), true,
                                       QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // None of the 5000 bytes of old content may remain after the saved text.
        QCOMPARE(f.readAll(), XMLDictionary::ExportXMLString(workedExample(), true).toUtf8());
        // Only the target file remains in the directory, so saving leaves no other file behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("p.plist")});

        // Saving into a directory that does not exist must return false.
        QVERIFY(!XMLDictionary::SaveXML(workedExample(), QFileInfo(dir.filePath(QStringLiteral("no/such/dir.plist"))), true));
    }
};

// QTEST_GUILESS_MAIN runs the slots with a core application object and no GUI.
QTEST_GUILESS_MAIN(tst_XMLDictionary)
#include "tst_XMLDictionary.moc"
