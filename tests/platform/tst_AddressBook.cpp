/*
 * Checks AddressBook against vCard files: first the parsing of real exports and of hand-made cards
 * in assorted encodings, line ends and folding, then the book's live behaviour as files change
 * under it. Reads through a contact object follow the files as they are now. The tests therefore
 * edit, rename, move, truncate and delete files between reads, and assert what each read returns
 * or whether it throws KeyNotFoundException. AddressBook::ReadScope holds one view of the files
 * for its lifetime. Later tests use hooks that count parses and folder listings, together with
 * threads and semaphores, to pin how often the book reads and how concurrent readers share that
 * work.
 */
#include "UnprivilegedScope.h"
#include "VCardFixtures.h"

#include "platform/framework/RuntimeException.h"
#include "platform/addressbook/AddressBook.h"
#include "platform/addressbook/AddressBookAddress.h"
#include "platform/addressbook/AddressBookContact.h"
#include "platform/addressbook/AddressBookGroup.h"
#include "platform/framework/SideBySide.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QStringDecoder>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <stdio.h>

namespace {

// Folder of real exports, set at build time; the tests that need it skip when it is absent.
const QString kExports = QStringLiteral(CORVELLO_TESTDATA_DIR "/vcards");

// "value [label]" per entry, joined by "; ": the way the pages show them.
QString entries(const AddressBookData &data)
{
    QStringList out;
    for (int i = 0; i < data.Count(); ++i) {
        const QVariant v = data.Value(i);
        QString text = v.toString();
        // Address values are structs, so they are flattened by hand: street, zip, city, state and
        // country joined by '|'. An empty field leaves two bars side by side, as in "1 Main
        // St||Town|| [Work]". Every other value is used as its string.
        if (v.metaType() == QMetaType::fromType<AddressBookAddress>()) {
            const auto a = v.value<AddressBookAddress>();
            text = QStringList{a.StreetAddress(), a.Zip(), a.City(), a.State(), a.Country()}.join(QLatin1Char('|'));
        }
        out << text + QStringLiteral(" [") + data.Label(i) + QLatin1Char(']');
    }
    return out.join(QStringLiteral("; "));
}

using VCardFixtures::card;
using VCardFixtures::writeFile;

// Linear search of the book's current contacts. When no contact has the id, it returns a
// default-constructed contact, whose UniqueID is empty.
AddressBookContact byUid(const AddressBook &book, const QString &uid)
{
    for (const AddressBookContact &c : book.Contacts())
        if (c.UniqueID() == uid)
            return c;
    return AddressBookContact();
}

// Note() throws KeyNotFoundException once the card is no longer in the book, so that throw is the
// sign of a gone card; any other exception goes on to the caller.
bool isGone(const AddressBookContact &c)
{
    try {
        c.Note();
        return false;
    } catch (const KeyNotFoundException &) {
        return true;
    }
}

// The card's note as a person page reads it, in a read scope of its own;
// "gone" when the card is no longer in the book.
QString noteAsAPageReadsIt(const AddressBook &book, const AddressBookContact &c)
{
    const AddressBook::ReadScope page(book);
    try {
        return c.Note().Text();
    } catch (const KeyNotFoundException &) {
        return QStringLiteral("gone");
    }
}

// Two versions of two cards, told apart by their notes.
const QByteArray kAnnaOne = card("anna", "N:Berg;Anna;;;\r\nNOTE:one\r\n");
const QByteArray kAnnaTwo = card("anna", "N:Berg;Anna;;;\r\nNOTE:two\r\n");
const QByteArray kBodoOne = card("bodo", "N:Lund;Bodo;;;\r\nNOTE:one\r\n");
const QByteArray kBodoTwo = card("bodo", "N:Lund;Bodo;;;\r\nNOTE:two and more\r\n");
// Card kept in the other file by the moving tests, to check that it is never lost along the way.
const QByteArray kCyOne = card("cy", "N:Moe;Cy;;;\r\nNOTE:one\r\n");

} // namespace

class tst_AddressBook : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A sweep over every real export: at least ten files, each giving contacts and no problems.
    void everyRealExportReads()
    {
        if (!QFileInfo::exists(kExports))
            QSKIP("the real vCard exports are not here");
        const QStringList files = QDir(kExports).entryList({QStringLiteral("*.vcf")}, QDir::Files);
        QVERIFY(files.size() >= 10);
        for (const QString &name : files) {
            const AddressBook book(kExports + QLatin1Char('/') + name);
            const QList<AddressBookContact> contacts = book.Contacts();
            QVERIFY2(!contacts.isEmpty(), qPrintable(name));
            QVERIFY2(book.Problems().isEmpty(), qPrintable(name + QStringLiteral(": ") + book.Problems().join(',')));
            for (const AddressBookContact &c : contacts) {
                // every value reads, and the vCard is the card's own text
                entries(c.Addresses());
                c.Value(QStringLiteral("Nickname"));
                QVERIFY(c.VCard().toUpper().startsWith("BEGIN:VCARD"));
                QVERIFY(c.VCard().trimmed().toUpper().endsWith("END:VCARD"));
            }
        }
        // a folder of them reads as one book, each card once
        QCOMPARE(AddressBook(kExports).Contacts().size(), 26);
    }

    // Columns join several fields with '|' so that one comparison covers them; an empty field
    // stays as an empty slot between bars. index picks the contact within the file.
    void realExportValues_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");     // title|last|first|middle
        QTest::addColumn<QString>("company");  // company|department|job title|nickname
        QTest::addColumn<QString>("phones");
        QTest::addColumn<QString>("emails");
        QTest::addColumn<QString>("addresses");
        QTest::addColumn<QString>("birthday");
        QTest::addColumn<QString>("note");     // its start

        // Phone and e-mail types come out as the book's own labels, such as Mobile, Work Fax or
        // Other, while a type the book does not know is kept as written.
        QTest::newRow("Evolution, 3.0 folded")
            << "John_Doe_EVOLUTION.vcf" << 0 << "Mr.|Doe|John|Richter, James" << "IBM|Accounting, Dungeon|Money Counter|Johny"
            << "905-666-1234 [Mobile]; 905-555-1234 [Work]" << "john.doe@ibm.com [Work]"
            << "ASB-123\n15 Crescent moon drive|12345|Albaney|New York|United States of America [Home]"
            << "1980-03-22 00:00:00" << "THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS \"AS IS\" AND";
        QTest::newRow("iPhone, Apple labels")
            << "John_Doe_IPHONE.vcf" << 0 << "Mr.|Doe|John|Richter,James" << "IBM|Accounting|Money Counter|Johny"
            << "905-555-1234 [Mobile]; 905-666-1234 [Home]; 905-777-1234 [Work]; 905-888-1234 [Home Fax]; "
               "905-999-1234 [Work Fax]; 905-111-1234 [Pager]; 905-222-1234 [AssistantPhone]"
            << "john.doe@ibm.com [Other]"
            << "Silicon Alley 5,|12345|New York|New York|United States of America [Home]; "
               "Street4\nBuilding 6\nFloor 8|12345|New York||USA [Work]"
            << "2012-06-06 00:00:00" << "";
        QTest::newRow("Mac address book, custom label")
            << "John_Doe_MAC_ADDRESS_BOOK.vcf" << 0 << "Mr.|Doe|John|Richter,James" << "IBM|Accounting|Money Counter|Johny"
            << "905-777-1234 [Work]; 905-666-1234 [Home]; 905-555-1234 [Mobile]; 905-888-1234 [Home Fax]; "
               "905-999-1234 [Work Fax]; 905-111-1234 [Pager]; 905-222-1234 [AssistantPhone]"
            << "john.doe@ibm.com [Work]"
            << "Silicon Alley 5,|12345|New York|New York|United States of America [Home]; "
               "Street4\nBuilding 6\nFloor 8|12345|New York||USA [Work]"
            << "2012-06-06 00:00:00" << "THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS \"AS IS\"";
        QTest::newRow("Gmail, custom labels")
            << "gmail-single.vcf" << 0 << "|Dartmouth|Greg|" << "TheCompany||TheJobTitle|Gman"
            << "555 555 1111 [Mobile]; 555 555 2222 [GRAND_CENTRAL]" << "gdartmouth@hotmail.com [Other]"
            << "123 Home St\nHome City, HM 12345|||| [Home]; 321 Custom St|98765|Custom City|TX|USA [CustomAdrType]"
            << "1960-09-10 00:00:00" << "This is GMail's note field.\nIt should be added as a NOTE type.\nACustomField";
        QTest::newRow("Outlook 2007, 2.1 quoted-printable")
            << "outlook-2007.vcf" << 0 << "Mr.|Angstadt|Michael|" << "TheCompany|TheDepartment|TheJobTitle|Mike"
            << "(111) 555-1111 [Work]; (111) 555-2222 [Home]; (111) 555-4444 [Mobile]; (111) 555-3333 [Work Fax]"
            << "mike.angstadt@gmail.com [Other]" << "TheOffice\n222 Broadway|99999|New York|NY|USA [Work]"
            << "1922-03-10 00:00:00"
            << "This is the NOTE field\t\r\nI assume it encodes this text inside a NOTE vCard type.\r\nBut I'm not sure";
        // The contact at index 4 of its file, whose non-ASCII names arrive as quoted-printable
        // UTF-8.
        QTest::newRow("Android, 2.1 UTF-8 quoted-printable")
            << "John_Doe_ANDROID.vcf" << 4 << "|Ñ Ñ|Ñ Ñ Ñ|" << "ÑÑÑÑÑÑÑÑÑÑÑÑ|||"
            << "123456 [Mobile]; 123456 [Work]; 123456 [Work Fax]"
            << "bob@company.com [Work]; ÑÑÑÑÑÑÑÑÑÑÑÑÑÑ [Other]" << "" << "" << "";
        // A birthday given without a year reads with the year 0000.
        QTest::newRow("vCard 4, year-less birthday")
            << "rfc6350-example.vcf" << 0 << "|Perreault|Simon|" << "Viagenie|||"
            << "+1-418-656-9254;ext=102 [Work]; +1-418-262-6501 [Mobile]" << "simon.perreault@viagenie.ca [Work]"
            << "Suite D2-630\n2875 Laurier|G1V 2M2|Quebec|QC|Canada [Work]" << "0000-02-03 00:00:00" << "";
        // A card with only a formatted name: the name fills the first-name field, and the last and
        // middle names stay empty.
        QTest::newRow("vCard 3 example, formatted name only")
            << "rfc2426-example.vcf" << 0 << "||Frank Dawson|" << "Lotus Development Corporation|||"
            << "+1-919-676-9515 [Work]; +1-919-676-9564 [Work Fax]"
            << "Frank_Dawson@Lotus.com [Other]; fdawson@earthlink.net [Other]"
            << "6544 Battleford Drive|27613-3502|Raleigh|NC|U.S.A. [Work]" << "" << "";
        QTest::newRow("Thunderbird, escapes")
            << "thunderbird-MoreFunctionsForAddressBook-extension.vcf" << 0 << "|Doe|John|" << "TheOrganization|TheDepartment|TheTitle|Johnny"
            << "555-555-1111 [Work]; 555-555-2222 [Home]; 555-555-5555 [Mobile]; 555-555-3333 [Other]; 555-555-4444 [Pager]"
            << "doe.john@hotmail.com [Other]; additional-email@company.com [Other]; additional-email1@company.com [Other]; "
               "additional-email2@company.com [Other]; additional-email3@company.com [Other]"
            << "222 Broadway\nSuite 100|98765|New York|NY|USA [Work]; 123 Main St\nApt 10|12345|Austin|TX|USA [Home]"
            << "1970-09-21 00:00:00"
            << "This is the notes field.\nSecond Line\n\nFourth Line\nYou can put anything in the \"note\" field; even";
    }

    void realExportValues()
    {
        if (!QFileInfo::exists(kExports))
            QSKIP("the real vCard exports are not here");
        QFETCH(QString, file);
        QFETCH(int, index);
        // value() gives a null contact when the index is past the end, and IsNull catches that
        // before any field is read.
        const AddressBookContact c = AddressBook(kExports + QLatin1Char('/') + file).Contacts().value(index);
        QVERIFY(!c.IsNull());
        QFETCH(QString, name);
        QCOMPARE(QStringList({c.Value(QStringLiteral("Title")).toString(), c.LastName().Text(), c.FirstName().Text(),
                              c.Value(QStringLiteral("Middle")).toString()})
                     .join(QLatin1Char('|')),
                 name);
        QFETCH(QString, company);
        QCOMPARE(QStringList({c.CompanyName().Text(), c.Value(QStringLiteral("ABDepartment")).toString(),
                              c.Value(QStringLiteral("JobTitle")).toString(), c.Value(QStringLiteral("Nickname")).toString()})
                     .join(QLatin1Char('|')),
                 company);
        QFETCH(QString, phones);
        QCOMPARE(entries(c.PhoneNumbers()), phones);
        QFETCH(QString, emails);
        QCOMPARE(entries(c.EmailAddresses()), emails);
        QFETCH(QString, addresses);
        QCOMPARE(entries(c.Addresses()), addresses);
        QFETCH(QString, birthday);
        QCOMPARE(c.Birthday().Text(), birthday);
        QFETCH(QString, note);
        // Long notes are checked by their start only; an empty expectation demands an empty note.
        if (note.isEmpty())
            QCOMPARE(c.Note().Text(), QString());
        else
            QVERIFY2(c.Note().Text().startsWith(note), qPrintable(c.Note().Text()));
    }

    void messengersHomepageAndDates()
    {
        if (!QFileInfo::exists(kExports))
            QSKIP("the real vCard exports are not here");
        const AddressBookContact gmail = AddressBook(kExports + QStringLiteral("/gmail-single2.vcf")).Contacts().value(0);
        QCOMPARE(entries(gmail.ICQNumbers()), QStringLiteral("IM8 [Other]"));
        QCOMPARE(entries(gmail.JabberScreenNames()), QStringLiteral("IM9 [Other]"));
        QCOMPARE(entries(gmail.AIMScreenNames()), QStringLiteral("IM3 [Other]"));
        QCOMPARE(entries(gmail.MSNScreenNames()), QStringLiteral("IM7 [Other]"));
        QCOMPARE(gmail.Homepage().Text(), QStringLiteral("http://www.example1.com")); // "http\:" unescaped
        const AddressBookContact full = AddressBook(kExports + QStringLiteral("/fullcontact.vcf")).Contacts().value(0);
        QCOMPARE(entries(full.JabberScreenNames()), QStringLiteral("gtalk [Other]; jabber [Other]")); // IMPP xmpp:
        QCOMPARE(entries(full.AIMScreenNames()), QStringLiteral("aim [Other]"));
        QVERIFY(entries(full.EmailAddresses()).contains(QStringLiteral("school@example.com [school]")));
        const AddressBookContact evolution = AddressBook(kExports + QStringLiteral("/John_Doe_EVOLUTION.vcf")).Contacts().value(0);
        QCOMPARE(evolution.UniqueID(), QStringLiteral("477343c8e6bf375a9bac1f96a5000837"));
        // The card's modification time is stored in UTC and read in local time. The expected text
        // is converted the same way, so the check holds in any time zone.
        QCOMPARE(evolution.Value(QStringLiteral("Modification")).toString(),
                 QDateTime(QDate(2012, 3, 5), QTime(13, 32, 54), QTimeZone::utc()).toLocalTime().toString(
                     QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        QCOMPARE(entries(evolution.AIMScreenNames()), QStringLiteral("johnny5@aol.com [Home]"));
        // A property the card lacks reads as an empty string when the book knows its name, and as
        // an invalid QVariant when it does not.
        QCOMPARE(evolution.Value(QStringLiteral("Creation")).toString(), QString());
        QVERIFY(!evolution.Value(QStringLiteral("NoSuchProperty")).isValid());
    }

    // Each accepted date form gives a date at 00:00:00, dropping any time of day. A missing year
    // reads as 0000, and impossible or textual dates give an empty text.
    void birthdays_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("birthday");
        QTest::newRow("extended") << QByteArray("BDAY:1980-03-22") << "1980-03-22 00:00:00";
        QTest::newRow("basic") << QByteArray("BDAY:19800322") << "1980-03-22 00:00:00";
        QTest::newRow("with time") << QByteArray("BDAY:1953-10-15T23:10:00Z") << "1953-10-15 00:00:00";
        QTest::newRow("no year") << QByteArray("BDAY:--0322") << "0000-03-22 00:00:00";
        QTest::newRow("no year, dashes") << QByteArray("BDAY:--03-22") << "0000-03-22 00:00:00";
        // 29 February is kept for a date without a year, while 30 February is refused below.
        QTest::newRow("no year, 29 February") << QByteArray("BDAY:--0229") << "0000-02-29 00:00:00";
        // With the year-omitting parameter, the value's year reads as 0000.
        QTest::newRow("Apple omits the year") << QByteArray("BDAY;X-APPLE-OMIT-YEAR=1604:1604-11-02") << "0000-11-02 00:00:00";
        QTest::newRow("month 13") << QByteArray("BDAY:1980-13-02") << "";
        QTest::newRow("30 February") << QByteArray("BDAY:1980-02-30") << "";
        QTest::newRow("text") << QByteArray("BDAY;VALUE=text:circa 1800") << "";
        QTest::newRow("empty") << QByteArray("BDAY:") << "";
    }

    void birthdays()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, birthday);
        QTemporaryDir dir;
        // One card per row, with the row's BDAY line after the name.
        writeFile(dir.filePath(QStringLiteral("a.vcf")), card("a", "N:A;B;;;\r\n" + line + "\r\n"));
        const AddressBookContact c = AddressBook(dir.path()).Contacts().value(0);
        QCOMPARE(c.Birthday().Text(), birthday);
        QCOMPARE(c.LastName().Text(), QStringLiteral("A")); // a bad date costs nothing else
    }

    void encodingsAndFolding()
    {
        QTemporaryDir dir;
        // Latin-1 quoted-printable with a soft break, and a bare 2.1 type list
        writeFile(dir.filePath(QStringLiteral("latin.vcf")),
                  "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J=\r\n"
                  "=FCrgen;;;\r\nTEL;WORK;FAX:1\r\nNOTE;QUOTED-PRINTABLE:a=0D=0Ab\r\nEND:VCARD\r\n");
        // UTF-8 with a byte-order mark, LF line ends and folding inside a character
        writeFile(dir.filePath(QStringLiteral("bom.vcf")),
                  "\xEF\xBB\xBF" "BEGIN:VCARD\nVERSION:3.0\nN:Wei\xC3\n \x9F;Ren\xC3\xA9;;;\nEND:VCARD\n");
        // old Macintosh line ends
        writeFile(dir.filePath(QStringLiteral("cr.vcf")), "BEGIN:VCARD\rVERSION:3.0\rN:Old;Mac;;;\rNOTE:a\\nb\rEND:VCARD\r");
        // UTF-16 as some Windows programs write it
        const QString wideText = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:\u00D8ster;\u00C5se;;;\r\nEND:VCARD\r\n");
        // Builds UTF-16 little-endian by hand: the FF FE mark, then each character's low byte
        // before its high byte.
        QByteArray wide("\xFF\xFE", 2);
        for (QChar ch : wideText)
            wide.append(char(ch.unicode() & 0xFF)).append(char(ch.unicode() >> 8));
        writeFile(dir.filePath(QStringLiteral("wide.vcf")), wide);
        // Contacts come out in the order of the file names here: bom.vcf, cr.vcf, latin.vcf, then
        // wide.vcf.
        const AddressBook book(dir.path());
        QCOMPARE(book.Problems(), QStringList());
        const QList<AddressBookContact> all = book.Contacts();
        QCOMPARE(all.size(), 4);
        // The fold falls between the two bytes of one UTF-8 character; the expected name shows
        // that the fold is removed before the bytes are decoded.
        QCOMPARE(all.at(0).LastName().Text(), QStringLiteral("Weiß"));
        QCOMPARE(all.at(0).FirstName().Text(), QStringLiteral("René"));
        QVERIFY(all.at(0).VCard().startsWith("BEGIN:VCARD\n")); // without the byte-order mark
        QCOMPARE(all.at(1).LastName().Text(), QStringLiteral("Old"));
        QCOMPARE(all.at(1).Note().Text(), QStringLiteral("a\nb"));
        QCOMPARE(all.at(2).LastName().Text(), QStringLiteral("Müller"));
        QCOMPARE(all.at(2).FirstName().Text(), QStringLiteral("Jürgen"));
        // The bare 2.1 type list WORK;FAX maps to the label Work Fax.
        QCOMPARE(entries(all.at(2).PhoneNumbers()), QStringLiteral("1 [Work Fax]"));
        // Quoted-printable =0D=0A decodes to a real CR LF kept in the note, while the escaped \n
        // of the 3.0 card became a lone line feed.
        QCOMPARE(all.at(2).Note().Text(), QStringLiteral("a\r\nb"));
        QCOMPARE(all.at(3).LastName().Text(), QStringLiteral("Øster"));
        // The card text is given back in UTF-8, not in the file's UTF-16.
        QVERIFY(all.at(3).VCard().contains("N:\xC3\x98ster"));
    }

    void quotedPrintableSoftBreaks_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QString>("note");
        // the soft break wins over unfolding: the blank after it is text
        QTest::newRow("blank after a soft break") << QByteArray("NOTE;ENCODING=QUOTED-PRINTABLE:Hello=\r\n World")
                                                  << "Hello World";
        QTest::newRow("tab after a soft break") << QByteArray("NOTE;QUOTED-PRINTABLE:Hello=\r\n\tWorld") << "Hello\tWorld";
        QTest::newRow("soft break") << QByteArray("NOTE;QUOTED-PRINTABLE:Hello=\r\nWorld") << "HelloWorld";
        QTest::newRow("fold without a soft break") << QByteArray("NOTE;QUOTED-PRINTABLE:Hello\r\n World") << "HelloWorld";
        // Traced: unfolding "He", CR LF, blank, "llo=" gives "Hello=". The soft break then joins "
        // W=C3=B6rld" and keeps its blank. =C3=B6 decodes as UTF-8, giving "Hello Wörld".
        QTest::newRow("fold, then a soft break") << QByteArray("NOTE;QUOTED-PRINTABLE:He\r\n llo=\r\n W=C3=B6rld")
                                                 << "Hello Wörld";
        // A fold inside the parameters still lets the encoding be found, so the later soft break
        // keeps its blank.
        QTest::newRow("name folded before the colon")
            << QByteArray("NOTE;ENCODING=\r\n QUOTED-PRINTABLE:Hello=\r\n World") << "Hello World";
        // Without quoted-printable the '=' is text, and CR LF plus a blank is an ordinary fold
        // that drops both.
        QTest::newRow("no quoted-printable: a fold") << QByteArray("NOTE:Hello=\r\n World") << "Hello=World";
    }

    void quotedPrintableSoftBreaks()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QString, note);
        QTemporaryDir dir;
        // TEL:1 after the note checks that no soft break swallows the next property; a TEL without
        // a type reads with the label Other.
        writeFile(dir.filePath(QStringLiteral("a.vcf")),
                  "BEGIN:VCARD\r\nVERSION:2.1\r\nN:A;B;;;\r\n" + lines + "\r\nTEL:1\r\nEND:VCARD\r\n");
        const AddressBookContact c = AddressBook(dir.path()).Contacts().value(0);
        QCOMPARE(c.Note().Text(), note);
        QCOMPARE(entries(c.PhoneNumbers()), QStringLiteral("1 [Other]"));
    }

    void vCardTellsItsCharacterSet_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QByteArray>("charset");
        QTest::addColumn<QByteArray>("sent"); // the lines as the vCard carries them
        QTest::addColumn<QString>("note");    // as the pages show it
        QTest::addColumn<QString>("read");    // what the text shows, read by its label
        QTest::newRow("ascii") << QByteArray("NOTE:plain\r\n") << QByteArray("UTF-8") << QByteArray() << "plain" << "plain";
        QTest::newRow("utf-8") << QByteArray("NOTE:Ren\xC3\xA9\r\n") << QByteArray("UTF-8") << QByteArray() << "René" << "René";
        // Bytes that are no valid UTF-8 and carry no charset are read as windows-1252, and the
        // card text is labelled that way.
        QTest::newRow("latin-1 without a charset")
            << QByteArray("N:Fran\xE7ois;Ren\xE9;;;\r\nNOTE:Fran\xE7ois\r\n") << QByteArray("windows-1252") << QByteArray()
            << "François" << "René";
        // A named charset is honoured, and its label is given back in upper case, as the latin-2
        // row's lower-case name shows.
        QTest::newRow("named latin-1") << QByteArray("NOTE;CHARSET=ISO-8859-1:\xE7" "a\r\n") << QByteArray("ISO-8859-1")
                                       << QByteArray() << "ça" << "ça";
        QTest::newRow("named latin-2") << QByteArray("NOTE;CHARSET=iso-8859-2:\xB3\xF3" "d\xBC\r\n")
                                       << QByteArray("ISO-8859-2") << QByteArray() << "łódź" << "łódź";
        // the 8-bit bytes are written as =XX: what travels is ASCII
        QTest::newRow("quoted-printable latin-1")
            << QByteArray("NOTE;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:=E7a\r\n") << QByteArray("UTF-8") << QByteArray()
            << "ça" << "=E7a";
        // one value UTF-8, another Windows-1252: no label fits, so it travels in UTF-8
        QTest::newRow("mixed") << QByteArray("N:Ren\xC3\xA9;;;;\r\nNOTE:\xE7" "a \x80\r\n") << QByteArray("UTF-8")
                               << QByteArray("N:Ren\xC3\xA9;;;;\r\nNOTE:\xC3\xA7" "a \xE2\x82\xAC\r\n") << "ça €" << "ça €";
        // A UTF-8 parameter value beside a windows-1252 note also puts the whole card into UTF-8.
        QTest::newRow("mixed with an 8-bit parameter")
            << QByteArray("NOTE;X-A=\xC3\xA9:\xE7" "a\r\n") << QByteArray("UTF-8") << QByteArray("NOTE;X-A=\xC3\xA9:\xC3\xA7" "a\r\n")
            << "ça" << "ça";
    }

    // VCard(&told) returns the card's bytes and fills told with the character set they are in. The
    // bytes match the file's unless sent gives the re-encoded form.
    void vCardTellsItsCharacterSet()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QByteArray, charset);
        QFETCH(QByteArray, sent);
        QFETCH(QString, note);
        QFETCH(QString, read);
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("c.vcf")), card("c", lines));
        const AddressBookContact c = AddressBook(dir.path()).Contacts().value(0);
        QCOMPARE(c.Note().Text(), note);
        QByteArray told;
        const QByteArray text = c.VCard(&told);
        QCOMPARE(told, charset);
        QCOMPARE(text, card("c", sent.isNull() ? lines : sent));
        // read by its label, the text says what the pages say
        QStringDecoder decode(told.constData());
        const QString shown = decode.decode(text);
        // A decoder made from the label must take the whole text without error.
        QVERIFY(!decode.hasError());
        QVERIFY2(shown.contains(read), qPrintable(shown));
    }

    void groupsFromCardsAndCategories()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("people/anna.vcf")),
                  card("11111111-aaaa", "N:Berg;Anna;;;\r\nCATEGORIES:Friends,Customers\r\n"));
        writeFile(dir.filePath(QStringLiteral("people/bo.vcf")), card("22222222-bbbb", "N:Lund;Bo;;;\r\nCATEGORIES:Friends\r\n"));
        writeFile(dir.filePath(QStringLiteral("people/cy.vcf")), card("33333333-cccc", "N:Moe;Cy;;;\r\n"));
        // A version 4 group card lists members by urn:uuid. The first member matches 11111111-aaaa
        // despite its upper-case letters, and a member with no card is passed over.
        writeFile(dir.filePath(QStringLiteral("groups/family.vcf")),
                  "BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:group\r\nFN:Family\r\nMEMBER:urn:uuid:11111111-AAAA\r\n"
                  "MEMBER:urn:uuid:33333333-cccc\r\nMEMBER:urn:uuid:99999999-gone\r\nUID:urn:uuid:group-1\r\nEND:VCARD\r\n");
        // The same kind of group, made with X-ADDRESSBOOKSERVER properties.
        writeFile(dir.filePath(QStringLiteral("groups/team.vcf")),
                  card("group-2", "X-ADDRESSBOOKSERVER-KIND:group\r\nFN:Team\r\n"
                                  "X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:22222222-bbbb\r\n"));
        const AddressBook book(dir.path());
        QCOMPARE(book.Contacts().size(), 3); // group cards are no contacts
        QStringList seen;
        for (const AddressBookGroup &g : book.Groups()) {
            QStringList members;
            for (const AddressBookContact &c : g.Contacts())
                members << c.FirstName().Text();
            seen << g.UniqueID() + QLatin1Char('=') + g.Name() + QLatin1Char(':') + members.join(QLatin1Char(','));
        }
        // Group cards come first, in file order, each keeping its UID as given, urn:uuid prefix
        // included. Categories follow, each as "category:" plus its name, in the order they are
        // first used.
        QCOMPARE(seen, QStringList({QStringLiteral("urn:uuid:group-1=Family:Anna,Cy"), QStringLiteral("group-2=Team:Bo"),
                                    QStringLiteral("category:Friends=Friends:Anna,Bo"),
                                    QStringLiteral("category:Customers=Customers:Anna")}));
    }

    void uniqueIdsAreStable()
    {
        QTemporaryDir dir;
        // Cards given an empty uid get "file:", the file name and a running number counted over
        // the cards that needed one, so the 1st, 3rd and 4th cards become #1, #2 and #3. The first
        // "same" keeps its UID. Its repeat in the same file is numbered, and its repeat in another
        // file gets "#" plus that file's path relative to the folder.
        writeFile(dir.filePath(QStringLiteral("many.vcf")),
                  card("", "N:One;;;;\r\n") + card("same", "N:Two;;;;\r\n") + card("", "N:Three;;;;\r\n")
                      + card("same", "N:Four;;;;\r\n"));
        writeFile(dir.filePath(QStringLiteral("sub/other.vcf")), card("same", "N:Five;;;;\r\n"));
        QStringList first;
        for (const AddressBookContact &c : AddressBook(dir.path()).Contacts())
            first << c.UniqueID();
        QCOMPARE(first, QStringList({QStringLiteral("file:many.vcf#1"), QStringLiteral("same"), QStringLiteral("file:many.vcf#2"),
                                     QStringLiteral("file:many.vcf#3"), QStringLiteral("same#sub/other.vcf")}));
        QStringList second;
        for (const AddressBookContact &c : AddressBook(dir.path()).Contacts())
            second << c.UniqueID();
        // A second book over the same files gives the same ids.
        QCOMPARE(second, first);
        // each names its own card
        QCOMPARE(byUid(AddressBook(dir.path()), QStringLiteral("file:many.vcf#3")).LastName().Text(), QStringLiteral("Four"));
        QCOMPARE(byUid(AddressBook(dir.path()), QStringLiteral("same#sub/other.vcf")).LastName().Text(), QStringLiteral("Five"));
    }

    void liveReads()
    {
        QTemporaryDir dir;
        const QString annaFile = dir.filePath(QStringLiteral("anna.vcf"));
        const QByteArray anna = card("anna", "N:Berg;Anna;;;\r\nNOTE:before\r\n");
        writeFile(annaFile, anna);
        writeFile(dir.filePath(QStringLiteral("bo.vcf")), card("bo", "N:Lund;Bo;;;\r\n"));
        const AddressBook book(dir.path());
        const AddressBookContact c = byUid(book, QStringLiteral("anna"));
        QCOMPARE(c.Note().Text(), QStringLiteral("before"));
        QCOMPARE(c.VCard(), anna); // byte for byte

        const QByteArray edited = card("anna", "N:Berg;Anna;;;\r\nNOTE:after the edit\r\n");
        writeFile(annaFile, edited);
        // The same contact object follows a rewrite of its file without asking the book again.
        QCOMPARE(c.Note().Text(), QStringLiteral("after the edit"));
        QCOMPARE(c.VCard(), edited);

        // moved to another file (a sync tool renaming it) it still reads
        QVERIFY(QFile::rename(annaFile, dir.filePath(QStringLiteral("renamed.vcf"))));
        QCOMPARE(c.Note().Text(), QStringLiteral("after the edit"));

        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("renamed.vcf"))));
        // Once the file is gone, reading the card's values throws KeyNotFoundException.
        QVERIFY_THROWS_EXCEPTION(KeyNotFoundException, c.Value(QStringLiteral("Nickname")));
        QVERIFY_THROWS_EXCEPTION(KeyNotFoundException, c.VCard());
        QCOMPARE(c.UniqueID(), QStringLiteral("anna")); // the id itself needs no read
        // The book's contact list follows the folder too: one card left, then two once a new file
        // appears.
        QCOMPARE(book.Contacts().size(), 1);

        writeFile(dir.filePath(QStringLiteral("cy.vcf")), card("cy", "N:Moe;Cy;;;\r\n"));
        QCOMPARE(book.Contacts().size(), 2);
    }

    void readScopeReadsOneState()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("anna.vcf"));
        writeFile(file, card("anna", "N:Berg;Anna;;;\r\nNOTE:one\r\n"));
        const AddressBook book(dir.path());
        const AddressBookContact c = book.Contacts().value(0);
        {
            // Inside the scope the file's later change is not seen; after the scope ends, the next
            // read shows the new note.
            const AddressBook::ReadScope scope(book);
            QCOMPARE(c.Note().Text(), QStringLiteral("one"));
            writeFile(file, card("anna", "N:Berg;Anna;;;\r\nNOTE:two\r\n"));
            QCOMPARE(c.Note().Text(), QStringLiteral("one"));
        }
        QCOMPARE(c.Note().Text(), QStringLiteral("two"));
    }

    void unreadableCardsAreSkipped()
    {
        QTemporaryDir dir;
        // a-broken holds good-1, a card cut off before its END, good-2, and a card cut off at the
        // end of the file. Each cut card is one problem, and good-2 is still read.
        writeFile(dir.filePath(QStringLiteral("a-broken.vcf")),
                  card("good-1", "N:Good;One;;;\r\n") + "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Cut;Off;;;\r\n"
                      + card("good-2", "N:Good;Two;;;\r\n") + "BEGIN:VCARD\r\nN:Truncated;At;;;\r\nTEL:1");
        // A file with no BEGIN is one problem; an empty file is none.
        writeFile(dir.filePath(QStringLiteral("b-notes.vcf")), "just some text, no card\n");
        writeFile(dir.filePath(QStringLiteral("c-empty.vcf")), "");
        // Lines without a colon, a property with neither name nor value, and an unclosed quote do
        // not keep the card from being read; it comes out with an empty first name.
        writeFile(dir.filePath(QStringLiteral("d-garbage.vcf")),
                  card("odd", "this line has no colon\r\n;;;:\r\nN:Odd;;;;\r\nTEL;TYPE=\"unclosed:555\r\n"));
        const AddressBook book(dir.path());
        QCOMPARE(book.Problems(),
                 QStringList({QStringLiteral("a-broken.vcf: no END:VCARD"), QStringLiteral("a-broken.vcf: no END:VCARD"),
                              QStringLiteral("b-notes.vcf: the file holds no vCard")}));
        QStringList names;
        for (const AddressBookContact &c : book.Contacts())
            names << c.LastName().Text() + QLatin1Char(' ') + c.FirstName().Text();
        QCOMPARE(names, QStringList({QStringLiteral("Good One"), QStringLiteral("Good Two"), QStringLiteral("Odd ")}));
    }

    void cardWithVeryManyCategories()
    {
        QTemporaryDir dir;
        QByteArray categories = "CATEGORIES:";
        for (int i = 1; i <= 100000; ++i)
            categories += "Group " + QByteArray::number(i) + ',';
        categories += "Group 1, With\\, comma ,Group 99999\r\n";
        writeFile(dir.filePath(QStringLiteral("many.vcf")), card("many", "N:Many;Groups;;;\r\n" + categories));
        writeFile(dir.filePath(QStringLiteral("z-few.vcf")),
                  card("few", "N:Few;Groups;;;\r\nCATEGORIES:Group 1001,Group 1, With\\, comma \r\n"));
        const AddressBook book(dir.path());
        // Traced: the first card names Group 1 to Group 100000 plus "With, comma", 100001 distinct
        // values; the first 1000 are kept and 99001 left out, as the notice says. The second card
        // adds Group 1001 and "With, comma", giving 1002 groups. Group 1 holds both cards, while
        // Group 1001 and "With, comma" hold only the second, since the first card's uses of them
        // lie past its thousand.
        const QList<AddressBookGroup> groups = book.Groups();
        // each value once, in the order of first use, and no more than a
        // thousand from one card
        QCOMPARE(groups.size(), 1002);
        QCOMPARE(groups.first().Name(), QStringLiteral("Group 1"));
        QCOMPARE(groups.first().Contacts().size(), 2);
        QCOMPARE(groups.at(999).Name(), QStringLiteral("Group 1000"));
        QCOMPARE(groups.at(1000).Name(), QStringLiteral("Group 1001"));
        QCOMPARE(groups.at(1000).Contacts().size(), 1);
        // The escaped comma is unescaped and the surrounding blanks trimmed, in the name and in
        // the id alike.
        QCOMPARE(groups.last().Name(), QStringLiteral("With, comma"));
        QCOMPARE(groups.last().UniqueID(), QStringLiteral("category:With, comma"));
        QCOMPARE(book.Notices(), QStringList(QStringLiteral(
                                     "Left out 99001 categories beyond the first 1000 of the card 'Many, Groups' in many.vcf")));
        // Leaving out categories is a notice, not a problem.
        QCOMPARE(book.Problems(), QStringList());
    }

    void largeFileReadInPiecesAsWhole()
    {
        // A file of many cards is parsed in pieces side by side: the cards
        // must come out as from the whole file, however many threads read.
        QByteArray all;
        QStringList expected;
        QStringList expectedProblems;
        // Builds at least 3 MiB of cards. At every index divisible by 89, 0 included, the note
        // ends in a soft break that swallows END:VCARD. At every index divisible by 97, the card
        // carries a nested card in an AGENT property.
        for (int i = 0; all.size() < 3 * 1024 * 1024; ++i) {
            const QByteArray n = QByteArray::number(i);
            if (i % 89 == 0) {
                // a soft break that swallows the END:VCARD line: the card is lost
                all += "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Lost " + n + ";;;;\r\nNOTE;QUOTED-PRINTABLE:cut=\r\nEND:VCARD\r\n";
                expectedProblems << QStringLiteral("all.vcf: no END:VCARD");
                continue;
            }
            QByteArray body = "N:Name " + n + ";;;;\r\nNOTE:note " + n + "\r\n";
            if (i % 97 == 0) // a card inside a card
                body += "AGENT:\r\nBEGIN:VCARD\r\nN:Agent;;;;\r\nEND:VCARD\r\n";
            all += card("uid-" + n, body);
            // A lost card adds only a problem; every other card adds its name and the first line
            // of its note to the expected list.
            expected << QStringLiteral("Name %1|note %1").arg(i);
        }
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("all.vcf")), all);
        // Sets the thread count back to 0 on any exit, whatever the loop left set.
        const auto anyThreads = qScopeGuard([] { SideBySide::SetThreads(0); });
        // One thread and eight threads must give the same cards and the same problems, in the same
        // order, however the file is split.
        for (int threads : {1, 8}) {
            SideBySide::SetThreads(threads);
            const AddressBook book(dir.path());
            QStringList seen;
            for (const AddressBookContact &c : book.Contacts())
                seen << c.LastName().Text() + QLatin1Char('|') + c.Note().Text().section(QLatin1Char('\n'), 0, 0);
            QCOMPARE(seen, expected);
            QCOMPARE(book.Problems(), expectedProblems);
        }
    }

    void largeFileIsParsedOncePerChange()
    {
        // Pages on many threads read a large file while it is replaced, again
        // and again: each new file is parsed once, on the side, however the
        // looks fall around the moment its reading is put in.
        const auto bookFile = [](const QByteArray &firstName) {
            // 4000 cards, in which card 7's first name is the only part that differs between
            // versions.
            QByteArray text;
            for (int i = 0; i < 4000; ++i)
                text += card("p" + QByteArray::number(i),
                             "N:Name" + QByteArray::number(i) + ";" + (i == 7 ? firstName : "Pat") + ";;;\r\n");
            return text;
        };
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("all.vcf"));
        writeFile(file, bookFile("Pat"));
        QTest::qWait(2100); // settled: the first reading answers until the file changes
        AddressBook book(dir.path());
        const AddressBookContact c = byUid(book, QStringLiteral("p7"));
        QCOMPARE(c.FirstName().Text(), QStringLiteral("Pat"));
        // (the book reads on the side, maybe past this test's end)
        const auto parses = std::make_shared<std::atomic<int>>(0);
        // Counts parses of this one file only; other paths do not count.
        book.SetParsedHook([parses, file](const QString &parsed) {
            if (parsed == file)
                ++*parses;
        });

        constexpr int kPages = 12;
        for (int change = 1; change <= 3; ++change) {
            const QByteArray name = "Quinn" + QByteArray::number(change);
            // Written to a side file and renamed over the old one, so the file is replaced in one
            // step.
            writeFile(file + QStringLiteral(".new"), bookFile(name));
            QCOMPARE(::rename(QFile::encodeName(file + QStringLiteral(".new")).constData(), QFile::encodeName(file).constData()), 0);
            std::atomic<int> sawIt = 0;
            std::vector<std::thread> pages;
            // Twelve threads read the same contact. Each counts once when it first sees this
            // change's name, then keeps reading.
            for (int t = 0; t < kPages; ++t)
                pages.emplace_back([&] {
                    QDeadlineTimer limit(30000);
                    bool seen = false;
                    // on until every page has seen the change, and a while after
                    for (int after = 0; after < 2000 && !limit.hasExpired();) {
                        if (!seen && c.FirstName().Text() == QLatin1String(name)) {
                            seen = true;
                            ++sawIt;
                        } else if (seen) {
                            c.FirstName();
                        }
                        if (sawIt == kPages)
                            ++after;
                    }
                });
            for (std::thread &page : pages)
                page.join();
            // Every thread saw the new name within its 30 second limit.
            QCOMPARE(sawIt.load(), kPages);
            // every reading on the side that a look started is done once work
            // given after them is
            std::atomic<bool> drained = false;
            SideBySide::Later([&drained] { drained = true; });
            QTRY_VERIFY_WITH_TIMEOUT(drained, 30000);
            // Exactly one parse per change so far, however many threads looked: three changes,
            // three parses.
            QCOMPARE(parses->load(), change);
        }
    }

    void unreadableFolderIsNamed()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("a.vcf")), card("a", "N:A;B;;;\r\n"));
        writeFile(dir.filePath(QStringLiteral("private/b.vcf")), card("b", "N:B;C;;;\r\n"));
        writeFile(dir.filePath(QStringLiteral("shared/c.vcf")), card("c", "N:C;D;;;\r\n"));
        // Leaves the folder writable by its owner but neither readable nor searchable.
        QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("private")), QFile::WriteOwner));
        // Gives the permissions back on any exit, so the temporary folder can be removed.
        const auto restore = qScopeGuard([&] {
            QFile::setPermissions(dir.filePath(QStringLiteral("private")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        // the superuser reads every folder: look as somebody else
        const UnprivilegedScope somebodyElse(dir.path());
        if (!somebodyElse.ok())
            QSKIP("cannot give up the superuser's rights here");
        const AddressBook book(dir.path());
        // The two readable cards are read; the unreadable folder becomes a notice naming its
        // relative path, not a problem.
        QCOMPARE(book.Contacts().size(), 2);
        QCOMPARE(book.Notices(), QStringList(QStringLiteral("Skipped a folder that cannot be read: private")));
        QCOMPARE(book.Problems(), QStringList());
    }

    void fileRewrittenAtOnceIsReadAgain()
    {
        // A write right after a read keeps the size and, file times being
        // coarse, often the times: only the content tells.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("anna.vcf"));
        // Both versions are the same length, with notes "one" and "two" of three letters each, so
        // the size cannot tell them apart.
        const QList<QByteArray> versions = {card("anna", "N:Berg;Anna;;;\r\nNOTE:one\r\n"),
                                            card("anna", "N:Berg;Anna;;;\r\nNOTE:two\r\n")};
        writeFile(file, versions.first());
        const AddressBook book(dir.path());
        const AddressBookContact c = book.Contacts().value(0);
        // Forty rewrites in a row, each read at once: even rounds give "one" and odd rounds give
        // "two".
        for (int n = 0; n < 40; ++n) {
            writeFile(file, versions.at(n % 2));
            QCOMPARE(c.Note().Text(), n % 2 ? QStringLiteral("two") : QStringLiteral("one"));
            QCOMPARE(c.VCard(), versions.at(n % 2));
        }
    }

    void cardTextIsTheCardsWhenCardsMoveInTheFile()
    {
        // Inside a read scope the file is looked at once; when its cards
        // change places meanwhile, the text at the old place is another card.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("both.vcf"));
        const QByteArray anna = card("anna", "N:Berg;Anna;;;\r\n");
        const QByteArray bodo = card("bodo", "N:Lund;Bodo;;;\r\n");
        writeFile(file, anna + bodo);
        const AddressBook book(dir.path());
        const AddressBookContact c = byUid(book, QStringLiteral("anna"));
        const AddressBook::ReadScope scope(book);
        QCOMPARE(c.VCard(), anna);
        writeFile(file, bodo + anna);
        QCOMPARE(c.VCard(), anna);
    }

    void cardChangesWhileItIsRead()
    {
        // Another program rewrites the file in place, again and again, while
        // the book reads it: every read gives the card as one of the writes
        // made it, or none while the file is empty; at the end, the last one.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("both.vcf"));
        const QByteArray annaOne = card("anna", "N:Berg;Anna;;;\r\nNOTE:one\r\n");
        const QByteArray annaTwo = card("anna", "N:Berg;Anna;;;\r\nNOTE:the second version\r\n");
        // The two versions swap the cards' order and lengthen anna's note, so the place of anna's
        // bytes in one version holds other bytes in the other.
        const QList<QByteArray> versions = {annaOne + card("bodo", "N:Lund;Bodo;;;\r\n"),
                                            card("bodo", "N:Lund;Bodo;;;\r\nNOTE:moved up\r\n") + annaTwo};
        writeFile(file, versions.first());
        const AddressBook book(dir.path());
        const AddressBookContact c = byUid(book, QStringLiteral("anna"));

        std::atomic<bool> stop = false;
        // Rewrites the file in place as fast as it can, alternating versions, until told to stop;
        // its last write is the second version, which the final checks expect.
        std::thread writer([&] {
            for (int n = 0; !stop; ++n) {
                QFile out(file);
                if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    out.write(versions.at(n % 2));
            }
            QFile out(file);
            if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                out.write(versions.last());
        });
        QElapsedTimer timer;
        timer.start();
        bool wrong = false;
        // Reads for one second, or until a wrong answer. An answer is wrong when the text is
        // neither version of anna's card, or the note is neither of its notes.
        while (timer.elapsed() < 1000 && !wrong) {
            try {
                const QByteArray text = c.VCard(); // null while its bytes are being written
                const QString note = c.Note().Text();
                wrong = (!text.isNull() && text != annaOne && text != annaTwo)
                        || (note != QLatin1String("one") && note != QLatin1String("the second version"));
            } catch (const KeyNotFoundException &) {
                // caught between the truncation and the write
            }
        }
        stop = true;
        writer.join();
        QVERIFY(!wrong);
        // After the writer's last write, the card reads as its second version.
        QCOMPARE(c.VCard(), annaTwo);
        QCOMPARE(c.Note().Text(), QStringLiteral("the second version"));
    }

    void halfWrittenFileAnswersFromItsLastWholeReading_data()
    {
        // An editor that saves in place truncates the file and writes it
        // anew; here it stops halfway, and then finishes.
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("halfway");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("note");
        QTest::newRow("truncated") << kAnnaOne << QByteArray() << kAnnaTwo << "anna" << "two";
        // The later rows cut the file inside bodo's card or just after anna's, so anna's card is
        // whole while bodo's is not.
        QTest::newRow("cut off in the card") << kAnnaOne << kAnnaTwo.first(kAnnaTwo.size() / 2) << kAnnaTwo << "anna"
                                             << "two";
        QTest::newRow("cut off in its end") << kAnnaOne << kAnnaTwo.chopped(6) << kAnnaTwo << "anna" << "two";
        QTest::newRow("cut off in a later card") << kAnnaOne + kBodoOne << kAnnaTwo + kBodoTwo.first(30)
                                                 << kAnnaTwo + kBodoTwo << "bodo" << "two and more";
        QTest::newRow("cut off before a later card") << kAnnaOne + kBodoOne << kAnnaTwo + "BEGIN:VC"
                                                     << kAnnaTwo + kBodoTwo << "bodo" << "two and more";
    }

    void halfWrittenFileAnswersFromItsLastWholeReading()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, halfway);
        QFETCH(QByteArray, after);
        QFETCH(QString, uid);
        QFETCH(QString, note);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("cards.vcf"));
        writeFile(file, before);
        const AddressBook book(dir.path());
        const AddressBookContact c = byUid(book, uid);
        QCOMPARE(c.Note().Text(), QStringLiteral("one"));
        const qsizetype count = book.Contacts().size();

        // The half-written file must neither make the card gone nor change its note; the last
        // whole reading answers.
        writeFile(file, halfway);
        QVERIFY(!isGone(c));
        QCOMPARE(c.Note().Text(), QStringLiteral("one"));
        {
            const AddressBook::ReadScope scope(book);
            // Inside a scope, the half-written file still gives the card's fields.
            QCOMPARE(c.LastName().Text(), uid == QLatin1String("anna") ? QStringLiteral("Berg") : QStringLiteral("Lund"));
        }
        QCOMPARE(book.Contacts().size(), count); // a pass over the book keeps the card too
        // A half-written file is not reported as a problem.
        QCOMPARE(book.Problems(), QStringList());

        writeFile(file, after);
        QCOMPARE(c.Note().Text(), note);
        const QByteArray text = c.VCard();
        // The text read is one card's bytes taken from the finished file.
        QVERIFY(after.contains(text) && text.startsWith("BEGIN:VCARD") && text.contains(note.toUtf8()));
    }

    void fileThatEndedCutOffIsReadAsItIs()
    {
        // A file whose last card was never finished is no file being written.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("cards.vcf"));
        writeFile(file, kAnnaOne + kBodoOne.first(30));
        const AddressBook book(dir.path());
        const AddressBookContact c = byUid(book, QStringLiteral("anna"));
        QCOMPARE(c.Note().Text(), QStringLiteral("one"));
        // This file is taken as it is at the first reading, with one problem for bodo's cut-off
        // card.
        QCOMPARE(book.Problems(), QStringList(QStringLiteral("cards.vcf: no END:VCARD")));
        writeFile(file, kAnnaTwo + kBodoOne.first(30));
        // A rewrite with the same cut-off tail is read at once.
        QCOMPARE(c.Note().Text(), QStringLiteral("two"));
        QCOMPARE(c.VCard(), kAnnaTwo);
    }

    void fileBeingWrittenAnswersAtOnce_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("rest");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("note");
        // Each row stops the writer after first and then lets it finish with rest, so first + rest
        // is the new file.
        QTest::newRow("empty a moment") << kAnnaOne << QByteArray() << kAnnaTwo << "anna" << "two";
        QTest::newRow("cut off in the card") << kAnnaOne << kAnnaTwo.first(40) << kAnnaTwo.sliced(40) << "anna"
                                             << "two";
        // looks whole, but the card asked for is still to come
        QTest::newRow("cut off after a card") << kAnnaOne + kBodoOne << kAnnaTwo << kBodoTwo << "bodo"
                                              << "two and more";
    }

    void fileBeingWrittenAnswersAtOnce()
    {
        // The writer stops halfway for as long as the reader looks: the
        // reader does not wait for it, and the card is never gone.
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, rest);
        QFETCH(QString, uid);
        QFETCH(QString, note);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("cards.vcf"));
        writeFile(file, before);
        const AddressBook book(dir.path());
        const AddressBookContact c = byUid(book, uid);
        QCOMPARE(c.Note().Text(), QStringLiteral("one"));
        // The file stays open and unfinished across the looks below.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(first);
        out.flush();
        // Asking again while the write stalls does not change the answer.
        for (int look = 0; look < 3; ++look) {
            QCOMPARE(c.Note().Text(), QStringLiteral("one"));
            // nothing made of this reading is taken for the file as it is
            QVERIFY(book.CurrentFile(c).isEmpty());
            // its bytes, while they are still where they were, or none for now
            const QByteArray text = c.VCard();
            QVERIFY2(text.isNull() || before.contains(text), text.constData());
        }
        out.write(rest);
        out.close();
        QCOMPARE(c.Note().Text(), note);
        QVERIFY((first + rest).contains(c.VCard()));
        // Once the write is done, the book again takes this file as the card's current one.
        QCOMPARE(book.CurrentFile(c), file);
    }

    void cardsThatAreGoneStillGo_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("file deleted") << kAnnaOne << "delete" << QByteArray();
        QTest::newRow("rewritten without it") << kAnnaOne << "write" << kBodoOne;
        QTest::newRow("left a file of many") << kAnnaOne + kBodoOne << "write" << kBodoTwo;
        QTest::newRow("replaced without it") << kAnnaOne << "replace" << kBodoOne;
        // an empty file that stays so is what the file holds
        QTest::newRow("emptied for good") << kAnnaOne << "write" << QByteArray();
    }

    void cardsThatAreGoneStillGo()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, change);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("cards.vcf"));
        writeFile(file, before);
        const AddressBook book(dir.path());
        const AddressBookContact c = byUid(book, QStringLiteral("anna"));
        QVERIFY(!isGone(c));
        if (change == QLatin1String("delete")) {
            QVERIFY(QFile::remove(file));
        } else if (change == QLatin1String("replace")) {
            writeFile(file + QStringLiteral(".new"), after);
            // A side file renamed over the old one replaces it in one step.
            QVERIFY(::rename(QFile::encodeName(file + QStringLiteral(".new")).constData(), QFile::encodeName(file).constData()) == 0);
        } else {
            writeFile(file, after);
        }
        // A file that changed a moment ago may be in the middle of a save:
        // a card it no longer holds goes once it has settled.
        if (change != QLatin1String("delete"))
            QTRY_VERIFY_WITH_TIMEOUT(isGone(c), 20000);
        else
            QVERIFY(isGone(c));
        // A page read in its own scope also sees the card as gone.
        QCOMPARE(noteAsAPageReadsIt(book, c), QStringLiteral("gone"));
        QVERIFY_THROWS_EXCEPTION(KeyNotFoundException, c.VCard());
        // The book's list has no anna either: byUid finds nothing and returns a contact with an
        // empty id.
        QVERIFY(byUid(book, QStringLiteral("anna")).UniqueID().isEmpty());
        // A card still in the file stays.
        if (after.contains("bodo"))
            QVERIFY(!isGone(byUid(book, QStringLiteral("bodo"))));
    }

    void cardThatMovedIsReadWhereItIsNow_data()
    {
        // Sync tools and editors move cards between files and rename files.
        QTest::addColumn<QByteArray>("own");     // the card's file before: "own.vcf"
        QTest::addColumn<QString>("change");
        QTest::addColumn<QByteArray>("moved");   // the card as it is now
        // Anna's card leaves own.vcf, which keeps bodo, and appears as version two in other.vcf
        // beside cy.
        QTest::newRow("moved out of a file of many") << kAnnaOne + kBodoOne << "out of many" << kAnnaTwo;
        QTest::newRow("appended to another file, its own deleted") << kAnnaOne << "appended" << kAnnaTwo;
        // A rename carries the card unchanged, so its note stays "one".
        QTest::newRow("its file renamed") << kAnnaOne << "rename:renamed-own.vcf" << kAnnaOne;
        QTest::newRow("its file moved into a folder") << kAnnaOne << "rename:sub/own.vcf" << kAnnaOne;
    }

    void cardThatMovedIsReadWhereItIsNow()
    {
        QFETCH(QByteArray, own);
        QFETCH(QString, change);
        QFETCH(QByteArray, moved);
        QTemporaryDir dir;
        const QString ownFile = dir.filePath(QStringLiteral("own.vcf"));
        const QString otherFile = dir.filePath(QStringLiteral("other.vcf"));
        writeFile(ownFile, own);
        writeFile(otherFile, kCyOne);
        const AddressBook book(dir.path());
        const AddressBookContact c = byUid(book, QStringLiteral("anna"));
        QCOMPARE(noteAsAPageReadsIt(book, c), QStringLiteral("one"));

        // After "rename:" comes the new path, relative to the folder; any folder it needs is made
        // first.
        if (change.startsWith(QLatin1String("rename:"))) {
            const QString to = dir.filePath(change.mid(7));
            QVERIFY(QDir().mkpath(QFileInfo(to).absolutePath()));
            QVERIFY(QFile::rename(ownFile, to));
        } else {
            writeFile(otherFile, kCyOne + moved);
            if (change == QLatin1String("appended"))
                QVERIFY(QFile::remove(ownFile));
            else
                writeFile(ownFile, kBodoOne);
        }
        // A file that lost a card a moment ago may be in the middle of a
        // save: it answers from its last whole reading meanwhile. The card
        // is never gone.
        const QString note = moved == kAnnaTwo ? QStringLiteral("two") : QStringLiteral("one");
        QStringList answers;
        QElapsedTimer waited;
        waited.start();
        // Polls every 20 ms and records each change of answer, until the expected note comes or 20
        // seconds pass; the record is then checked for any "gone".
        while (answers.isEmpty() || (answers.last() != note && waited.elapsed() < 20000)) {
            const QString now = noteAsAPageReadsIt(book, c);
            if (answers.isEmpty() || answers.last() != now)
                answers << now;
            QTest::qWait(20);
        }
        QCOMPARE(answers.last(), note);
        QVERIFY2(!answers.contains(QStringLiteral("gone")), qPrintable(answers.join(QLatin1String(", "))));
        QCOMPARE(c.Note().Text(), note);
        {
            const AddressBook::ReadScope page(book);
            QCOMPARE(c.VCard(), moved);
            // where it is now hangs on the other files too
            QCOMPARE(book.CurrentFile(c), QString());
        }
        // Outside a scope, the text is the moved card as well.
        QCOMPARE(c.VCard(), moved);
        QVERIFY(!isGone(byUid(book, QStringLiteral("cy"))));
    }

    void cardAskedForAfterItIsGoneListsTheFolderOncePerWhile()
    {
        QTemporaryDir dir;
        const QString annaFile = dir.filePath(QStringLiteral("anna.vcf"));
        writeFile(annaFile, kAnnaOne);
        writeFile(dir.filePath(QStringLiteral("bodo.vcf")), kBodoOne);
        AddressBook book(dir.path());
        const AddressBookContact anna = byUid(book, QStringLiteral("anna"));
        const AddressBookContact bodo = byUid(book, QStringLiteral("bodo"));
        std::atomic<int> listings = 0;
        // The hook counts each listing of the folder.
        book.SetListedHook([&listings] { ++listings; });
        QVERIFY(QFile::remove(annaFile));

        // Asked again and again, as pages and as other reads do: one listing
        // finds it gone, and that answer stands for a while.
        QElapsedTimer asking;
        asking.start();
        // 200 asks for the deleted card, each made both directly and inside a page's scope.
        for (int i = 0; i < 200; ++i) {
            QVERIFY(isGone(anna));
            QCOMPARE(noteAsAPageReadsIt(book, anna), QStringLiteral("gone"));
        }
        // Listings allowed: one for the first ask, one per kListingStandsMs the asking took, and
        // one more for a period boundary. For example, asking that lasts 2.5 periods gives whiles
        // 2 and allows at most 4 listings.
        const qint64 whiles = asking.elapsed() / AddressBook::kListingStandsMs;
        QVERIFY2(listings >= 1 && listings <= 1 + whiles + 1,
                 qPrintable(QStringLiteral("%1 listings in %2 ms").arg(listings).arg(asking.elapsed())));

        // A card whose file changed since is looked for at once.
        const int before = listings;
        // With bodo's file renamed, its card is looked for at once by exactly one listing, and the
        // next ask reuses what that listing found.
        QVERIFY(QFile::rename(dir.filePath(QStringLiteral("bodo.vcf")), dir.filePath(QStringLiteral("renamed.vcf"))));
        QCOMPARE(noteAsAPageReadsIt(book, bodo), QStringLiteral("one"));
        QCOMPARE(listings, before + 1);
        QCOMPARE(noteAsAPageReadsIt(book, bodo), QStringLiteral("one"));
        QCOMPARE(listings, before + 1);
    }

    void cardAskedWhileAnotherThreadListsIsFoundInThatListing()
    {
        // Two visitors ask for moved cards at once: the second is not told
        // its card is gone while the listing the first set off is under way.
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("anna.vcf")), kAnnaOne);
        writeFile(dir.filePath(QStringLiteral("bodo.vcf")), kBodoOne);
        AddressBook book(dir.path());
        const AddressBookContact anna = byUid(book, QStringLiteral("anna"));
        const AddressBookContact bodo = byUid(book, QStringLiteral("bodo"));
        QSemaphore listing, goOn;
        std::atomic<bool> holdFirst = true;
        // Only the first listing is held: exchange lets exactly one call signal listing and then
        // wait on goOn.
        book.SetListedHook([&] {
            if (holdFirst.exchange(false)) {
                listing.release();
                goOn.acquire();
            }
        });
        // Both cards move to new file names, so each ask needs a listing to find its card.
        for (const char *name : {"anna", "bodo"})
            QVERIFY(QFile::rename(dir.filePath(QStringLiteral("%1.vcf").arg(name)),
                                  dir.filePath(QStringLiteral("renamed-%1.vcf").arg(name))));

        QString first, second;
        std::atomic<bool> secondDone = false;
        // The first asker starts a listing and is held inside it.
        std::thread firstAsks([&] { first = noteAsAPageReadsIt(book, anna); });
        std::thread secondAsks;
        // If a check fails and returns early, the guard frees the held listing and joins both
        // threads; destroying a joinable std::thread would end the program.
        auto end = qScopeGuard([&] {
            goOn.release();
            firstAsks.join();
            if (secondAsks.joinable())
                secondAsks.join();
        });
        // Waits up to 20 seconds for the first listing to be under way.
        QVERIFY(listing.tryAcquire(1, 20000));
        secondAsks = std::thread([&] {
            second = noteAsAPageReadsIt(book, bodo);
            secondDone = true;
        });
        // The second asks while the first's listing is held; on a busy
        // machine it may come only once the hold ends, and then finds the
        // card in that listing all the same.
        for (int i = 0; i < 30 && !secondDone; ++i)
            QThread::msleep(10);
        goOn.release();
        firstAsks.join();
        secondAsks.join();
        // Both threads are joined already, so the guard must not release or join again.
        end.dismiss();
        // Both askers find their cards: the second is answered by the listing it waited on, not
        // told its card is gone.
        QCOMPARE(first, QStringLiteral("one"));
        QCOMPARE(second, QStringLiteral("one"));
    }

    void missingLocation()
    {
        // A path that does not exist: Exists is false and both lists are empty, as for a
        // default-constructed book.
        const AddressBook book(QStringLiteral("/nonexistent/contacts"));
        QVERIFY(!book.Exists());
        QVERIFY(book.Contacts().isEmpty());
        QVERIFY(book.Groups().isEmpty());
        QVERIFY(AddressBook().Contacts().isEmpty());
    }
};

// Builds main() without a GUI application; the .moc include supplies the meta-object code for the
// Q_OBJECT class defined in this source file.
QTEST_GUILESS_MAIN(tst_AddressBook)
#include "tst_AddressBook.moc"
