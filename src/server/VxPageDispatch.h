#pragma once

#include <QString>

class VxAddressBookPages;
struct VxPageRequest;

// Turns a request's operation into the complete reply body: chooses the page
// and runs the placeholder pass over it. Errors (a missing parameter, no page
// generator yet, a failing page source) pass to the caller, which answers
// with the none-available page; an unknown operation, or a page its source
// does not have, gets that page with the status 404.
class VxPageDispatch
{
public:
    static QString ProcessContentPage(const QString &op, VxPageRequest &request);
    // Puts other address-book pages in place of the running page
    // generator's (null restores them).
    static void InstallAddressBookPages(VxAddressBookPages *pages);
};
