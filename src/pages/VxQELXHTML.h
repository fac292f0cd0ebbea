#pragma once

#include "VxBirthdayPage.h"
#include "VxCompanyRows.h"
#include "VxGroupRows.h"
#include "VxLetterMenu.h"
#include "VxNameSearch.h"
#include "VxPersonRows.h"
#include "VxResourceCache.h"
#include "VxVCardDownload.h"

#include "core/Dictionary.h"
#include "platform/addressbook/AddressBook.h"
#include "platform/addressbook/AddressBookContact.h"
#include "platform/addressbook/AddressBookGroup.h"
#include "VxAddressBookPages.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QReadWriteLock>
#include <QString>

// The address-book page generator. Its constructor reads the whole address
// book once, while the loading window shows its progress, and builds the
// snapshot: the indexes and every list page, so that a request for a list
// costs a lookup. Only the person page, the vCard and the contact count read
// the live address book. The snapshot is never rebuilt.
//
// A build that fails hides the loading window, adds a status line and throws,
// so that no half-built generator is ever published.
//
// The pages it answers for the page dispatch are those of VxAddressBookPages;
// a page it does not have is the empty text.
class VxQELXHTML : public VxAddressBookPages
{
public:
    // The cards of one letter or one company, in the address book's order.
    using ContactSet = QList<AddressBookContact>;

    VxQELXHTML();
    ~VxQELXHTML() override = default;
    VxQELXHTML(const VxQELXHTML &) = delete;
    VxQELXHTML &operator=(const VxQELXHTML &) = delete;

    // Where the address book is read from: the --address-book option, else
    // the preference addressBookPath, else the contacts folder of the user's
    // data folder. explicitChoice tells whether the owner named it.
    static QString AddressBookLocation(bool *explicitChoice = nullptr);

    // The number of cards in the address book now (not in the snapshot).
    int GetNrOfContacts() const;

    // Readable ids of persons and groups for links; an id that was never
    // handed out resolves to "illegal".
    QString GetHashForPerson(const QString &uniqueID);
    QString GetHashForGroup(const QString &uniqueID);
    QString GetPersonForHash(const QString &id) override;
    QString GetGroupForHash(const QString &id) override;

    // Names composed from the live card, as plain text.
    QString GetNiceNameForContact(const AddressBookContact &contact) const;
    QString GetNiceNameForContactIncludingCompany(const AddressBookContact &contact) const;
    // An anchor to the person's page; the name in it is escaped.
    QString GetLinkedNameForContact(const AddressBookContact &contact);
    static QString PersonLink(const QString &personID, const QString &name);
    // A display name from its parts (empty parts left out); includingCompany
    // adds the company in brackets to a person's name.
    static QString ComposeName(const QString &title, const QString &last, const QString &first, const QString &middle,
                               const QString &company, const QString &lastEmail, bool includingCompany);
    // The readable id of a unique ID: its MD5 digest in groups of hex digits.
    static QString ReadableId(const QString &uniqueID);

    // An embedded web file by its name (underscores removed), or "-".
    QByteArray GetCachedLocalForHash(const QString &name);
    // A cached file or chart image by its key, or "-".
    QByteArray GetCachedForHash(const QString &key);

    // The chart page of a symbol: a frame around the chart image from the
    // cache; the empty text while the chart is not there (FetchChart).
    QString GetPortletFor(const QString &kind, const QString &symbol) override;
    // The chart of the symbol at the chart service (the setting
    // chartServiceURL, else an .example address); invalid when the setting
    // holds no web address.
    static QUrl ChartAddress(const QString &symbol);
    bool HasChart(const QString &symbol) const;
    // Fetches the symbol's chart into the cache; done tells how that ended
    // (see VxResourceCache::FetchChart).
    void FetchChart(const QString &symbol, QObject *context, const VxResourceCache::Done &done);

    // The capital of the text's first character: the letter a name is filed under.
    static QString InitialOf(const QString &text);

    // The most contacts one list page shows; a page with more shows the
    // first ones and says so.
    static int ContactLimit();
    static void SetContactLimit(int limit);

    // The pages. A page that does not exist is the empty text.
    QString GetDirectory() override;
    // The letter compares without letter case.
    QString GetDirectoryForLetter(const QString &letter) override;
    // The person's page from the card as it is now; the empty text when the
    // snapshot has no such card or the card has gone from the book since.
    QString GetPersonAsQEL(const QString &uniqueID) override;
    QString FillPerson(const AddressBookContact &contact);
    // The card's vCard as its file holds it now; empty under the same
    // conditions as the person's page.
    VxVCardDownload GetVcardForPersonAsQJRN(const QString &uniqueID) override;
    QString CardFileOf(const QString &uniqueID) override;
    QString GetGroupsAsQJRN() override;
    // The members page of the group with this unique ID.
    QString GetMembersOfGroup(const QString &uniqueID) override;
    QString GetCompaniesAsQEL() override;
    // The letter compares without letter case.
    QString GetCompaniesForLetterAsQEL(const QString &letter) override;
    // The company name compares exactly.
    QString GetMembersOfCompany(const QString &companyName) override;

    // The list-page builders the snapshot runs. Each stores or returns its page.
    QString FillContacts(const QList<AddressBookContact> &contacts, bool withLetterMenu);
    void FillContacts(const ContactSet &contacts, const QString &letter);
    void FillGroupOverview();
    QString FillGroups(const QList<AddressBookContact> &contacts, const QString &groupName);
    QString FillCompanyForCompanyName(const ContactSet &contacts);
    void FillBirthdays();
    // The birthdays page, rows from this month on.
    QString GetBirthdaysAsQEL() override;
    // The type-ahead findings for the search page.
    QString FindRecordsForPattern(const QString &pattern) override;
    void FillCompanies();
    void FillCompanies(const QString &letter, const ContactSet &contacts);

    // Fields, in the order of their declaration.
    QString xDirectory;
    AddressBook theAB;
    QString xGroups;
    Dictionary xGroupMembers; // group unique ID -> members page
    VxBirthdayPage xBirthdays;
    Dictionary xCompanyMembers;
    QString xCompanies;
    VxResourceCache myCache;        // embedded files and chart images
    Dictionary xCompaniesForLetter; // letter -> page
    Dictionary xDirectoryForLetter; // letter -> page
    // The ids handed out, and the maps back (under myIdLock once the
    // snapshot is made: serving threads hand out ids too).
    Dictionary myHashPerson;        // person id -> unique ID
    Dictionary myHashGroup;         // group id -> unique ID
    mutable QReadWriteLock myIdLock;
    Dictionary xCompaniesForCompanyName; // company name -> members page
    QList<AddressBookContact> allContacts;
    // The snapshot's indexes. Their keys come in sorted order.
    QMap<QString, ContactSet> myAlphaSortedContacts;  // initial of the name including the company
    QMap<QString, ContactSet> myAlphaSortedCompanies; // initial of the company name
    QMap<QString, ContactSet> myCompanyIndex;         // company name
    VxNameSearch tmpNames;                   // the search index: names including the company
    Dictionary myABContactRecordForUniqueID; // unique ID -> AddressBookContact

private:
    QString ReadableIdFor(const QString &uniqueID);
    // The id of the card in handedOut (a map of ids to unique IDs), added there when it is new.
    QString HandOutId(Dictionary &handedOut, const QString &uniqueID);
    // The page of a letter (else of its capital) below its menu with the
    // letter marked; the empty text when there is none.
    static QString LetterPage(const Dictionary &pages, const VxLetterMenu &menu, const QString &letter);
    // A page between the frame's head and foot.
    static QString Framed(const QString &body);
    // A list after what comes before it (its menu): the company logo, the
    // headline if any, and the table; then what comes after it.
    static QString ListPage(const VxPersonRows::Table &table, const QString &headline = QString(),
                            const QString &before = QString(), const QString &after = QString());
    // The same with the rows made one by one into the page.
    static QString ListPage(const QString &note, qsizetype rows, const std::function<QString(qsizetype)> &rowAt,
                            const QString &headline, const QString &before, const QString &after);
    static QString MembersHeadline(const QString &name);
    // A page of a group's or a company's members.
    static QString MembersPage(const QString &name, const VxPersonRows::Table &members);
    // GetLinkedNameForContact for the list builders.
    VxCompanyRows::LinkFor PersonLinks();

    VxLetterMenu myPersonsMenu;
    VxLetterMenu myCompaniesMenu;
    VxPersonRows myPersonRows{*this};
    QHash<QString, QString> myIdForUniqueID;

    void FillCacheForEmbedded();
    void RefreshAddressBook();
    QString NameFromParts(const AddressBookContact &contact, bool includingCompany) const;
};
