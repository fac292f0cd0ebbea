#include "VxQELXHTML.h"

#include "VxPageText.h"
#include "VxPersonPage.h"

#include "core/VxAppServices.h"
#include "platform/framework/RuntimeException.h"
#include "core/VxLoadingStub.h"
#include "core/VxPreferences.h"
#include "core/VxTools.h"
#include "core/VxWinStub.h"
#include "core/VxYield.h"

#include <QCryptographicHash>
#include <QDate>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>

namespace {

constexpr int kMaxProblemLines = 20;
int contactLimit = 20000;

void status(const QString &message) { VxWinStub::StatusWindow_SetStatus(message); }

// One status line each, but a broken export must not push every other line
// out of the status list: past a few, one line counts the rest.
void statusLines(const QStringList &lines, const QString &more)
{
    const int named = int(std::min<qsizetype>(lines.size(), kMaxProblemLines));
    for (int i = 0; i < named; ++i)
        status(QStringLiteral("ADRB: ") + lines.at(i));
    if (lines.size() > named)
        status(more.arg(lines.size() - named));
}
} // namespace

VxQELXHTML::VxQELXHTML()
{
    try {
        FillCacheForEmbedded();
        status(QStringLiteral("ADRB: Preparing..."));
        bool explicitChoice = false;
        const QString location = AddressBookLocation(&explicitChoice);
        theAB = AddressBook(location);
        if (!theAB.Exists()) {
            // A book the owner named must be there; without one of their own
            // the site starts empty.
            if (explicitChoice)
                throw RuntimeException(QStringLiteral("there is no address book at '%1'").arg(location));
            status(QStringLiteral("ADRB: No address book at '%1'").arg(location));
        }
        RefreshAddressBook();
        // Replies made meanwhile came from the pages this one replaces.
        SnapshotChanged();
    } catch (const std::exception &error) {
        VxLoadingStub::Hide();
        status(QStringLiteral("ADRB: Address book not loaded: ") + QString::fromUtf8(error.what()));
        throw;
    }
}

QString VxQELXHTML::AddressBookLocation(bool *explicitChoice)
{
    if (explicitChoice)
        *explicitChoice = true;
    if (VxAppServices *app = VxAppServices::instance()) {
        if (!app->AddressBookOverride().isEmpty())
            return app->AddressBookOverride();
        const QString chosen = VxAppServices::Setting(QStringLiteral("addressBookPath"));
        if (!chosen.isEmpty())
            return chosen;
    }
    if (explicitChoice)
        *explicitChoice = false;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/contacts");
}

void VxQELXHTML::RefreshAddressBook()
{
    const AddressBook::ReadScope oneState(theAB);
    // Reading every file lets the windows breathe; later reads (the contact
    // count, the person page) are short and must not run other events.
    theAB.SetReadHook([] { VxYield::Yield(); });
    const auto noHookAfterwards = qScopeGuard([this] { theAB.SetReadHook(nullptr); });
    // The window shows before the reading: here reading is parsing every file.
    VxLoadingStub::Show();
    VxLoadingStub::SetMessage(QStringLiteral("Preparing..."));
    allContacts = theAB.Contacts();
    QStringList problems;
    for (const QString &problem : theAB.Problems())
        problems << QStringLiteral("Skipped a card that cannot be read: ") + problem;
    statusLines(problems, QStringLiteral("ADRB: Skipped %1 more cards that cannot be read"));
    statusLines(theAB.Notices(), QStringLiteral("ADRB: %1 more lines about folders and cards read in part"));

    myAlphaSortedCompanies.clear();
    myAlphaSortedContacts.clear();
    myCompanyIndex.clear();
    for (const AddressBookContact &contact : std::as_const(allContacts)) {
        const QString company = contact.CompanyName().Text();
        if (!company.isEmpty()) {
            myAlphaSortedCompanies[InitialOf(company)] << contact;
            myCompanyIndex[company] << contact;
        }
        const QString name = GetNiceNameForContactIncludingCompany(contact);
        if (!name.isEmpty())
            myAlphaSortedContacts[InitialOf(name)] << contact;
        VxYield::Yield();
    }
    myPersonsMenu = VxLetterMenu(QStringLiteral("persons"), myAlphaSortedContacts.keys());
    myCompaniesMenu = VxLetterMenu(QStringLiteral("companies"), myAlphaSortedCompanies.keys());

    VxLoadingStub::SetMessage(QStringLiteral("Filling Person Cache"));
    xDirectory = FillContacts(theAB.Contacts(), true);

    VxLoadingStub::SetMessage(QStringLiteral("Filling Groups Cache"));
    FillGroupOverview();

    const QList<AddressBookGroup> groups = theAB.Groups();
    VxLoadingStub::SetMessage(QStringLiteral("Filling Group Detail Cache"));
    xGroupMembers = Dictionary();
    for (const AddressBookGroup &group : groups) {
        VxLoadingStub::SetMessage(QStringLiteral("Building Group '") + group.Name() + QStringLiteral("'."));
        xGroupMembers.setValue(group.UniqueID(), FillGroups(group.Contacts(), group.Name()));
        VxYield::Yield();
    }

    tmpNames.Clear();
    myABContactRecordForUniqueID = Dictionary();
    for (const AddressBookContact &contact : std::as_const(allContacts)) {
        myABContactRecordForUniqueID.setValue(contact.UniqueID(), QVariant::fromValue(contact));
        tmpNames.Add(GetNiceNameForContactIncludingCompany(contact), contact.UniqueID(), GetHashForPerson(contact.UniqueID()));
        VxYield::Yield();
    }
    tmpNames.Sort();

    xCompaniesForCompanyName = Dictionary();
    const int companies = int(myCompanyIndex.size());
    int i = 0;
    for (auto it = myCompanyIndex.cbegin(); it != myCompanyIndex.cend(); ++it, ++i) {
        if (i % 40 == 0)
            VxLoadingStub::SetMessage(QStringLiteral("Indexing  '%1 of %2'.").arg(i).arg(companies - 1));
        xCompaniesForCompanyName.setValue(it.key(), FillCompanyForCompanyName(it.value()));
        VxYield::Yield();
    }

    VxLoadingStub::SetMessage(QStringLiteral("Filling Birthday Cache"));
    FillBirthdays();
    VxLoadingStub::SetMessage(QStringLiteral("Filling Companies Cache"));
    FillCompanies();

    xCompaniesForLetter = Dictionary();
    xDirectoryForLetter = Dictionary();
    for (auto it = myAlphaSortedCompanies.cbegin(); it != myAlphaSortedCompanies.cend(); ++it) {
        VxLoadingStub::SetMessage(QStringLiteral("Building Company Index [Letter '") + it.key() + QStringLiteral("']."));
        FillCompanies(it.key(), it.value());
        VxYield::Yield();
    }
    for (auto it = myAlphaSortedContacts.cbegin(); it != myAlphaSortedContacts.cend(); ++it) {
        VxLoadingStub::SetMessage(QStringLiteral("Building Contact Index [Letter '") + it.key() + QStringLiteral("']."));
        FillContacts(it.value(), it.key());
        VxYield::Yield();
    }

    myPersonRows.Clear();
    VxLoadingStub::Hide();
    status(QStringLiteral("ADRB: AB Data loaded"));
}

int VxQELXHTML::GetNrOfContacts() const { return int(theAB.Contacts().size()); }

QString VxQELXHTML::InitialOf(const QString &text)
{
    if (text.isEmpty())
        return QString();
    char32_t first = text.at(0).unicode();
    if (text.at(0).isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate())
        first = QChar::surrogateToUcs4(text.at(0), text.at(1));
    // one code point to one: "ß" stays a single letter instead of becoming "SS"
    first = QChar::toUpper(first);
    return QString::fromUcs4(&first, 1);
}

int VxQELXHTML::ContactLimit() { return contactLimit; }

void VxQELXHTML::SetContactLimit(int limit) { contactLimit = limit; }

QString VxQELXHTML::LetterPage(const Dictionary &pages, const VxLetterMenu &menu, const QString &letter)
{
    QString key = letter;
    if (!pages.hasKey(key)) {
        const QString capital = InitialOf(letter);
        if (capital.size() != letter.size() || capital.isEmpty())
            return QString();
        // A letter under which nothing is filed is an empty list, not a
        // missing page: the tabs open "A" whatever the book holds, and the
        // menu must stay at hand to move on.
        if (!pages.hasKey(capital) && letter.size() == 1)
            return Framed(menu.Text(capital) + ListPage(VxPersonRows::Table()));
        if (!pages.hasKey(capital))
            return QString();
        key = capital;
    }
    return Framed(menu.Text(key) + pages.value(key).toString());
}

QString VxQELXHTML::Framed(const QString &body) { return QStringLiteral("[[head]]") + body + QStringLiteral("[[foot]]"); }

// Ids

QString VxQELXHTML::ReadableIdFor(const QString &uniqueID)
{
    // the builders ask for every card's id several times: the digest is made once
    auto it = myIdForUniqueID.constFind(uniqueID);
    if (it != myIdForUniqueID.constEnd())
        return *it;
    const QString id =
        VxTools::ReadableHashForString(QCryptographicHash::hash(uniqueID.toUtf8(), QCryptographicHash::Md5));
    myIdForUniqueID.insert(uniqueID, id);
    return id;
}

QString VxQELXHTML::GetHashForPerson(const QString &uniqueID)
{
    const QString id = ReadableIdFor(uniqueID);
    myHashPerson.setValue(id, uniqueID);
    return id;
}

QString VxQELXHTML::GetHashForGroup(const QString &uniqueID)
{
    const QString id = ReadableIdFor(uniqueID);
    myHashGroup.setValue(id, uniqueID);
    return id;
}

QString VxQELXHTML::GetPersonForHash(const QString &id)
{
    return myHashPerson.hasKey(id) ? myHashPerson.value(id).toString() : QStringLiteral("illegal");
}

QString VxQELXHTML::GetGroupForHash(const QString &id)
{
    return myHashGroup.hasKey(id) ? myHashGroup.value(id).toString() : QStringLiteral("illegal");
}

// Names

QString VxQELXHTML::NameFromParts(const AddressBookContact &contact, bool includingCompany) const
{
    QString text = contact.Value(QStringLiteral("Title")).toString();
    const QString last = contact.LastName().Text();
    if (!last.isEmpty()) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += last;
    }
    const QString first = contact.FirstName().Text();
    if (!first.isEmpty())
        text = text.isEmpty() ? first : text + QStringLiteral(", ") + first;
    const QString middle = contact.Value(QStringLiteral("Middle")).toString();
    if (!middle.isEmpty())
        text = text.isEmpty() ? middle + QLatin1Char('.') : text + QLatin1Char(' ') + middle + QLatin1Char('.');
    const QString company = contact.CompanyName().Text();
    if (!company.isEmpty()) {
        if (text.isEmpty())
            text = company;
        else if (includingCompany)
            text += QStringLiteral(" [") + company + QLatin1Char(']');
    }
    if (text.isEmpty()) {
        // the last address of the list names the card
        const AddressBookData emails = contact.EmailAddresses();
        for (int i = 0; i < emails.Count(); ++i) {
            text = emails.Value(i).toString();
            VxYield::Yield();
        }
    }
    return text;
}

QString VxQELXHTML::GetNiceNameForContact(const AddressBookContact &contact) const
{
    return NameFromParts(contact, false);
}

QString VxQELXHTML::GetNiceNameForContactIncludingCompany(const AddressBookContact &contact) const
{
    return NameFromParts(contact, true);
}

VxCompanyRows::LinkFor VxQELXHTML::PersonLinks()
{
    return [this](const AddressBookContact &contact) { return GetLinkedNameForContact(contact); };
}

QString VxQELXHTML::GetLinkedNameForContact(const AddressBookContact &contact)
{
    const QString id = GetHashForPerson(contact.UniqueID());
    return QStringLiteral("<A HREF='http://[[host]]/qel?op=person&amp;personID=") + id + QStringLiteral("'> ")
           + VxTools::HTMLForText(GetNiceNameForContact(contact)) + QStringLiteral("</A>");
}

// Embedded files

void VxQELXHTML::FillCacheForEmbedded()
{
    VxLoadingStub::Show();
    VxLoadingStub::SetMessage(QStringLiteral("Unpacking resources..."));
    const Dictionary files = VxTools::GetFileDictFromEmbeddedVVol();
    const QList<QVariant> names = files.keys();
    const QList<QVariant> contents = files.values();
    for (int i = 0; i < names.size(); ++i) {
        VxLoadingStub::SetMessage(QStringLiteral("Loading  resources: %1 of %2").arg(i + 1).arg(names.size()));
        myCache.AddEmbedded(names.at(i).toString(), contents.at(i).toByteArray());
        VxYield::Yield();
    }
}

QByteArray VxQELXHTML::GetCachedLocalForHash(const QString &name)
{
    return myCache.Lookup(name).value_or(QByteArrayLiteral("-"));
}

// The key arrives decoded once by the request parser; chart keys are hex
// digits, so decoding again could only spoil an embedded file's name.
QByteArray VxQELXHTML::GetCachedForHash(const QString &key) { return GetCachedLocalForHash(key); }

// Charts

QUrl VxQELXHTML::ChartAddress(const QString &symbol)
{
    // Like addressBookPath, a setting only for those who change it.
    return VxResourceCache::ChartAddress(
        VxAppServices::Setting(QStringLiteral("chartServiceURL"), QStringLiteral("http://charts.corvello.example")),
        symbol);
}

bool VxQELXHTML::HasChart(const QString &symbol) const { return myCache.HasChart(ChartAddress(symbol)); }

void VxQELXHTML::FetchChart(const QString &symbol, QObject *context, const VxResourceCache::Done &done)
{
    myCache.FetchChart(ChartAddress(symbol), context, done);
}

QString VxQELXHTML::GetPortletFor(const QString &kind, const QString &symbol)
{
    if (kind != QLatin1String("stock") || !HasChart(symbol))
        return QString();
    return QStringLiteral("[[head]]  <img src='http://[[host]]/qel?op=cache&amp;hash=")
           + VxResourceCache::ChartKey(ChartAddress(symbol)) + QStringLiteral("' alt='Chart of ")
           + VxPageText::Escaped(symbol) + QStringLiteral("' /> [[foot]]");
}

// Person pages

QString VxQELXHTML::ListPage(const VxPersonRows::Table &table, const QString &headline)
{
    return QStringLiteral("[[companyLogo]]<div class='contentArea'>") + headline + table.note
           + QStringLiteral(" <table border='0' width='610'>") + table.rows + QStringLiteral("</table> </div>\r");
}

QString VxQELXHTML::MembersPage(const QString &name, const VxPersonRows::Table &members)
{
    return Framed(QStringLiteral("<div class='subMenuButtons'></div>")
                  + ListPage(members, QStringLiteral("<span class='headline'>Members of '") + VxPageText::Escaped(name)
                                          + QStringLiteral("'</span><br/>&#160;<br/>")));
}

QString VxQELXHTML::FillContacts(const QList<AddressBookContact> &contacts, bool withLetterMenu)
{
    const QString menu = withLetterMenu ? myPersonsMenu.Text(QString(), true)
                                        : QStringLiteral("<div class='subMenuButtons'></div>");
    return menu + ListPage(myPersonRows.ForContacts(contacts));
}

void VxQELXHTML::FillContacts(const ContactSet &contacts, const QString &letter)
{
    // the menu is added per request, with the letter marked
    xDirectoryForLetter.setValue(letter, ListPage(myPersonRows.ForContacts(contacts)));
}

QString VxQELXHTML::GetDirectory() { return Framed(xDirectory); }

QString VxQELXHTML::GetDirectoryForLetter(const QString &letter)
{
    return LetterPage(xDirectoryForLetter, myPersonsMenu, letter);
}

QString VxQELXHTML::GetPersonAsQEL(const QString &uniqueID)
{
    if (!myABContactRecordForUniqueID.hasKey(uniqueID))
        return QString();
    return FillPerson(myABContactRecordForUniqueID.value(uniqueID).value<AddressBookContact>());
}

QString VxQELXHTML::FillPerson(const AddressBookContact &contact) { return VxPersonPage(*this).FillPerson(contact); }

QString VxQELXHTML::CardFileOf(const QString &uniqueID)
{
    if (!myABContactRecordForUniqueID.hasKey(uniqueID))
        return QString();
    try {
        return theAB.CurrentFile(myABContactRecordForUniqueID.value(uniqueID).value<AddressBookContact>());
    } catch (const KeyNotFoundException &) {
        return QString(); // deleted since the snapshot
    }
}

VxVCardDownload VxQELXHTML::GetVcardForPersonAsQJRN(const QString &uniqueID)
{
    // The snapshot's map finds the card at once where a walk over every
    // card would take a step per card.
    if (!myABContactRecordForUniqueID.hasKey(uniqueID))
        return VxVCardDownload();
    const AddressBookContact contact = myABContactRecordForUniqueID.value(uniqueID).value<AddressBookContact>();
    const AddressBook::ReadScope oneState(theAB);
    try {
        QByteArray charset;
        const QByteArray text = contact.VCard(&charset);
        return VxVCardDownload(text, charset, GetNiceNameForContact(contact));
    } catch (const KeyNotFoundException &) {
        return VxVCardDownload(); // deleted since the snapshot
    }
}

// Group pages

void VxQELXHTML::FillGroupOverview()
{
    QList<VxGroupRows::Entry> entries;
    for (const AddressBookGroup &group : theAB.Groups()) {
        const QList<AddressBookContact> members = group.Contacts();
        // a member named twice is one member, as on the members page
        const int count = int(QSet<AddressBookContact>(members.begin(), members.end()).size());
        entries << VxGroupRows::Entry{group.Name(), GetHashForGroup(group.UniqueID()), count};
        VxYield::Yield();
    }
    xGroups = Framed(QStringLiteral("<div class='subMenuButtons'></div>")
                     + ListPage(VxPersonRows::Table{VxGroupRows::Sorted(entries), QString()}));
}

QString VxQELXHTML::FillGroups(const QList<AddressBookContact> &contacts, const QString &groupName)
{
    return MembersPage(groupName, myPersonRows.ForContacts(contacts));
}

QString VxQELXHTML::GetGroupsAsQJRN() { return xGroups; }

QString VxQELXHTML::GetMembersOfGroup(const QString &uniqueID)
{
    return xGroupMembers.hasKey(uniqueID) ? xGroupMembers.value(uniqueID).toString() : QString();
}

// Company pages

QString VxQELXHTML::FillCompanyForCompanyName(const ContactSet &contacts)
{
    if (contacts.isEmpty())
        return QString();
    // Each card is on one company's page only, so the rows are made here
    // rather than kept for other lists. The company is the page's headline,
    // so the names leave it out.
    QList<VxPersonRows::Entry> entries;
    for (const AddressBookContact &contact : contacts) {
        entries << VxPersonRows::Entry{GetNiceNameForContact(contact), GetHashForPerson(contact.UniqueID()), QString()};
        VxYield::Yield();
    }
    return MembersPage(contacts.first().CompanyName().Text(), VxPersonRows::Sorted(entries));
}

void VxQELXHTML::FillCompanies()
{
    xCompanies = myCompaniesMenu.Text(QString()) + ListPage(VxCompanyRows::ForContacts(allContacts, PersonLinks()));
}

void VxQELXHTML::FillCompanies(const QString &letter, const ContactSet &contacts)
{
    // the menu is added per request, with the letter marked
    xCompaniesForLetter.setValue(letter, ListPage(VxCompanyRows::ForContacts(contacts, PersonLinks())));
}

QString VxQELXHTML::GetCompaniesAsQEL() { return Framed(xCompanies); }

QString VxQELXHTML::GetCompaniesForLetterAsQEL(const QString &letter)
{
    return LetterPage(xCompaniesForLetter, myCompaniesMenu, letter);
}

QString VxQELXHTML::GetMembersOfCompany(const QString &companyName)
{
    return xCompaniesForCompanyName.hasKey(companyName) ? xCompaniesForCompanyName.value(companyName).toString()
                                                        : QString();
}

// Birthdays

void VxQELXHTML::FillBirthdays()
{
    xBirthdays.Build(allContacts, PersonLinks(), ContactLimit());
}

QString VxQELXHTML::GetBirthdaysAsQEL() { return xBirthdays.Page(QDate::currentDate().month()); }

// Search

QString VxQELXHTML::FindRecordsForPattern(const QString &pattern)
{
    return tmpNames.FindRecordsForPattern(pattern, [this](const QString &uniqueID) { return GetHashForPerson(uniqueID); });
}
