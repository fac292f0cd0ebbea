#pragma once

#include <QString>

class VxAddressBookPages;
struct VxPageRequest;

// Turns a request's operation into the complete reply body. A request that
// lacks a parameter its operation needs gets the none-available page with the
// status 400; an unknown operation, or a page or file its source does not
// have, gets that page with the status 404. Errors (no page generator yet, a
// failing page source) pass to the caller, which answers with the
// none-available page.
class VxPageDispatch
{
public:
    // The whole answer to a request of the site, by its "op": the vCard form
    // (any operation with "asVCard"; for "person" the card's own bytes as a
    // download), a file ("cache", "style", "script", "emb") or a page. Sets
    // the request's status, content type and download name.
    static QByteArray Reply(VxPageRequest &request);
    // The page for an operation: chooses it and runs the placeholder pass
    // over it.
    static QString ProcessContentPage(const QString &op, VxPageRequest &request);
    // Puts other address-book pages in place of the running page
    // generator's (null restores them).
    static void InstallAddressBookPages(VxAddressBookPages *pages);
};
