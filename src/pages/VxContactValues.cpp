/*
 * Computes once per card the values the list pages reuse: the display name with and without the
 * company, the readable person id, both initials, the phone cell markup and a collation key. Row
 * and Link build markup from these fields only when a page asks.
 */
#include "VxContactValues.h"

#include "VxPersonRows.h"
#include "VxQELXHTML.h"
#include "VxTextOrder.h"

#include "platform/addressbook/AddressBookCard.h"

namespace {

QString nameOf(const AddressBookCard &card, bool includingCompany)
{
    // Only the last email address goes to ComposeName; a card without any passes the empty text.
    const QString lastEmail = card.emails.isEmpty() ? QString() : card.emails.last().value.toString();
    return VxQELXHTML::ComposeName(card.title, card.lastName, card.firstName, card.middleName, card.company, lastEmail,
                                   includingCompany);
}

} // namespace

// Initializers run in declaration order, so initial and sortKey can read nameWithCompany, and
// companyInitial can read company, because those are declared earlier.
VxContactValues::VxContactValues(const AddressBookContact &contact, const AddressBookCard &card)
    : contact(contact)
    , name(nameOf(card, false))
    , nameWithCompany(nameOf(card, true))
    , company(card.company)
    , birthday(card.birthday)
    , personID(VxQELXHTML::ReadableId(contact.UniqueID()))
    , initial(VxQELXHTML::InitialOf(nameWithCompany))
    , companyInitial(VxQELXHTML::InitialOf(company))
    , phoneCell(VxPersonRows::PhoneCell(AddressBookData(card.phones)))
    , sortKey(VxTextOrder::SortKey(nameWithCompany))
{
}

QString VxContactValues::Row() const { return VxPersonRows::Row({nameWithCompany, personID, phoneCell}); }

QString VxContactValues::Link() const { return VxQELXHTML::PersonLink(personID, name); }
