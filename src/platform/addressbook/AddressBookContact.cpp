/*
 * Answers a contact's values by asking the book for its card at each call. Every value getter goes
 * through card(), which throws NilObjectException for a default-constructed contact and otherwise
 * returns what AddressBook::CurrentCard gives at that moment. Copies share one const Handle.
 * Equality and hashing go by the book and the unique ID alone, so contacts made with different
 * files or keys for one ID compare equal.
 */
#include "AddressBookContact.h"

#include "AddressBookCard.h"

#include "platform/framework/RuntimeException.h"

#include <QHash>

AddressBookContact::AddressBookContact(const AddressBook &book, const QString &file, const QString &key,
                                       const QString &uniqueID)
    : h(QSharedPointer<Handle>::create(Handle{book, file, key, uniqueID}))
{
}

// Unlike the value getters, these three read only the handle, and they give the empty text for a
// null contact instead of throwing.
QString AddressBookContact::UniqueID() const { return h ? h->uniqueID : QString(); }

QString AddressBookContact::File() const { return h ? h->file : QString(); }

QString AddressBookContact::Key() const { return h ? h->key : QString(); }

QSharedPointer<const AddressBookCard> AddressBookContact::card() const
{
    if (!h)
        throw NilObjectException(QStringLiteral("No address book card."));
    // Each call asks the book anew, so two reads in a row may see different states of the file.
    return h->book.CurrentCard(*this);
}

QVariant AddressBookContact::Value(const QString &property) const
{
    // The card is fetched before the name is matched, so even an unknown name throws for a null
    // contact or for a card that is gone.
    const auto c = card();
    if (property == QLatin1String("Title"))
        return c->title;
    if (property == QLatin1String("Middle"))
        return c->middleName;
    if (property == QLatin1String("Nickname"))
        return c->nickname;
    if (property == QLatin1String("JobTitle"))
        return c->jobTitle;
    if (property == QLatin1String("ABDepartment"))
        return c->department;
    if (property == QLatin1String("Creation"))
        return c->creation;
    if (property == QLatin1String("Modification"))
        return AddressBookCard::TimestampText(c->revision);
    return QVariant();
}

// Single gives no entry for an empty field, so a card without a first name reads as Count() 0, not
// as one empty entry.
AddressBookData AddressBookContact::FirstName() const { return AddressBookData::Single(card()->firstName); }
AddressBookData AddressBookContact::LastName() const { return AddressBookData::Single(card()->lastName); }
AddressBookData AddressBookContact::CompanyName() const { return AddressBookData::Single(card()->company); }
AddressBookData AddressBookContact::Birthday() const { return AddressBookData::Single(card()->birthday); }
AddressBookData AddressBookContact::Homepage() const { return AddressBookData::Single(card()->homepage); }
AddressBookData AddressBookContact::Note() const { return AddressBookData::Single(card()->note); }
AddressBookData AddressBookContact::EmailAddresses() const { return AddressBookData(card()->emails); }
AddressBookData AddressBookContact::PhoneNumbers() const { return AddressBookData(card()->phones); }
AddressBookData AddressBookContact::Addresses() const { return AddressBookData(card()->addresses); }
AddressBookData AddressBookContact::ICQNumbers() const { return AddressBookData(card()->icq); }
AddressBookData AddressBookContact::JabberScreenNames() const { return AddressBookData(card()->jabber); }
AddressBookData AddressBookContact::AIMScreenNames() const { return AddressBookData(card()->aim); }
AddressBookData AddressBookContact::MSNScreenNames() const { return AddressBookData(card()->msn); }

QByteArray AddressBookContact::VCard() const
{
    if (!h)
        throw NilObjectException(QStringLiteral("No address book card."));
    return h->book.CurrentCardText(*this);
}

QByteArray AddressBookContact::VCard(QByteArray *charset) const
{
    const QByteArray text = VCard();
    // A null text leaves *charset as the caller set it.
    if (text.isNull())
        return text;
    // Text in UTF-8 that names no character set and has no quoted-printable
    // value is read in UTF-8 alone: what the parser would tell, without
    // reading the card a second time.
    const QByteArray upper = text.toUpper();
    // The check ignores case, so a line such as "tel;charset=utf-8:..." still goes to the parser.
    if (!upper.contains("CHARSET") && !upper.contains("QUOTED-PRINTABLE") && QByteArrayView(text).isValidUtf8()) {
        *charset = QByteArrayLiteral("UTF-8");
        return text;
    }
    // Only the first card's charset is reported. A text with no cards is reported as UTF-8 and
    // left unchanged, and an empty charset from the parser sends the whole text through ToUtf8.
    const QList<VCardParser::Card> cards = VCardParser::Parse(text);
    *charset = cards.isEmpty() ? QByteArrayLiteral("UTF-8") : cards.first().charset;
    if (!charset->isEmpty())
        return text;
    *charset = QByteArrayLiteral("UTF-8");
    return VCardParser::ToUtf8(text);
}

bool AddressBookContact::operator==(const AddressBookContact &other) const
{
    // Two null contacts are equal, and a null one never equals a non-null one.
    if (h == other.h)
        return true;
    return h && other.h && h->book == other.h->book && h->uniqueID == other.h->uniqueID;
}

// Hashing the unique ID alone agrees with operator==; contacts of two books with one ID share a
// hash without being equal.
size_t qHash(const AddressBookContact &contact, size_t seed) { return qHash(contact.UniqueID(), seed); }
