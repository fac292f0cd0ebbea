#include "VxQELXHTML.h"

#include "VxContactValues.h"
#include "VxPageText.h"
#include "VxTextOrder.h"
#include "VxPersonPage.h"

#include "core/VxAppServices.h"
#include "platform/framework/RuntimeException.h"
#include "core/VxLoadingStub.h"
#include "core/VxPreferences.h"
#include "core/VxTools.h"
#include "core/VxWinStub.h"
#include "core/VxYield.h"
#include "platform/addressbook/AddressBookCard.h"
#include "platform/framework/SideBySide.h"

#include <QCryptographicHash>
#include <QDate>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>

#include <optional>
#include <vector>

namespace {

constexpr int kMaxProblemLines = 20;
// Around the pages of groups and companies: the frame and an empty menu.
const QString kMembersBefore = QStringLiteral("[[head]]<div class='subMenuButtons'></div>");
const QString kMembersAfter = QStringLiteral("[[foot]]");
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
    const auto breathe = [] { VxYield::Yield(); };
    theAB.SetReadHook(breathe);
    const auto noHookAfterwards = qScopeGuard([this] { theAB.SetReadHook(nullptr); });
    // The window shows before the reading: here reading is parsing every file.
    VxLoadingStub::Show();
    VxLoadingStub::SetMessage(QStringLiteral("Preparing..."));
    QList<QSharedPointer<const AddressBookCard>> cards;
    allContacts = theAB.Contacts(&cards);
    QStringList problems;
    for (const QString &problem : theAB.Problems())
        problems << QStringLiteral("Skipped a card that cannot be read: ") + problem;
    statusLines(problems, QStringLiteral("ADRB: Skipped %1 more cards that cannot be read"));
    statusLines(theAB.Notices(), QStringLiteral("ADRB: %1 more lines about folders and cards read in part"));

    // Each card's names, id, row and link, made once and side by side.
    const int count = int(allContacts.size());
    std::vector<std::optional<VxContactValues>> made(static_cast<size_t>(count));
    SideBySide::Run(count, [&](int i) { made[size_t(i)].emplace(allContacts.at(i), *cards.at(i)); }, breathe);
    cards.clear();
    QList<const VxContactValues *> values;
    values.reserve(count);
    for (const auto &v : made)
        values << &*v;

    // The ids in the cards' order, as the lists hand them out; the indexes.
    QMap<QString, QList<int>> byInitial, byCompanyInitial, byCompany;
    QHash<QString, int> byUniqueID;
    byUniqueID.reserve(count);
    for (int i = 0; i < count; ++i) {
        const VxContactValues &v = *values.at(i);
        byUniqueID.insert(v.contact.UniqueID(), i);
        if (!v.company.isEmpty()) {
            byCompanyInitial[v.companyInitial] << i;
            byCompany[v.company] << i;
        }
        if (!v.nameWithCompany.isEmpty())
            byInitial[v.initial] << i;
        VxYield::Yield();
    }
    myPersonsMenu = VxLetterMenu(QStringLiteral("persons"), byInitial.keys());
    myCompaniesMenu = VxLetterMenu(QStringLiteral("companies"), byCompanyInitial.keys());
    // What holds the contacts themselves: filled side by side with the pages.
    const auto contactsOf = [&values](const QMap<QString, QList<int>> &index) {
        QMap<QString, ContactSet> contacts;
        for (auto it = index.cbegin(); it != index.cend(); ++it) {
            ContactSet &set = contacts[it.key()];
            set.reserve(it->size());
            for (int i : *it)
                set << values.at(i)->contact;
        }
        return contacts;
    };

    // The order of the person lists: by name, then by person id.
    QList<int> rank(count);
    {
        QList<int> ordered(count);
        for (int i = 0; i < count; ++i)
            ordered[i] = i;
        std::sort(ordered.begin(), ordered.end(), [&values](int a, int b) {
            const VxContactValues &x = *values.at(a);
            const VxContactValues &y = *values.at(b);
            const int order = VxTextOrder::Compare(x.sortKey, x.nameWithCompany, y.sortKey, y.nameWithCompany);
            return order != 0 ? order < 0 : x.personID < y.personID;
        });
        for (int i = 0; i < count; ++i)
            rank[ordered.at(i)] = i;
    }
    // A list of these cards in the lists' order, each card once; the rows
    // past the contact limit are only counted.
    const auto personList = [&values, &rank](QList<int> cardsOfList, const QString &headline, const QString &before,
                                             const QString &after) {
        std::sort(cardsOfList.begin(), cardsOfList.end(), [&rank](int a, int b) { return rank.at(a) < rank.at(b); });
        cardsOfList.erase(std::unique(cardsOfList.begin(), cardsOfList.end()), cardsOfList.end());
        const qsizetype shown = std::min<qsizetype>(cardsOfList.size(), ContactLimit());
        const QString note =
            shown < cardsOfList.size() ? VxPageText::LimitNote(int(shown), int(cardsOfList.size())) : QString();
        return ListPage(note, shown, [&](qsizetype i) { return values.at(cardsOfList.at(i))->Row(); }, headline, before,
                        after);
    };
    const auto companyRows = [&values](const QList<int> &cardsOfList) {
        QList<VxCompanyRows::Member> members;
        members.reserve(cardsOfList.size());
        // only the contacts a page shows get their links
        for (int i : cardsOfList)
            if (!values.at(i)->company.isEmpty())
                members << VxCompanyRows::Member{values.at(i)->company,
                                                 members.size() < ContactLimit() ? values.at(i)->Link() : QString()};
        return VxCompanyRows::ForMembers(members);
    };

    const QList<AddressBookGroup> groups = theAB.Groups();
    QList<VxGroupRows::Entry> groupEntries;
    QList<QList<int>> groupMembers;
    for (const AddressBookGroup &group : groups) {
        QList<int> members;
        for (const AddressBookContact &member : group.Contacts())
            members << byUniqueID.value(member.UniqueID(), -1);
        members.removeAll(-1);
        groupMembers << members;
        // a member named twice is one member, as on the members page
        const int distinct = int(QSet<int>(members.cbegin(), members.cend()).size());
        groupEntries << VxGroupRows::Entry{group.Name(), GetHashForGroup(group.UniqueID()), distinct};
        VxYield::Yield();
    }

    // Every page side by side, each into its own place.
    const QList<QString> initials = byInitial.keys();
    const QList<QString> companyInitials = byCompanyInitial.keys();
    const QList<QString> companyNames = byCompany.keys();
    QString directory, groupOverview, companiesPage;
    QList<QString> letterPages(initials.size()), groupPages(groups.size()), companyPages(companyNames.size()),
        companyLetterPages(companyInitials.size());
    QList<std::function<void()>> work;
    work << [&] {
        QList<int> everyone(count);
        for (int i = 0; i < count; ++i)
            everyone[i] = i;
        directory = personList(everyone, QString(), myPersonsMenu.Text(QString(), true), QString());
    };
    work << [&] {
        groupOverview =
            ListPage(VxPersonRows::Table{VxGroupRows::Sorted(groupEntries), QString()}, QString(), kMembersBefore, kMembersAfter);
    };
    work << [&] {
        // the ids in the cards' order, as the lists hand them out
        myIdForUniqueID.reserve(myIdForUniqueID.size() + count);
        for (const VxContactValues *v : std::as_const(values)) {
            myIdForUniqueID.insert(v->contact.UniqueID(), v->personID);
            myHashPerson.setValue(v->personID, v->contact.UniqueID());
        }
    };
    work << [&] {
        myABContactRecordForUniqueID = Dictionary();
        for (const VxContactValues *v : std::as_const(values))
            myABContactRecordForUniqueID.setValue(v->contact.UniqueID(), QVariant::fromValue(v->contact));
    };
    work << [&] {
        myAlphaSortedContacts = contactsOf(byInitial);
        myAlphaSortedCompanies = contactsOf(byCompanyInitial);
        myCompanyIndex = contactsOf(byCompany);
    };
    work << [&] {
        tmpNames.Clear();
        for (const VxContactValues *v : std::as_const(values))
            tmpNames.Add(v->nameWithCompany, v->contact.UniqueID(), v->personID);
        tmpNames.Sort();
    };
    work << [&] {
        QList<VxBirthdayPage::Dated> dated;
        dated.reserve(count);
        for (const VxContactValues *v : std::as_const(values)) {
            int month = 0, day = 0;
            // only the cards the page shows get their links
            if (VxBirthdayPage::MonthAndDay(v->birthday, &month, &day))
                dated << VxBirthdayPage::Dated{v->birthday, dated.size() < ContactLimit() ? v->Link() : QString()};
        }
        xBirthdays.Build(dated, ContactLimit());
    };
    work << [&] {
        QList<int> everyone(count);
        for (int i = 0; i < count; ++i)
            everyone[i] = i;
        companiesPage = ListPage(companyRows(everyone), QString(), myCompaniesMenu.Text(QString()));
    };
    for (int g = 0; g < groups.size(); ++g)
        work << [&, g] {
            groupPages[g] = personList(groupMembers.at(g), MembersHeadline(groups.at(g).Name()), kMembersBefore, kMembersAfter);
        };
    for (int c = 0; c < companyNames.size(); ++c)
        work << [&, c] {
            // The company is the page's headline, so the names leave it out.
            QList<VxPersonRows::Entry> entries;
            for (int i : byCompany.value(companyNames.at(c)))
                entries << VxPersonRows::Entry{values.at(i)->name, values.at(i)->personID, QString()};
            companyPages[c] = MembersPage(companyNames.at(c), VxPersonRows::Sorted(entries));
        };
    // the menus are added per request, with the letter marked
    for (int l = 0; l < initials.size(); ++l)
        work << [&, l] { letterPages[l] = personList(byInitial.value(initials.at(l)), QString(), QString(), QString()); };
    for (int l = 0; l < companyInitials.size(); ++l)
        work << [&, l] { companyLetterPages[l] = ListPage(companyRows(byCompanyInitial.value(companyInitials.at(l)))); };
    SideBySide::Run(int(work.size()), [&work](int i) { work.at(i)(); }, breathe);
    work.clear();

    // The pages take their places in the order the loading window tells.
    VxLoadingStub::SetMessage(QStringLiteral("Filling Person Cache"));
    xDirectory = std::move(directory);
    VxLoadingStub::SetMessage(QStringLiteral("Filling Groups Cache"));
    xGroups = std::move(groupOverview);
    VxLoadingStub::SetMessage(QStringLiteral("Filling Group Detail Cache"));
    xGroupMembers = Dictionary();
    for (int g = 0; g < groups.size(); ++g) {
        VxLoadingStub::SetMessage(QStringLiteral("Building Group '") + groups.at(g).Name() + QStringLiteral("'."));
        xGroupMembers.setValue(groups.at(g).UniqueID(), groupPages.at(g));
        VxYield::Yield();
    }
    groupPages.clear();

    xCompaniesForCompanyName = Dictionary();
    const int companies = int(companyNames.size());
    for (int i = 0; i < companies; ++i) {
        if (i % 40 == 0)
            VxLoadingStub::SetMessage(QStringLiteral("Indexing  '%1 of %2'.").arg(i).arg(companies - 1));
        xCompaniesForCompanyName.setValue(companyNames.at(i), companyPages.at(i));
        VxYield::Yield();
    }
    companyPages.clear();

    VxLoadingStub::SetMessage(QStringLiteral("Filling Birthday Cache"));
    VxLoadingStub::SetMessage(QStringLiteral("Filling Companies Cache"));
    xCompanies = std::move(companiesPage);

    xCompaniesForLetter = Dictionary();
    xDirectoryForLetter = Dictionary();
    for (int l = 0; l < companyInitials.size(); ++l) {
        VxLoadingStub::SetMessage(QStringLiteral("Building Company Index [Letter '") + companyInitials.at(l)
                                  + QStringLiteral("']."));
        xCompaniesForLetter.setValue(companyInitials.at(l), companyLetterPages.at(l));
        VxYield::Yield();
    }
    for (int l = 0; l < initials.size(); ++l) {
        VxLoadingStub::SetMessage(QStringLiteral("Building Contact Index [Letter '") + initials.at(l) + QStringLiteral("']."));
        xDirectoryForLetter.setValue(initials.at(l), letterPages.at(l));
        VxYield::Yield();
    }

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

QString VxQELXHTML::ReadableId(const QString &uniqueID)
{
    return VxTools::ReadableHashForString(QCryptographicHash::hash(uniqueID.toUtf8(), QCryptographicHash::Md5));
}

QString VxQELXHTML::ReadableIdFor(const QString &uniqueID)
{
    // the builders ask for every card's id several times: the digest is made once
    auto it = myIdForUniqueID.constFind(uniqueID);
    if (it != myIdForUniqueID.constEnd())
        return *it;
    const QString id = ReadableId(uniqueID);
    myIdForUniqueID.insert(uniqueID, id);
    return id;
}

QString VxQELXHTML::GetHashForPerson(const QString &uniqueID) { return HandOutId(myHashPerson, uniqueID); }

QString VxQELXHTML::GetHashForGroup(const QString &uniqueID) { return HandOutId(myHashGroup, uniqueID); }

QString VxQELXHTML::HandOutId(Dictionary &handedOut, const QString &uniqueID)
{
    // Pages of several threads hand out ids; almost every one was handed
    // out when the snapshot was made.
    {
        const QReadLocker locked(&myIdLock);
        const auto it = myIdForUniqueID.constFind(uniqueID);
        if (it != myIdForUniqueID.constEnd() && handedOut.value(*it).toString() == uniqueID)
            return *it;
    }
    const QWriteLocker locked(&myIdLock);
    const QString id = ReadableIdFor(uniqueID);
    handedOut.setValue(id, uniqueID);
    return id;
}

QString VxQELXHTML::GetPersonForHash(const QString &id)
{
    const QReadLocker locked(&myIdLock);
    return myHashPerson.hasKey(id) ? myHashPerson.value(id).toString() : QStringLiteral("illegal");
}

QString VxQELXHTML::GetGroupForHash(const QString &id)
{
    const QReadLocker locked(&myIdLock);
    return myHashGroup.hasKey(id) ? myHashGroup.value(id).toString() : QStringLiteral("illegal");
}

// Names

QString VxQELXHTML::ComposeName(const QString &title, const QString &last, const QString &first, const QString &middle,
                                const QString &company, const QString &lastEmail, bool includingCompany)
{
    QString text = title;
    if (!last.isEmpty()) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += last;
    }
    if (!first.isEmpty())
        text = text.isEmpty() ? first : text + QStringLiteral(", ") + first;
    if (!middle.isEmpty())
        text = text.isEmpty() ? middle + QLatin1Char('.') : text + QLatin1Char(' ') + middle + QLatin1Char('.');
    if (!company.isEmpty()) {
        if (text.isEmpty())
            text = company;
        else if (includingCompany)
            text += QStringLiteral(" [") + company + QLatin1Char(']');
    }
    return text.isEmpty() ? lastEmail : text;
}

QString VxQELXHTML::NameFromParts(const AddressBookContact &contact, bool includingCompany) const
{
    // the last address of the list names a card without a name
    QString lastEmail;
    const AddressBookData emails = contact.EmailAddresses();
    for (int i = 0; i < emails.Count(); ++i) {
        lastEmail = emails.Value(i).toString();
        VxYield::Yield();
    }
    return ComposeName(contact.Value(QStringLiteral("Title")).toString(), contact.LastName().Text(),
                       contact.FirstName().Text(), contact.Value(QStringLiteral("Middle")).toString(),
                       contact.CompanyName().Text(), lastEmail, includingCompany);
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
    return PersonLink(GetHashForPerson(contact.UniqueID()), GetNiceNameForContact(contact));
}

QString VxQELXHTML::PersonLink(const QString &personID, const QString &name)
{
    return QStringLiteral("<A HREF='http://[[host]]/qel?op=person&amp;personID=") + personID + QStringLiteral("'> ")
           + VxTools::HTMLForText(name) + QStringLiteral("</A>");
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

QString VxQELXHTML::ListPage(const VxPersonRows::Table &table, const QString &headline, const QString &before,
                             const QString &after)
{
    return ListPage(table.note, 1, [&table](qsizetype) { return table.rows; }, headline, before, after);
}

QString VxQELXHTML::ListPage(const QString &note, qsizetype rows, const std::function<QString(qsizetype)> &rowAt,
                             const QString &headline, const QString &before, const QString &after)
{
    // Written once into one text: the rows of a large book are megabytes,
    // and each copy of them on the way would cost as much again.
    static const QString logo = QStringLiteral("[[companyLogo]]<div class='contentArea'>");
    static const QString tableStart = QStringLiteral(" <table border='0' width='610'>");
    static const QString tableEnd = QStringLiteral("</table> </div>\r");
    QString page = before + logo + headline + note + tableStart;
    for (qsizetype i = 0; i < rows; ++i) {
        const QString row = rowAt(i);
        if (i == 0 && rows > 1)
            page.reserve(page.size() + row.size() * rows * 11 / 10 + tableEnd.size() + after.size());
        page += row;
    }
    page += tableEnd;
    page += after;
    return page;
}

QString VxQELXHTML::MembersHeadline(const QString &name)
{
    return QStringLiteral("<span class='headline'>Members of '") + VxPageText::Escaped(name)
           + QStringLiteral("'</span><br/>&#160;<br/>");
}

QString VxQELXHTML::MembersPage(const QString &name, const VxPersonRows::Table &members)
{
    return ListPage(members, MembersHeadline(name), kMembersBefore, kMembersAfter);
}

QString VxQELXHTML::FillContacts(const QList<AddressBookContact> &contacts, bool withLetterMenu)
{
    const QString menu = withLetterMenu ? myPersonsMenu.Text(QString(), true)
                                        : QStringLiteral("<div class='subMenuButtons'></div>");
    return ListPage(myPersonRows.ForContacts(contacts), QString(), menu);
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
        if (text.isNull())
            return VxVCardDownload::BeingSaved();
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
    xGroups = ListPage(VxPersonRows::Table{VxGroupRows::Sorted(entries), QString()}, QString(), kMembersBefore, kMembersAfter);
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
    xCompanies = ListPage(VxCompanyRows::ForContacts(allContacts, PersonLinks()), QString(), myCompaniesMenu.Text(QString()));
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
