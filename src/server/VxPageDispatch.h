#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

class QObject;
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
    // Whether the answer to the request must wait for something fetched
    // first: the image of a chart page that is not in the cache yet. The
    // fetch then starts, and ready is called from the event loop once it has
    // ended, with 0, or with the status to answer with instead (502, 503, 504);
    // not at all once the context is gone.
    static bool NeedsFetch(VxPageRequest &request, QObject *context, const std::function<void(int status)> &ready);
    // Whether the request is a write (a POST) that a page of another site
    // sent: its Origin, or without one its Referer, names another host or
    // port than its Host. A browser sends one of them with a form, so a
    // form of another site cannot write in the name of a visitor who may
    // (password included); a request with neither (a script) is no such
    // write. Reply refuses it with 403.
    static bool IsCrossSiteWrite(const VxPageRequest &request);
    // Whether the answer is made only from what never changes once it is
    // there (the snapshot's list pages, the built-in pages and files) and
    // from the settings, so that a serving thread may make it; every other
    // answer touches objects of the main thread (the database, live cards,
    // the image cache, the neighbours, the ids the search hands out).
    static bool SafeOffMainThread(const VxPageRequest &request);
    // Whether the answer is a person's page or vCard: made from the snapshot
    // and the card's file as it is now, read through the page generator's
    // address book, which several threads may read at once.
    static bool ReadsCardFile(const VxPageRequest &request);
    // The query of a link or a form's GET as far as it can shape the page:
    // the parameters its operation reads (and those every page reads), as
    // sent and in their order; whatever else a client adds is dropped. A
    // page made from this query is the same for every query that gives it,
    // so kept replies are found by it and junk cannot make them new.
    static QByteArray ShapingQuery(QByteArrayView query);
    // Puts other address-book pages in place of the running page
    // generator's (null restores them).
    static void InstallAddressBookPages(VxAddressBookPages *pages);
};
