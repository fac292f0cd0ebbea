/*
 * Tests the birthday page: the Ordinal suffixes, the MonthAndDay date parser, and the rows that
 * xBirthdays.Page builds from address books written into temporary folders. Each page test first
 * creates a RecordingStatusWindow and a VxAppServices, then points it at the folder with
 * SetAddressBookOverride, and only then builds a VxQELXHTML. The generator reads the book when it
 * is constructed, so an override set after construction would not be seen. The labels and days
 * helpers pull the day labels out of the page's markup and turn them into numbers, so that row
 * order can be checked.
 */
#include "RecordingStatusWindow.h"
#include "VCardFixtures.h"

#include "core/VxAppServices.h"
#include "core/VxTools.h"
#include "pages/VxBirthdayPage.h"
#include "pages/VxQELXHTML.h"

#include <QDate>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using VCardFixtures::card;
using VCardFixtures::writeFile;

// Sample address book under the source tree; CORVELLO_SOURCE_DIR is a string macro supplied at
// build time.
const QString kSample = QStringLiteral(CORVELLO_SOURCE_DIR "/examples/contacts");

// The day labels of the page's rows, top to bottom.
QStringList labels(const QString &page)
{
    // Matches the day cell of each row; the label sits between carriage returns, for example
    // "\r5th  May\r", and captured(1) is "5th  May". The expression is static, so it is compiled
    // only once.
    static const QRegularExpression row(QStringLiteral("<td width=\"120\" valign=\"top\">\r([^\r]*)\r</td>"));
    QStringList found;
    for (auto it = row.globalMatch(page); it.hasNext();)
        found << it.next().captured(1);
    return found;
}

// Month * 100 + day of each label, in the order of the page.
QList<int> days(const QStringList &labels)
{
    QList<int> found;
    // Each label is tried against all twelve month names, preceded by two spaces. The day is the
    // text before the first space, less its two-letter suffix: "22nd  December" has its space at
    // 4, left(2) gives "22", and the result is 12 * 100 + 22 = 1222. A label that matches no month
    // adds nothing, so callers compare the sizes of the two lists.
    for (const QString &label : labels)
        for (int m = 1; m <= 12; ++m)
            if (label.endsWith(QLatin1String("  ") + VxTools::MonthStringForNumber(m)))
                found << m * 100 + label.left(label.indexOf(QLatin1Char(' ')) - 2).toInt();
    return found;
}

} // namespace

class tst_VxBirthdayPage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The cases cover the exceptions: 11, 12 and 13 take "th", while 1-3 and 21-23 take st/nd/rd,
    // and 31 takes "st".
    void ordinals_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("ordinal");
        for (const auto &[day, ordinal] : std::initializer_list<std::pair<int, const char *>>{
                 {1, "1st"}, {2, "2nd"}, {3, "3rd"}, {4, "4th"}, {9, "9th"}, {10, "10th"}, {11, "11th"},
                 {12, "12th"}, {13, "13th"}, {20, "20th"}, {21, "21st"}, {22, "22nd"}, {23, "23rd"},
                 {24, "24th"}, {30, "30th"}, {31, "31st"}})
            QTest::addRow("%d", day) << day << QString::fromLatin1(ordinal);
    }

    void ordinals()
    {
        QFETCH(int, day);
        QFETCH(QString, ordinal);
        QCOMPARE(VxBirthdayPage::Ordinal(day), ordinal);
    }

    // An expected month of 0 means the text must be rejected. 29 February passes with year 0000 or
    // the leap year 2004 but fails for 2003; out-of-range months and days, text that is not a
    // date, and empty text all fail.
    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::newRow("with a year") << "1980-05-04 00:00:00" << 5 << 4;
        QTest::newRow("without a year") << "0000-12-24 00:00:00" << 12 << 24;
        QTest::newRow("29 February without a year") << "0000-02-29 00:00:00" << 2 << 29;
        QTest::newRow("29 February of a leap year") << "2004-02-29 00:00:00" << 2 << 29;
        QTest::newRow("29 February of another year") << "2003-02-29 00:00:00" << 0 << 0;
        QTest::newRow("month 13") << "1980-13-01 00:00:00" << 0 << 0;
        QTest::newRow("month 0") << "1980-00-10 00:00:00" << 0 << 0;
        QTest::newRow("31 April") << "1980-04-31 00:00:00" << 0 << 0;
        QTest::newRow("not a date") << "soon" << 0 << 0;
        QTest::newRow("empty") << "" << 0 << 0;
    }

    void dates()
    {
        QFETCH(QString, text);
        QFETCH(int, month);
        QFETCH(int, day);
        // Both outputs start at 0, and on a rejected text they must still be 0 afterwards. The
        // return value must be true exactly when a month is expected.
        int m = 0, d = 0;
        QCOMPARE(VxBirthdayPage::MonthAndDay(text, &m, &d), month != 0);
        QCOMPARE(m, month);
        QCOMPARE(d, day);
    }

    // Of the eleven cards, "bad" has an impossible date and "none" has no BDAY, so nine dated
    // cards fall on eight days; may-a and may-b share 5 May. "dec" uses the X-APPLE-OMIT-YEAR form
    // and "mar" uses the yearless --0310 form.
    void rowsInCalendarOrderFromTheMonthAsked()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("book.vcf")),
                  card("may-a", "N:Early;Ann;;;\r\nBDAY:1970-05-05\r\n")
                      + card("jan", "N:Jan;Jo;;;\r\nBDAY:1980-01-01\r\n")
                      + card("bad", "N:Bad;Date;;;\r\nBDAY:1980-14-99\r\n")
                      + card("none", "N:No;Birthday;;;\r\n")
                      + card("may-b", "N:<b>Late</b> [[foot]];Bo;;;\r\nBDAY:1999-05-05\r\n")
                      + card("dec", "N:Dec;Di;;;\r\nBDAY;X-APPLE-OMIT-YEAR=1604:1604-12-22\r\n")
                      + card("mar", "N:Mar;Mo;;;\r\nBDAY:--0310\r\n")
                      + card("jun", "N:Jun;Ju;;;\r\nBDAY:1961-06-02\r\n")
                      + card("apr", "N:Apr;Al;;;\r\nBDAY:1961-04-30\r\n")
                      + card("jul", "N:Jul;Ji;;;\r\nBDAY:1961-07-03\r\n")
                      + card("may-c", "N:Fourth;Fi;;;\r\nBDAY:1961-05-04\r\n"));
        RecordingStatusWindow status;
        VxAppServices app;
        app.SetAddressBookOverride(dir.path());
        VxQELXHTML generator;

        // Asking for May starts the list at 4 May and runs to December, then wraps round to
        // January, March and April.
        const QString may = generator.xBirthdays.Page(5);
        QCOMPARE(labels(may), QStringList({"4th  May", "5th  May", "2nd  June", "3rd  July", "22nd  December",
                                           "1st  January", "10th  March", "30th  April"}));
        // another month only turns the year
        QCOMPARE(labels(generator.xBirthdays.Page(1)),
                 QStringList({"1st  January", "10th  March", "30th  April", "4th  May", "5th  May", "2nd  June",
                              "3rd  July", "22nd  December"}));
        // Asking for December puts 22 December first, with nothing before it.
        QCOMPARE(labels(generator.xBirthdays.Page(12)).first(), QStringLiteral("22nd  December"));
        // The default page holds the same eight day rows; which month it starts from is not
        // checked here.
        QCOMPARE(labels(generator.GetBirthdaysAsQEL()).size(), 8);

        // one row per day, its cards in the book's order; no year, no age
        const QString fifth = QStringLiteral("<tr bgcolor='FFFFFF'>\r<td width=\"120\" valign=\"top\">\r5th  May\r</td>\r"
                                             "<td align=\"right\"  width=\"400\" valign=\"top\">\r")
                              + generator.GetLinkedNameForContact(
                                  generator.myABContactRecordForUniqueID.value("may-a").value<AddressBookContact>())
                              + QStringLiteral("<br />")
                              + generator.GetLinkedNameForContact(
                                  generator.myABContactRecordForUniqueID.value("may-b").value<AddressBookContact>())
                              + QStringLiteral("\r</td>\r</tr>");
        // The 5 May row must carry both linked names in the order the cards appear in the file,
        // joined by <br />. On failure the whole page is printed.
        QVERIFY2(may.contains(fifth), qPrintable(may));
        // No birth year may appear anywhere on the page, including the placeholder years 1604 and
        // 0000.
        for (const char *year : {"1970", "1999", "1604", "0000"})
            QVERIFY2(!may.contains(QLatin1String(year)), year);
        // names reach the page escaped, placeholders included
        QVERIFY(may.contains(QStringLiteral("&lt;b&gt;Late&lt;/b&gt; &#091;&#091;foot]]")));
        // The undated card and the card with an invalid date leave no name on the page.
        QVERIFY(!may.contains(QStringLiteral("Bad, Date")) && !may.contains(QStringLiteral("No, Birthday")));

        // The page frame keeps its [[head]], [[companyLogo]] and [[foot]] placeholders, and the
        // first row follows the table tag directly.
        QVERIFY(may.startsWith(QStringLiteral("[[head]]   <div class='subMenuButtons'></div>[[companyLogo]]"
                                              "<div class='contentArea'>  <table border='0'><tr bgcolor='FFFFFF'>")));
        QVERIFY(may.endsWith(QStringLiteral("</tr></table> </div>[[foot]]\r")));
    }

    // With no dated card, the frame and an empty table remain.
    void noBirthdaysGiveAnEmptyTable()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("a.vcf")), card("a", "N:A;B;;;\r\n"));
        RecordingStatusWindow status;
        VxAppServices app;
        app.SetAddressBookOverride(dir.path());
        VxQELXHTML generator;
        QCOMPARE(generator.GetBirthdaysAsQEL(),
                 QStringLiteral("[[head]]   <div class='subMenuButtons'></div>[[companyLogo]]<div class='contentArea'>"
                                "  <table border='0'></table> </div>[[foot]]\r"));
    }

    void longListSaysItIsCut()
    {
        // ContactLimit is static state, so the scope guard restores it even if a check fails,
        // keeping later tests on the original limit.
        const int limit = VxQELXHTML::ContactLimit();
        const auto restore = qScopeGuard([limit] { VxQELXHTML::SetContactLimit(limit); });
        VxQELXHTML::SetContactLimit(2);
        QTemporaryDir dir;
        // Three of the four cards are dated; with a limit of 2, the first two dated cards in file
        // order (a, b) are kept and c is left out, even though its 1 January comes earliest.
        writeFile(dir.filePath(QStringLiteral("book.vcf")),
                  card("a", "N:A;A;;;\r\nBDAY:1970-03-01\r\n") + card("n", "N:None;N;;;\r\n")
                      + card("b", "N:B;B;;;\r\nBDAY:1970-02-01\r\n") + card("c", "N:C;C;;;\r\nBDAY:1970-01-01\r\n"));
        RecordingStatusWindow status;
        VxAppServices app;
        app.SetAddressBookOverride(dir.path());
        VxQELXHTML generator;
        // The rows kept are shown in calendar order from January, so b's February row comes before
        // a's March row. The notice counts 3 contacts, so the undated card n is not counted.
        const QString page = generator.xBirthdays.Page(1);
        // the first two in the book's order, and a word that there are more
        QCOMPARE(labels(page), QStringList({"1st  February", "1st  March"}));
        QVERIFY2(page.contains(QStringLiteral("<div class='contentArea'><p class='normal'>This page shows the first 2 of 3 "
                                              "contacts.</p>  <table border='0'>")),
                 qPrintable(page));
        // The limit is read when the birthdays are filled, so FillBirthdays must run again before
        // the raised limit shows; after that, the notice is gone.
        VxQELXHTML::SetContactLimit(3);
        generator.FillBirthdays();
        QVERIFY(!generator.xBirthdays.Page(1).contains(QStringLiteral("This page shows")));
    }

    void sampleBookListsEveryDatedCardOnceFromThisMonth()
    {
        RecordingStatusWindow status;
        VxAppServices app;
        app.SetAddressBookOverride(kSample);
        VxQELXHTML generator;
        const QString page = generator.GetBirthdaysAsQEL();

        int dated = 0;
        for (const AddressBookContact &c : std::as_const(generator.allContacts)) {
            // The closing quote ends the href value, so the count finds this id only as a complete
            // link target.
            const QString link = QStringLiteral("personID=") + generator.GetHashForPerson(c.UniqueID()) + QLatin1Char('\'');
            const bool hasBirthday = !c.Birthday().Text().isEmpty();
            dated += hasBirthday;
            QCOMPARE(page.count(link), hasBirthday ? 1 : 0);
        }
        // At least one card must be dated, or the checks below would pass on an empty page.
        QVERIFY(dated > 0);

        // calendar order, starting at this month
        const QStringList rows = labels(page);
        const QList<int> order = days(rows);
        // Every label must parse into a month and day.
        QCOMPARE(order.size(), rows.size());
        const int thisMonth = QDate::currentDate().month();
        QList<int> turned;
        for (int d : order)
            turned << (d / 100 - thisMonth + 12) % 12 * 100 + d % 100;
        QVERIFY(std::is_sorted(turned.cbegin(), turned.cend()));
        QVERIFY(page.contains(QStringLiteral("29th  February")));
        QVERIFY(page.contains(QStringLiteral("24th  December"))); // a card without a year
    }
};

QTEST_MAIN(tst_VxBirthdayPage)
#include "tst_VxBirthdayPage.moc"
