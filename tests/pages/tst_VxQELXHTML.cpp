/*
 * Tests VxQELXHTML, which on construction reads the address book chosen through VxAppServices,
 * reports progress to the loading and status windows, and builds a snapshot. That snapshot holds
 * the contact list, records by unique ID, alphabetical and company indexes, person and group ids,
 * and the pages. Each test writes vCards into a temporary folder with VCardFixtures, sets the
 * override, and only then builds a generator, checking the recorded progress calls, status lines,
 * indexes and pages. Further tests cover how names are formatted and escaped, initials, equal
 * results for any thread count of SideBySide, events running during the build, the handling of
 * unreadable or partly read cards, embedded resources, and the order in which the book's location
 * is chosen.
 */
#include "RecordingLoadingWindow.h"
#include "RecordingStatusWindow.h"
#include "RecordingUiHooks.h"
#include "VCardFixtures.h"

#include "core/VxAppPreferences.h"
#include "core/VxAppServices.h"
#include "platform/framework/RuntimeException.h"
#include "core/VxLoadingStub.h"
#include "core/VxPreferences.h"
#include "core/VxTools.h"
#include "pages/VxQELXHTML.h"
#include "platform/framework/SideBySide.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

const QString kSample = QStringLiteral(CORVELLO_SOURCE_DIR "/examples/contacts");

using VCardFixtures::card;
using VCardFixtures::writeFile;

// Looks the record up by unique ID and converts the stored QVariant to an AddressBookContact.
AddressBookContact recordFor(const VxQELXHTML &generator, const QString &uid)
{
    return generator.myABContactRecordForUniqueID.value(uid).value<AddressBookContact>();
}

// Four groups of eight upper-case hex digits joined by dashes; lower-case ids do not match.
const QRegularExpression kIdForm(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{8}-[0-9A-F]{8}-[0-9A-F]{8}$"));

} // namespace

class tst_VxQELXHTML : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sampleBookBuildsTheSnapshot()
    {
        RecordingStatusWindow status;
        RecordingLoadingWindow loading;
        VxAppServices app;
        app.SetAddressBookOverride(kSample);
        VxQELXHTML generator;

        // Only two status lines appear, so no card of the sample was skipped or cut.
        QCOMPARE(status.lines, QStringList({QStringLiteral("ADRB: Preparing..."), QStringLiteral("ADRB: AB Data loaded")}));
        QCOMPARE(generator.GetNrOfContacts(), 45);
        QCOMPARE(generator.allContacts.size(), 45);
        QCOMPARE(generator.myABContactRecordForUniqueID.count(), 45);
        QCOMPARE(generator.myCompanyIndex.size(), 13);

        // the progress, step by step, and the window hidden at the end
        const QStringList &calls = loading.calls;
        // The loading window is shown twice, once for unpacking resources and again for preparing,
        // before any cache is filled.
        QCOMPARE(calls.mid(0, 4), QStringList({QStringLiteral("<show>"), QStringLiteral("Unpacking resources..."),
                                                QStringLiteral("<show>"), QStringLiteral("Preparing...")}));
        QCOMPARE(calls.mid(4, 3), QStringList({QStringLiteral("Filling Person Cache"), QStringLiteral("Filling Groups Cache"),
                                                QStringLiteral("Filling Group Detail Cache")}));
        for (const char *group : {"Family", "Running Team", "Customers", "Suppliers", "Friends", "Book Club"})
            QVERIFY2(calls.contains(QStringLiteral("Building Group '%1'.").arg(QLatin1String(group))), group);
        // The index count shown is one less than the number of companies: 13 companies give "0 of
        // 12", as companyProgress also shows with 40 and 41.
        QVERIFY(calls.contains(QStringLiteral("Indexing  '0 of 12'.")));
        // Filling the birthday cache is directly followed by filling the companies cache.
        QVERIFY(calls.indexOf(QStringLiteral("Filling Birthday Cache")) + 1 == calls.indexOf(QStringLiteral("Filling Companies Cache")));
        // The index letter is the upper-cased first character of the sort name, for non-Latin
        // names too.
        QVERIFY(calls.contains(QStringLiteral("Building Company Index [Letter 'M'].")));   // "meadowbrook dairy co-op"
        QVERIFY(calls.contains(QStringLiteral("Building Company Index [Letter '青'].")));
        QVERIFY(calls.contains(QStringLiteral("Building Contact Index [Letter 'Ø'].")));
        QVERIFY(calls.contains(QStringLiteral("Building Contact Index [Letter 'V'].")));   // "van Dijk, Pieter [Vireo Health]"
        // The window is hidden exactly once, and that is the last call.
        QCOMPARE(calls.last(), QStringLiteral("<hide>"));
        QCOMPARE(calls.count(QStringLiteral("<hide>")), 1);

        // the indexes
        QVERIFY(generator.myAlphaSortedContacts.value(QStringLiteral("D")).contains(
            recordFor(generator, QStringLiteral("419676f2-527c-5ce7-8316-c32d98438a07")))); // "Dr. Brandt, Helga [Vireo Health]"
        // The company index is keyed by the exact company name and holds every record of that
        // company.
        QCOMPARE(generator.myCompanyIndex.value(QStringLiteral("Harbor & Pine Legal LLP")).size(), 2);
        // There is one directory page for each letter of the alphabetical index.
        QCOMPARE(generator.xDirectoryForLetter.keys().size(), generator.myAlphaSortedContacts.size());
        QVERIFY(generator.tmpNames.Contains(QStringLiteral("Mme Roussel, Hélène [Atelier Roussel]")));

        // every card and group has its id, and each id leads back
        for (const AddressBookContact &c : std::as_const(generator.allContacts)) {
            // Each card's id has the readable form, maps back to its unique ID, and is unknown to
            // the group lookup, which answers "illegal".
            const QString id = generator.GetHashForPerson(c.UniqueID());
            QVERIFY2(kIdForm.match(id).hasMatch(), qPrintable(id));
            QCOMPARE(generator.GetPersonForHash(id), c.UniqueID());
            QCOMPARE(generator.GetGroupForHash(id), QStringLiteral("illegal"));
        }
        // The seven group ids each resolve either to a "category:" name or to a value containing a
        // dash.
        QCOMPARE(generator.myHashGroup.count(), 7);
        for (const QVariant &id : generator.myHashGroup.keys())
            QVERIFY(generator.GetGroupForHash(id.toString()).startsWith(QLatin1String("category:"))
                    || generator.GetGroupForHash(id.toString()).contains(QLatin1Char('-')));
        // An unknown id and an empty string both resolve to "illegal".
        QCOMPARE(generator.GetPersonForHash(QStringLiteral("00000000-00000000-00000000-00000000")), QStringLiteral("illegal"));
        QCOMPARE(generator.GetPersonForHash(QString()), QStringLiteral("illegal"));
    }

    void idsAreStableAcrossRuns()
    {
        RecordingStatusWindow status;
        VxAppServices app;
        app.SetAddressBookOverride(kSample);
        // Each generator lives in its own scope, so the first is destroyed before the second is
        // built. The pairs are sorted before comparing because only their content, not the
        // dictionary's order, is checked.
        QStringList first, second;
        {
            VxQELXHTML generator;
            for (const QVariant &id : generator.myHashPerson.keys())
                first << id.toString() + QLatin1Char('=') + generator.myHashPerson.value(id).toString();
        }
        {
            VxQELXHTML generator;
            for (const QVariant &id : generator.myHashPerson.keys())
                second << id.toString() + QLatin1Char('=') + generator.myHashPerson.value(id).toString();
            // the id of a unique ID is its MD5 digest, readable
            QCOMPARE(generator.GetHashForPerson(QStringLiteral("anna")), QStringLiteral("A70F9E38-FF015AFA-A9AB0AAC-ABEE2E13"));
            // Lookup of an id is exact: the lower-case spelling of a valid id is not found.
            QCOMPARE(generator.GetPersonForHash(QStringLiteral("a70f9e38-ff015afa-a9ab0aac-abee2e13")), QStringLiteral("illegal"));
        }
        first.sort();
        second.sort();
        // All 45 cards of the sample received an id.
        QCOMPARE(first.size(), 45);
        QCOMPARE(second, first);
    }

    void liveReadsAfterTheSnapshot()
    {
        QTemporaryDir dir;
        const QString annaFile = dir.filePath(QStringLiteral("anna.vcf"));
        // Records are read from their files when accessed, so rewriting anna.vcf after the
        // snapshot changes what the same record returns.
        writeFile(annaFile, card("anna", "N:Berg;Anna;;;\r\nNOTE:old note\r\n"));
        writeFile(dir.filePath(QStringLiteral("bo.vcf")), card("bo", "N:Lund;Bo;;;\r\n"));
        RecordingStatusWindow status;
        VxAppServices app;
        app.SetAddressBookOverride(dir.path());
        VxQELXHTML generator;
        const AddressBookContact anna = recordFor(generator, QStringLiteral("anna"));
        QCOMPARE(anna.Note().Text(), QStringLiteral("old note"));

        writeFile(annaFile, card("anna", "N:Berg;Anna;;;\r\nNOTE:new note\r\n"));
        QCOMPARE(recordFor(generator, QStringLiteral("anna")).Note().Text(), QStringLiteral("new note"));
        QVERIFY(recordFor(generator, QStringLiteral("anna")).VCard().contains("NOTE:new note"));

        writeFile(dir.filePath(QStringLiteral("cy.vcf")), card("cy", "N:Moe;Cy;;;\r\n"));
        // GetNrOfContacts counts the files as they are now, while allContacts keeps the two cards
        // read at construction.
        QCOMPARE(generator.GetNrOfContacts(), 3);
        QCOMPARE(generator.allContacts.size(), 2); // the snapshot stays as it was
        // a card that came after the snapshot has no id
        const QString cyId = VxTools::ReadableHashForString(QCryptographicHash::hash("cy", QCryptographicHash::Md5));
        QCOMPARE(generator.GetPersonForHash(cyId), QStringLiteral("illegal"));

        QVERIFY(QFile::remove(annaFile));
        // Once the file is removed, reading a field from the earlier copy throws
        // KeyNotFoundException. The file count drops back to 2, but the record stays in the
        // dictionary.
        QVERIFY_THROWS_EXCEPTION(KeyNotFoundException, anna.Value(QStringLiteral("Nickname")));
        QCOMPARE(generator.GetNrOfContacts(), 2);
        QVERIFY(generator.myABContactRecordForUniqueID.hasKey(QStringLiteral("anna")));
    }

    // The plain name is built as title, last name, comma, first name and middle name, with a
    // period added after the middle name even when it already ends in one. The company follows in
    // brackets only in the second form, and not in the company-only case. Without N, the formatted
    // name or the last e-mail is used, and a card with none of these gives an empty name.
    void names_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("withCompany");
        QTest::newRow("all parts") << QByteArray("N:Last;First;Middle;Dr.;\r\nORG:Acme\r\n")
                                   << "Dr. Last, First Middle." << "Dr. Last, First Middle. [Acme]";
        QTest::newRow("last, first") << QByteArray("N:Last;First;;;\r\n") << "Last, First" << "Last, First";
        QTest::newRow("title, first") << QByteArray("N:;First;;Prof.;\r\n") << "Prof., First" << "Prof., First";
        QTest::newRow("first, middle") << QByteArray("N:;First;Middle;;\r\n") << "First Middle." << "First Middle.";
        QTest::newRow("middle only") << QByteArray("N:;;J.;;\r\n") << "J.." << "J..";
        QTest::newRow("last, company") << QByteArray("N:Last;;;;\r\nORG:Acme & Co\r\n") << "Last" << "Last [Acme & Co]";
        QTest::newRow("company only") << QByteArray("N:;;;;\r\nFN:Acme\r\nORG:Acme\r\n") << "Acme" << "Acme";
        QTest::newRow("e-mails only") << QByteArray("EMAIL:first@example.org\r\nEMAIL:second@example.org\r\n")
                                      << "second@example.org" << "second@example.org";
        QTest::newRow("nothing") << QByteArray("NOTE:only a note\r\n") << "" << "";
        QTest::newRow("formatted name only") << QByteArray("FN:Frank Dawson\r\nORG:Lotus\r\n")
                                             << "Frank Dawson" << "Frank Dawson [Lotus]";
    }

    void names()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, name);
        QFETCH(QString, withCompany);
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("c.vcf")), card("c", body));
        RecordingStatusWindow status;
        VxAppServices app;
        // Here the override names a single .vcf file rather than a folder.
        app.SetAddressBookOverride(dir.filePath(QStringLiteral("c.vcf")));
        VxQELXHTML generator;
        const AddressBookContact c = recordFor(generator, QStringLiteral("c"));
        QCOMPARE(generator.GetNiceNameForContact(c), name);
        QCOMPARE(generator.GetNiceNameForContactIncludingCompany(c), withCompany);
        // The alphabetical index has exactly one key, the initial of the name with company, or
        // none when that name is empty.
        QCOMPARE(generator.myAlphaSortedContacts.keys(),
                 withCompany.isEmpty() ? QStringList() : QStringList{VxQELXHTML::InitialOf(withCompany)});
        QVERIFY(generator.tmpNames.Contains(withCompany));
        const QString id = generator.GetHashForPerson(QStringLiteral("c"));
        // The link puts the id after personID=, escapes the query's ampersand as &amp;, and places
        // a space before the name, in which & becomes &amp;.
        QCOMPARE(generator.GetLinkedNameForContact(c),
                 QStringLiteral("<A HREF='http://[[host]]/qel?op=person&amp;personID=") + id + QStringLiteral("'> ")
                     + QString(name).replace(QLatin1String("&"), QLatin1String("&amp;")) + QStringLiteral("</A>"));
    }

    void linkedNameEscapesTheName()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("c.vcf")), card("c", "N:<b>Bold</b> & [[head]];Eve;;;\r\n"));
        RecordingStatusWindow status;
        VxAppServices app;
        app.SetAddressBookOverride(dir.path());
        VxQELXHTML generator;
        const QString link = generator.GetLinkedNameForContact(recordFor(generator, QStringLiteral("c")));
        // Angle brackets and ampersands are escaped, and each opening bracket becomes &#091;, so
        // [[head]] cannot be taken for a placeholder; closing brackets are left as they are.
        QVERIFY2(link.contains(QStringLiteral("'> &lt;b&gt;Bold&lt;/b&gt; &amp; &#091;&#091;head]]")), qPrintable(link));
        QVERIFY(!link.contains(QStringLiteral("<b>")));
        // the plain name stays as the card has it
        QCOMPARE(generator.GetNiceNameForContact(recordFor(generator, QStringLiteral("c"))),
                 QStringLiteral("<b>Bold</b> & [[head]], Eve"));
    }

    // InitialOf upper-cases the first character but leaves ß alone, keeps a surrogate pair whole,
    // keeps digits and blanks, and returns empty for empty text.
    void initials_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("initial");
        QTest::newRow("small letter") << "anna" << "A";
        QTest::newRow("umlaut") << "ärger" << "Ä";
        QTest::newRow("sharp s stays one letter") << "ßtadt" << "ß";
        QTest::newRow("digit") << "3M" << "3";
        QTest::newRow("blank") << " x" << " ";
        QTest::newRow("Chinese") << "王小明" << "王";
        QTest::newRow("outside the basic plane") << "𝒜lpha" << "𝒜";
        QTest::newRow("empty") << "" << "";
    }

    void initials()
    {
        QFETCH(QString, text);
        QFETCH(QString, initial);
        QCOMPARE(VxQELXHTML::InitialOf(text), initial);
    }

    void sameSnapshotOnAnyNumberOfThreads()
    {
        // One large file (read in pieces) and some files of one card: every
        // page, index and id must come out the same on one thread and on eight.
        QTemporaryDir dir;
        const QList<QByteArray> last = {"Berg", "Åström", "Zwoelfter", "müller", "O'Brien", "王", "van Dijk", "Eklund"};
        const QList<QByteArray> companies = {"", "Acme", "Brauerei Falkenstein", "acme", "Øresund Optics", "3M"};
        QByteArray all;
        // Builds 4000 cards, every seventh without a uid. Birthdays run from 1950 to 1989, months
        // 1-12 and days 1-28, so every date is valid; every fifth card has categories, and the
        // companies repeat with different case.
        for (int i = 0; i < 4000; ++i) {
            const QByteArray n = QByteArray::number(i);
            QByteArray body = "N:" + last.at(i % last.size()) + ";Person " + QByteArray::number(i % 37) + ";;;\r\n";
            if (!companies.at(i % companies.size()).isEmpty())
                body += "ORG:" + companies.at(i % companies.size()) + "\r\n";
            body += "TEL;TYPE=WORK:+1 555 " + n + "\r\nBDAY:19" + QByteArray::number(50 + i % 40) + "-"
                    + QByteArray::number(1 + i % 12).rightJustified(2, '0') + "-"
                    + QByteArray::number(1 + i % 28).rightJustified(2, '0') + "\r\n";
            if (i % 5 == 0)
                body += "CATEGORIES:Friends,Team " + QByteArray::number(i % 3) + "\r\n";
            all += card(i % 7 == 0 ? QByteArray() : "uid-" + n, body);
        }
        QVERIFY(all.size() > 2 * 256 * 1024); // more than one piece
        writeFile(dir.filePath(QStringLiteral("all.vcf")), all);
        // Sixty single-card files in a subfolder, every fourth without a uid, all at the company
        // Acme.
        for (int i = 0; i < 60; ++i)
            writeFile(dir.filePath(QStringLiteral("one/%1.vcf").arg(i)),
                      card(i % 4 == 0 ? QByteArray() : "single-" + QByteArray::number(i),
                           "N:Single;" + QByteArray::number(i) + ";;;\r\nORG:Acme\r\n"));

        // Flattens every page, every dictionary as key=value (with an empty value where the value
        // is not convertible to a string), some searches and both index key lists into one list,
        // so the two runs are compared entry by entry.
        const auto everyPage = [](VxQELXHTML &g) {
            QStringList pages{g.xDirectory, g.xGroups, g.xCompanies, g.xBirthdays.Page(1)};
            for (const Dictionary &d : {g.xGroupMembers, g.xCompaniesForLetter, g.xDirectoryForLetter,
                                        g.xCompaniesForCompanyName, g.myHashPerson, g.myHashGroup,
                                        g.myABContactRecordForUniqueID})
                for (const QVariant &key : d.keys())
                    pages << key.toString() + QLatin1Char('=')
                                 + (d.value(key).canConvert<QString>() ? d.value(key).toString() : QString());
            for (const QString &query : {QStringLiteral("a"), QStringLiteral("berg"), QStringLiteral("person 1"),
                                         QStringLiteral("ö"), QStringLiteral("acme]")})
                pages << g.FindRecordsForPattern(query);
            pages << QStringList(g.myAlphaSortedContacts.keys()).join(QLatin1Char(','))
                  << QStringList(g.myCompanyIndex.keys()).join(QLatin1Char(','));
            return pages;
        };
        RecordingStatusWindow status;
        VxAppServices app;
        app.SetAddressBookOverride(dir.path());
        // The guard sets the thread count back to 0 when the test ends, even if a check fails.
        const auto anyThreads = qScopeGuard([] { SideBySide::SetThreads(0); });
        SideBySide::SetThreads(1);
        // The generator is destroyed at the end of this statement, so only one exists at a time.
        const QStringList one = everyPage(*std::make_unique<VxQELXHTML>());
        SideBySide::SetThreads(8);
        const QStringList eight = everyPage(*std::make_unique<VxQELXHTML>());
        QCOMPARE(eight.size(), one.size());
        for (int i = 0; i < one.size(); ++i)
            QVERIFY2(eight.at(i) == one.at(i), qPrintable(QStringLiteral("page %1 differs").arg(i)));
        // Card 1 has the last name Åström and the first name "Person 1", and it must appear in the
        // directory page.
        QVERIFY(one.first().contains(QStringLiteral("Åström, Person 1")));
    }

    void eventsRunWhileTheSnapshotIsBuilt()
    {
        // The loading window is drawn and the status window's timer ticks
        // while the cards are read and the pages built on other threads.
        QTemporaryDir dir;
        QByteArray all;
        for (int i = 0; i < 10000; ++i)
            all += card("uid-" + QByteArray::number(i),
                        "N:Name " + QByteArray::number(i % 97) + ";First;;;\r\nORG:Company " + QByteArray::number(i % 301)
                            + "\r\nTEL:+1 555 " + QByteArray::number(i) + "\r\n");
        writeFile(dir.filePath(QStringLiteral("all.vcf")), all);
        RecordingStatusWindow status;
        VxAppServices app;
        app.SetAddressBookOverride(dir.path());
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        // A zero-interval timer fires only when the event loop runs, so any ticks prove that
        // events were processed while the constructor built the snapshot.
        timer.start(0);
        VxQELXHTML generator;
        timer.stop();
        QCOMPARE(generator.allContacts.size(), 10000);
        QVERIFY(ticks > 0);
    }

    void emptyBook()
    {
        QTemporaryDir dir;
        RecordingStatusWindow status;
        RecordingLoadingWindow loading;
        VxAppServices app;
        app.SetAddressBookOverride(dir.path());
        VxQELXHTML generator;
        // An empty folder still runs every cache step, but there are no group-building or indexing
        // lines.
        QCOMPARE(loading.calls,
                 QStringList({QStringLiteral("<show>"), QStringLiteral("Unpacking resources..."), QStringLiteral("<show>"),
                              QStringLiteral("Preparing..."), QStringLiteral("Filling Person Cache"),
                              QStringLiteral("Filling Groups Cache"), QStringLiteral("Filling Group Detail Cache"),
                              QStringLiteral("Filling Birthday Cache"), QStringLiteral("Filling Companies Cache"),
                              QStringLiteral("<hide>")}));
        QCOMPARE(status.lines, QStringList({QStringLiteral("ADRB: Preparing..."), QStringLiteral("ADRB: AB Data loaded")}));
        QVERIFY(generator.myAlphaSortedContacts.isEmpty() && generator.xDirectoryForLetter.isEmpty()
                && generator.xCompaniesForLetter.isEmpty() && generator.xCompaniesForCompanyName.isEmpty());
        QCOMPARE(generator.GetNrOfContacts(), 0);
    }

    void withoutABookOfTheirOwn()
    {
        // no option, no preference, and no contacts folder yet: an empty site
        RecordingStatusWindow status;
        VxAppServices app;
        VxQELXHTML generator;
        // Without an override or a preference, the book is the contacts folder under the generic
        // data location, and a missing folder adds its own status line.
        const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                 + QStringLiteral("/contacts");
        QCOMPARE(VxQELXHTML::AddressBookLocation(), expected);
        QCOMPARE(status.lines, QStringList({QStringLiteral("ADRB: Preparing..."),
                                            QStringLiteral("ADRB: No address book at '%1'").arg(expected),
                                            QStringLiteral("ADRB: AB Data loaded")}));
    }

    void companyProgress_data()
    {
        QTest::addColumn<int>("companies");
        QTest::addColumn<QStringList>("messages");
        // With 40 companies only the "0 of 39" message appears; a 41st company adds a second
        // message at index 40.
        QTest::newRow("40") << 40 << QStringList{QStringLiteral("Indexing  '0 of 39'.")};
        QTest::newRow("41") << 41 << QStringList{QStringLiteral("Indexing  '0 of 40'."), QStringLiteral("Indexing  '40 of 40'.")};
    }

    void companyProgress()
    {
        QFETCH(int, companies);
        QFETCH(QStringList, messages);
        QTemporaryDir dir;
        QByteArray cards;
        for (int i = 0; i < companies; ++i)
            cards += card("c" + QByteArray::number(i), "ORG:Company " + QByteArray::number(i) + "\r\n");
        writeFile(dir.filePath(QStringLiteral("all.vcf")), cards);
        RecordingStatusWindow status;
        RecordingLoadingWindow loading;
        VxAppServices app;
        app.SetAddressBookOverride(dir.path());
        VxQELXHTML generator;
        QStringList indexing;
        for (const QString &call : std::as_const(loading.calls))
            if (call.startsWith(QLatin1String("Indexing")))
                indexing << call;
        QCOMPARE(indexing, messages);
    }

    void unreadableCardGetsAStatusLine()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("good.vcf")), card("good", "N:Good;One;;;\r\nBDAY:1980-14-99\r\n"));
        // The broken card lies in a subfolder and is reported by its path relative to the book
        // folder together with the reason. The good card is still loaded despite its invalid
        // birthday.
        writeFile(dir.filePath(QStringLiteral("sub/broken.vcf")), "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Cut;Off;;;\r\n");
        RecordingStatusWindow status;
        VxAppServices app;
        app.SetAddressBookOverride(dir.path());
        VxQELXHTML generator;
        QCOMPARE(status.lines, QStringList({QStringLiteral("ADRB: Preparing..."),
                                            QStringLiteral("ADRB: Skipped a card that cannot be read: sub/broken.vcf: no END:VCARD"),
                                            QStringLiteral("ADRB: AB Data loaded")}));
        QCOMPARE(generator.allContacts.size(), 1);
    }

    void cardReadInPartGetsAStatusLine()
    {
        QTemporaryDir dir;
        QByteArray categories = "CATEGORIES:";
        // 1500 categories on one card; only the first 1000 are kept, and the status line names the
        // card and its file.
        for (int i = 1; i <= 1500; ++i)
            categories += "Group " + QByteArray::number(i) + ',';
        writeFile(dir.filePath(QStringLiteral("many.vcf")), card("many", "N:Many;Groups;;;\r\n" + categories + "\r\n"));
        RecordingStatusWindow status;
        VxAppServices app;
        app.SetAddressBookOverride(dir.path());
        VxQELXHTML generator;
        QCOMPARE(status.lines,
                 QStringList({QStringLiteral("ADRB: Preparing..."),
                              QStringLiteral("ADRB: Left out 500 categories beyond the first 1000 of the card 'Many, Groups' "
                                             "in many.vcf"),
                              QStringLiteral("ADRB: AB Data loaded")}));
        QCOMPARE(generator.xGroupMembers.count(), 1000);
    }

    void manyUnreadableCardsAreSummed()
    {
        QTemporaryDir dir;
        // Twenty-five cards without END:VCARD. Twenty get a line of their own and the remaining
        // five share one summary line, between the "Preparing..." and "AB Data loaded" lines.
        writeFile(dir.filePath(QStringLiteral("broken.vcf")), QByteArray("BEGIN:VCARD\r\nN:Cut;;;;\r\n").repeated(25));
        RecordingStatusWindow status;
        VxAppServices app;
        app.SetAddressBookOverride(dir.path());
        VxQELXHTML generator;
        QCOMPARE(status.lines.size(), 1 + 20 + 1 + 1);
        QCOMPARE(status.lines.at(20), QStringLiteral("ADRB: Skipped a card that cannot be read: broken.vcf: no END:VCARD"));
        QCOMPARE(status.lines.at(21), QStringLiteral("ADRB: Skipped 5 more cards that cannot be read"));
    }

    void embeddedFilesAreCached()
    {
        QStringList messages;
        // The stub records resource-loading messages. It is replaced with an empty one right after
        // construction, because the lambda holds a reference to a local list.
        VxLoadingStub::Install({nullptr, [&messages](const QString &m) { messages << m; }, nullptr});
        RecordingStatusWindow status;
        VxAppServices app;
        QTemporaryDir dir;
        app.SetAddressBookOverride(dir.path());
        VxQELXHTML generator;
        VxLoadingStub::Install({});
        const Dictionary files = VxTools::GetFileDictFromEmbeddedVVol();
        QVERIFY(files.count() > 0);
        // Each embedded file is cached under its name with underscores removed, with the same
        // bytes; an unknown name gives "-".
        for (const QVariant &name : files.keys())
            QCOMPARE(generator.GetCachedLocalForHash(name.toString().remove(QLatin1Char('_'))),
                     files.value(name).toByteArray());
        QVERIFY(messages.contains(QStringLiteral("Loading  resources: 1 of %1").arg(files.count())));
        QVERIFY(messages.contains(QStringLiteral("Loading  resources: %1 of %1").arg(files.count())));
        QCOMPARE(generator.GetCachedLocalForHash(QStringLiteral("no-such-file.gif")), QByteArray("-"));
        QCOMPARE(generator.GetCachedForHash(QStringLiteral("tabupcenter.gif")),
                 generator.GetCachedLocalForHash(QStringLiteral("tabupcenter.gif")));
    }

    void locationChoice()
    {
        RecordingUiHooks hooks;
        RecordingStatusWindow status;
        VxAppServices app;
        app.myPreferences = new VxAppPreferences();
        bool chosen = true;
        // With no preference set, the default contacts folder is used and chosen is set to false.
        // A stored addressBookPath sets it to true, and an override from the command line takes
        // precedence over both.
        QVERIFY(VxQELXHTML::AddressBookLocation(&chosen).endsWith(QLatin1String("/contacts")));
        QVERIFY(!chosen);
        app.GetPreferences()->SetProperty(QStringLiteral("addressBookPath"), QStringLiteral("/srv/cards"));
        QCOMPARE(VxQELXHTML::AddressBookLocation(&chosen), QStringLiteral("/srv/cards"));
        QVERIFY(chosen);
        app.SetAddressBookOverride(QStringLiteral("/tmp/given.vcf")); // the command line wins
        QCOMPARE(VxQELXHTML::AddressBookLocation(), QStringLiteral("/tmp/given.vcf"));
    }
};

QTEST_MAIN(tst_VxQELXHTML)
#include "tst_VxQELXHTML.moc"
