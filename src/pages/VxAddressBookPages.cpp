/*
 * Keeps a process-wide generation counter that moves on each construction, destruction and
 * explicit SnapshotChanged call. Callers compare Generation values to tell that the address-book
 * snapshot changed. The page builders here return empty text, a fixed no-findings message or an
 * empty VxVCardDownload, and the hash lookups return "illegal".
 */
#include "VxAddressBookPages.h"

#include <atomic>

namespace {
// Atomic, so Generation can be read on one thread while another thread bumps it.
std::atomic<quint64> generation{1};
}

// Both constructing and destroying count as a change, so a value read before either no longer
// matches.
VxAddressBookPages::VxAddressBookPages() { SnapshotChanged(); }

VxAddressBookPages::~VxAddressBookPages() { SnapshotChanged(); }

quint64 VxAddressBookPages::Generation() { return generation.load(std::memory_order_acquire); }

// The acquire-release increment pairs with the acquire load in Generation.
void VxAddressBookPages::SnapshotChanged() { generation.fetch_add(1, std::memory_order_acq_rel); }

QString VxAddressBookPages::CardFileOf(const QString &) { return QString(); }

QString VxAddressBookPages::GetPortletFor(const QString &, const QString &) { return QString(); }
QString VxAddressBookPages::GetDirectory() { return QString(); }
QString VxAddressBookPages::GetDirectoryForLetter(const QString &) { return QString(); }
QString VxAddressBookPages::GetCompaniesAsQEL() { return QString(); }
QString VxAddressBookPages::GetCompaniesForLetterAsQEL(const QString &) { return QString(); }
QString VxAddressBookPages::GetMembersOfCompany(const QString &) { return QString(); }
QString VxAddressBookPages::GetGroupsAsQJRN() { return QString(); }
QString VxAddressBookPages::GetMembersOfGroup(const QString &) { return QString(); }
QString VxAddressBookPages::GetBirthdaysAsQEL() { return QString(); }
// The hash lookups answer "illegal" rather than empty text.
QString VxAddressBookPages::GetGroupForHash(const QString &) { return QStringLiteral("illegal"); }
QString VxAddressBookPages::GetPersonForHash(const QString &) { return QStringLiteral("illegal"); }
QString VxAddressBookPages::GetPersonAsQEL(const QString &) { return QString(); }
VxVCardDownload VxAddressBookPages::GetVcardForPersonAsQJRN(const QString &) { return VxVCardDownload(); }

QString VxAddressBookPages::FindRecordsForPattern(const QString &)
{
    return QStringLiteral("No findings. Please change your query string.");
}
