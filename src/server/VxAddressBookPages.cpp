/*
 * Every page getter returns the shared "none available" page, the two hash lookups return
 * "illegal", the vCard returns the empty text and a search returns a fixed no-findings text.
 * Current chooses the object that serves these requests: an installed one, the app's address book
 * cache, or a single shared fallback instance.
 */
#include "VxAddressBookPages.h"

#include "VxBuiltInPages.h"
#include "core/App.h"
#include "pages/VxQELXHTML.h"

namespace {
// Set only by Install; while non-null, Current returns it before it looks at the app.
VxAddressBookPages *installed = nullptr;
}

VxAddressBookPages::~VxAddressBookPages() = default;

QString VxAddressBookPages::GetPortletFor(const QString &, const QString &) { return VxBuiltInPages::NoneAvailable(); }
QString VxAddressBookPages::GetDirectory() { return VxBuiltInPages::NoneAvailable(); }
QString VxAddressBookPages::GetDirectoryForLetter(const QString &) { return VxBuiltInPages::NoneAvailable(); }
QString VxAddressBookPages::GetCompaniesAsQEL() { return VxBuiltInPages::NoneAvailable(); }
QString VxAddressBookPages::GetCompaniesForLetterAsQEL(const QString &) { return VxBuiltInPages::NoneAvailable(); }
QString VxAddressBookPages::GetMembersOfCompany(const QString &) { return VxBuiltInPages::NoneAvailable(); }
QString VxAddressBookPages::GetGroupsAsQJRN() { return VxBuiltInPages::NoneAvailable(); }
QString VxAddressBookPages::GetMembersOfGroup(const QString &) { return VxBuiltInPages::NoneAvailable(); }
QString VxAddressBookPages::GetBirthdaysAsQEL() { return VxBuiltInPages::NoneAvailable(); }
// The hash lookups answer "illegal", not a page.
QString VxAddressBookPages::GetGroupForHash(const QString &) { return QStringLiteral("illegal"); }
QString VxAddressBookPages::GetPersonForHash(const QString &) { return QStringLiteral("illegal"); }
QString VxAddressBookPages::GetPersonAsQEL(const QString &) { return VxBuiltInPages::NoneAvailable(); }
QString VxAddressBookPages::GetVcardForPersonAsQJRN(const QString &) { return QString(); }

QString VxAddressBookPages::FindRecordsForPattern(const QString &)
{
    return QStringLiteral("No findings. Please change your query string.");
}

// Order: the installed object, then null when there is no app or no cache, then the cache itself
// when it is a VxAddressBookPages, and otherwise the fallback.
VxAddressBookPages *VxAddressBookPages::Current()
{
    if (installed)
        return installed;
    App *app = App::instance();
    if (!app || !app->theABCache)
        return nullptr;
    if (auto *pages = dynamic_cast<VxAddressBookPages *>(app->theABCache))
        return pages;
    // A function-local static: built on first use and then shared by all callers until the program
    // ends.
    static VxAddressBookPages standIn;
    return &standIn;
}

// Passing nullptr makes Current fall back to the app's cache again.
void VxAddressBookPages::Install(VxAddressBookPages *pages) { installed = pages; }
