/*
 * Keeps one postal address's five parts exactly as given, with no trimming or checks.
 */
#include "AddressBookAddress.h"

AddressBookAddress::AddressBookAddress(const QString &street, const QString &zip, const QString &city,
                                       const QString &state, const QString &country)
    : myStreet(street), myZip(zip), myCity(city), myState(state), myCountry(country)
{
}
