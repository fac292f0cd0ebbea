#include "VxPageDispatch.h"

#include "VxBuiltInPages.h"
#include "VxPageFrame.h"
#include "VxPagePortlet.h"
#include "VxPageRequest.h"
#include "VxInstanceDetector.h"
#include "VxWebServices.h"
#include "platform/framework/RuntimeException.h"
#include "pages/VxAddressBookPages.h"
#include "pages/VxQELXHTML.h"

namespace {

struct Body
{
    Body(const QString &t) : text(t) {}
    QString text;
    // A download (the vCard) is the card's own text: the frame's
    // placeholders must not change it.
    bool framed = true;
};

// A request that lacks a parameter its operation needs is a bad request.
struct MissingParameter
{
};

QString required(const VxPageRequest &request, const QString &name)
{
    if (!request.HasParam(name))
        throw MissingParameter();
    return request.Param(name);
}

VxAddressBookPages *installedPages = nullptr;

// The frames of the split views show the site's root when no address is given.
QString frameTarget(const VxPageRequest &request)
{
    const QString url = request.Param(QStringLiteral("URL"));
    return url.isEmpty() ? QStringLiteral("/") : url;
}

VxAddressBookPages &pages()
{
    VxAddressBookPages *pages = installedPages ? installedPages : VxWebServices::Pages();
    if (!pages)
        throw NilObjectException(QStringLiteral("The address book is not ready yet."));
    return *pages;
}

Dictionary neighbours()
{
    VxWebServices *app = VxWebServices::instance();
    return app && app->theInstanceDetector ? app->theInstanceDetector->GetOtherServerURLs() : Dictionary();
}

Body portletPage(VxPagePortlet *portlet, const VxPageRequest &request)
{
    return portlet ? portlet->HandleRequest(request.params) : VxBuiltInPages::NoneAvailable();
}

using Page = Body (*)(VxPageRequest &);

struct Operation
{
    const char *name;
    Page page;
};

// Tested in this order; the first name that equals the operation wins.
const Operation operations[] = {
    {"splitCols", [](VxPageRequest &r) -> Body { return VxBuiltInPages::Frameset(true, frameTarget(r)); }},
    {"splitRows", [](VxPageRequest &r) -> Body { return VxBuiltInPages::Frameset(false, frameTarget(r)); }},
    {"start", [](VxPageRequest &r) -> Body { return VxBuiltInPages::StartPage(r.board, r.tasks); }},
    {"stock", [](VxPageRequest &r) -> Body {
         const QString symbol = r.HasParam(QStringLiteral("id")) ? r.Param(QStringLiteral("id")) : QStringLiteral("AAPL");
         return pages().GetPortletFor(QStringLiteral("stock"), symbol);
     }},
    {"persons", [](VxPageRequest &r) -> Body {
         return r.HasParam(QStringLiteral("letter")) ? pages().GetDirectoryForLetter(r.Param(QStringLiteral("letter")))
                                                     : pages().GetDirectory();
     }},
    {"companies", [](VxPageRequest &r) -> Body {
         return r.HasParam(QStringLiteral("letter"))
                    ? pages().GetCompaniesForLetterAsQEL(r.Param(QStringLiteral("letter")))
                    : pages().GetCompaniesAsQEL();
     }},
    {"groups", [](VxPageRequest &) -> Body { return pages().GetGroupsAsQJRN(); }},
    {"birthdays", [](VxPageRequest &) -> Body { return pages().GetBirthdaysAsQEL(); }},
    {"settings", [](VxPageRequest &) -> Body { return VxBuiltInPages::Settings(); }},
    {"board", [](VxPageRequest &r) -> Body { return portletPage(r.board, r); }},
    {"tasks", [](VxPageRequest &r) -> Body { return portletPage(r.tasks, r); }},
    {"search", [](VxPageRequest &r) -> Body {
         if (r.HasParam(QStringLiteral("q")))
             return QStringLiteral("<b> Not yet implemented. </b>");
         if (r.HasParam(QStringLiteral("xq")))
             return pages().FindRecordsForPattern(r.Param(QStringLiteral("xq")));
         return VxBuiltInPages::Search();
     }},
    {"company", [](VxPageRequest &r) -> Body { return pages().GetMembersOfCompany(required(r, QStringLiteral("companyName"))); }},
    {"group", [](VxPageRequest &r) -> Body {
         const QString groupID = required(r, QStringLiteral("groupID"));
         VxAddressBookPages &p = pages();
         return p.GetMembersOfGroup(p.GetGroupForHash(groupID));
     }},
    {"person", [](VxPageRequest &r) -> Body {
         const QString personID = required(r, QStringLiteral("personID"));
         VxAddressBookPages &p = pages();
         const QString uniqueID = p.GetPersonForHash(personID);
         if (!r.HasParam(QStringLiteral("asVCard")))
             return p.GetPersonAsQEL(uniqueID);
         Body card(p.GetVcardForPersonAsQJRN(uniqueID));
         card.framed = false;
         return card;
     }},
    {"error", [](VxPageRequest &) -> Body { return VxBuiltInPages::NoneAvailable(); }},
    {"about", [](VxPageRequest &) -> Body { return VxBuiltInPages::About(); }},
    {"friends", [](VxPageRequest &) -> Body {
         return VxBuiltInPages::NeighbourhoodPage(neighbours(), QStringLiteral("Currently, no other servers are available."));
     }},
    {"files", [](VxPageRequest &) -> Body {
         return VxBuiltInPages::NeighbourhoodPage(neighbours(), QStringLiteral("No files available."));
     }},
    {"welcome", [](VxPageRequest &) -> Body { return VxBuiltInPages::Welcome(); }},
};

Body choose(const QString &op, VxPageRequest &request)
{
    for (const Operation &operation : operations)
        if (op.compare(QLatin1String(operation.name), Qt::CaseInsensitive) == 0)
            return operation.page(request);
    return VxBuiltInPages::NoneAvailable();
}

} // namespace

void VxPageDispatch::InstallAddressBookPages(VxAddressBookPages *pages) { installedPages = pages; }

QString VxPageDispatch::ProcessContentPage(const QString &op, VxPageRequest &request)
{
    Body body = VxBuiltInPages::NoneAvailable();
    try {
        body = choose(op, request);
    } catch (const MissingParameter &) {
        request.status = 400;
        return VxPageFrame::Fill(body.text, request);
    }
    // A source answers what it does not have with the empty text or the
    // none-available page; both are that page, with the status 404.
    if (body.text.isEmpty())
        body = Body(VxBuiltInPages::NoneAvailable());
    if (body.text == VxBuiltInPages::NoneAvailable())
        request.status = 404;
    return body.framed ? VxPageFrame::Fill(body.text, request) : body.text;
}
