#include "VxPageDispatch.h"

#include "VxBuiltInFiles.h"
#include "VxBuiltInPages.h"
#include "VxHTTPRequestParser.h"
#include "VxPageFrame.h"
#include "VxPageRequest.h"
#include "VxInstanceDetector.h"
#include "VxWebServices.h"
#include "platform/framework/RuntimeException.h"
#include "pages/VxAddressBookPages.h"
#include "pages/VxQELXHTML.h"
#include "pages/VxResourceCache.h"
#include "portal/VxPortlet.h"

#include <QDateTime>

#include <algorithm>

#include <QHash>
#include <QMutex>
#include <QUrl>
#include <QVarLengthArray>

#include <optional>

namespace {

struct Body
{
    Body(const QString &t) : text(t) {}
    QString text;
};

// A request that lacks a parameter its operation needs, or whose parameter
// is not of the form it needs, is a bad request.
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

VxQELXHTML &generator(const VxPageRequest &request)
{
    if (!request.pages)
        throw NilObjectException(QStringLiteral("The address book is not ready yet."));
    return *request.pages;
}

VxAddressBookPages &pages(const VxPageRequest &request)
{
    return installedPages ? *installedPages : generator(request);
}

// The symbol of a chart page; a text that cannot name one is a bad request.
QString chartSymbol(const VxPageRequest &request)
{
    const QString symbol =
        request.HasParam(QStringLiteral("id")) ? request.Param(QStringLiteral("id")) : QStringLiteral("AAPL");
    if (!VxResourceCache::IsChartSymbol(symbol))
        throw MissingParameter();
    return symbol;
}

QString operationOf(const VxPageRequest &request)
{
    return request.HasParam(QStringLiteral("op")) ? request.Param(QStringLiteral("op")) : QStringLiteral("welcome");
}

Dictionary neighbours()
{
    VxWebServices *app = VxWebServices::instance();
    return app && app->theInstanceDetector ? app->theInstanceDetector->GetOtherServerURLs() : Dictionary();
}

// A reply read from the person's card as it is now names the card's file, so
// that a kept copy goes when the file changes. One that is not to be kept
// needs no name: the page looks at the file once.
template <typename Read> Read live(VxPageRequest &request, const QString &uniqueID, const Read &read)
{
    if (!request.keepable)
        return read;
    request.liveFile = pages(request).CardFileOf(uniqueID);
    if (request.liveFile.isEmpty())
        request.keepable = false;
    return read;
}

Body portletPage(VxPortlet *portlet, VxPageRequest &request)
{
    if (!portlet)
        return VxBuiltInPages::NoneAvailable();
    VxPortletRequest asked;
    asked.parameters = request.params;
    asked.posted = request.method.compare(QLatin1String("POST"), Qt::CaseInsensitive) == 0;
    // What the portlet refuses (400) or does not have (404) comes back as
    // the empty text, which becomes the none-available page.
    const QString page = portlet->HandleRequest(asked);
    request.status = asked.status;
    return page;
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
    {"start", [](VxPageRequest &r) -> Body { return VxBuiltInPages::StartPage(r.board, r.tasks, r.status); }},
    {"stock", [](VxPageRequest &r) -> Body {
         // The chart it shows may leave the image cache.
         r.keepable = false;
         return pages(r).GetPortletFor(QStringLiteral("stock"), chartSymbol(r));
     }},
    {"persons", [](VxPageRequest &r) -> Body {
         return r.HasParam(QStringLiteral("letter")) ? pages(r).GetDirectoryForLetter(r.Param(QStringLiteral("letter")))
                                                     : pages(r).GetDirectory();
     }},
    {"companies", [](VxPageRequest &r) -> Body {
         return r.HasParam(QStringLiteral("letter"))
                    ? pages(r).GetCompaniesForLetterAsQEL(r.Param(QStringLiteral("letter")))
                    : pages(r).GetCompaniesAsQEL();
     }},
    {"groups", [](VxPageRequest &r) -> Body { return pages(r).GetGroupsAsQJRN(); }},
    {"birthdays", [](VxPageRequest &r) -> Body {
         // The coming birthdays first: the page holds for the day.
         r.keepUntil = QDateTime(QDate::currentDate().addDays(1), QTime(0, 0)).toSecsSinceEpoch();
         return pages(r).GetBirthdaysAsQEL();
     }},
    {"settings", [](VxPageRequest &) -> Body { return VxBuiltInPages::Settings(); }},
    {"board", [](VxPageRequest &r) -> Body { return portletPage(r.board, r); }},
    {"tasks", [](VxPageRequest &r) -> Body { return portletPage(r.tasks, r); }},
    {"search", [](VxPageRequest &r) -> Body {
         if (r.HasParam(QStringLiteral("q")))
             return QStringLiteral("<b> Not yet implemented. </b>");
         if (r.HasParam(QStringLiteral("xq")))
             return pages(r).FindRecordsForPattern(r.Param(QStringLiteral("xq")));
         return VxBuiltInPages::Search();
     }},
    {"company", [](VxPageRequest &r) -> Body { return pages(r).GetMembersOfCompany(required(r, QStringLiteral("companyName"))); }},
    {"group", [](VxPageRequest &r) -> Body {
         const QString groupID = required(r, QStringLiteral("groupID"));
         VxAddressBookPages &p = pages(r);
         return p.GetMembersOfGroup(p.GetGroupForHash(groupID));
     }},
    {"person", [](VxPageRequest &r) -> Body {
         VxAddressBookPages &p = pages(r);
         const QString uniqueID = p.GetPersonForHash(required(r, QStringLiteral("personID")));
         return live(r, uniqueID, p.GetPersonAsQEL(uniqueID));
     }},
    {"error", [](VxPageRequest &) -> Body { return VxBuiltInPages::NoneAvailable(); }},
    {"about", [](VxPageRequest &) -> Body { return VxBuiltInPages::About(); }},
    {"friends", [](VxPageRequest &r) -> Body {
         r.keepable = false;
         return VxBuiltInPages::NeighbourhoodPage(neighbours(), QStringLiteral("Currently, no other servers are available."));
     }},
    {"files", [](VxPageRequest &r) -> Body {
         r.keepable = false;
         return VxBuiltInPages::NeighbourhoodPage(neighbours(), QStringLiteral("No files available."));
     }},
    {"welcome", [](VxPageRequest &) -> Body { return VxBuiltInPages::Welcome(); }},
};

// The files of the site: bytes with their content type.
struct File
{
    QByteArray bytes;
    QByteArray type;
};

const QString kEmbLink = QStringLiteral("qel?op=emb&name=");

// The built-in style sheets and scripts never change while the program
// runs: each is made ready for sending once.
QByteArray builtInFile(bool styleSheet, const QString &name)
{
    // Asked for on every serving thread.
    static QMutex lock;
    const QMutexLocker locker(&lock);
    static QHash<QString, QByteArray> ready;
    const QString key = (styleSheet ? QStringLiteral("style:") : QStringLiteral("script:")) + name;
    const auto it = ready.constFind(key);
    if (it != ready.constEnd())
        return *it;
    QString text = styleSheet ? VxBuiltInFiles::StyleSheet(name) : VxBuiltInFiles::Script(name);
    const QByteArray bytes = text.replace(QStringLiteral("[[emb]]"), kEmbLink).toUtf8();
    // Only names that have a text are kept, so requests cannot grow the table.
    if (!bytes.isEmpty())
        ready.insert(key, bytes);
    return bytes;
}

QByteArray typeForName(const QString &name)
{
    if (name.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive))
        return "image/gif";
    if (name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        return "image/png";
    if (name.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive)
        || name.endsWith(QLatin1String(".jpeg"), Qt::CaseInsensitive))
        return "image/jpeg";
    return "application/octet-stream";
}

struct FileOperation
{
    const char *name;
    File (*file)(VxPageRequest &);
};

// Tested before the pages, in this order; the page generator answers a key
// it does not hold with "-".
const FileOperation fileOperations[] = {
    {"cache", [](VxPageRequest &r) {
         r.keepable = false; // the image cache has its own limit
         const QString hash = required(r, QStringLiteral("hash"));
         const QByteArray bytes = generator(r).GetCachedForHash(hash);
         const QByteArray type = VxResourceCache::ImageType(bytes);
         return File{bytes, type.isEmpty() ? QByteArray("image/png") : type};
     }},
    {"style", [](VxPageRequest &r) {
         return File{builtInFile(true, r.cookies.value(QStringLiteral("style")).toString()), "text/css"};
     }},
    {"script", [](VxPageRequest &r) {
         return File{r.HasParam(QStringLiteral("name")) ? builtInFile(false, r.Param(QStringLiteral("name")))
                                                        : QByteArray("<!-- NO FOUND -->"),
                     "text/javascript"};
     }},
    {"emb", [](VxPageRequest &r) {
         const QString name = required(r, QStringLiteral("name"));
         return File{generator(r).GetCachedLocalForHash(name), typeForName(name)};
     }},
};

// The parameters each operation reads, besides "op", "asVCard" and "style",
// which every page may read. A page is made from these alone (see
// ShapingQuery), so a name missing here shows at once as a page that lacks it.
struct OperationParameters
{
    const char *operation;
    const char *names[4];
};
const OperationParameters operationParameters[] = {
    {"splitCols", {"URL"}},
    {"splitRows", {"URL"}},
    {"stock", {"id"}},
    {"persons", {"letter"}},
    {"companies", {"letter"}},
    {"board", {"sub", "article"}},
    {"tasks", {"sub", "rowid", "ownedBy", "delegatedTo"}},
    {"search", {"q", "xq"}},
    {"company", {"companyName"}},
    {"group", {"groupID"}},
    {"person", {"personID"}},
    {"cache", {"hash"}},
    {"script", {"name"}},
    {"emb", {"name"}},
};
const char *const everyPageReads[] = {"op", "asVCard", "style"};

// The none-available page as the answer, with the given status.
QByteArray noneAvailable(VxPageRequest &request, int status)
{
    const QByteArray page = VxPageDispatch::ProcessContentPage(QStringLiteral("error"), request).toUtf8();
    request.status = status;
    request.type = "text/html";
    return page;
}

// A person's card as a download: the bytes its file holds, which no
// placeholder pass may change.
QByteArray vCard(VxPageRequest &request)
{
    QString personID;
    try {
        personID = required(request, QStringLiteral("personID"));
    } catch (const MissingParameter &) {
        return noneAvailable(request, 400);
    }
    VxAddressBookPages &p = pages(request);
    const QString uniqueID = p.GetPersonForHash(personID);
    const VxVCardDownload card = live(request, uniqueID, p.GetVcardForPersonAsQJRN(uniqueID));
    // The card is there, but its bytes are being written: asked again in a
    // moment, it comes whole.
    if (card.IsBeingSaved()) {
        request.retryAfter = 1;
        return noneAvailable(request, 503);
    }
    if (card.IsEmpty())
        return noneAvailable(request, 404);
    request.type = "text/vcard; charset=" + card.Charset().toLower();
    request.attachment = card.FileName();
    return card.Text();
}

Body choose(const QString &op, VxPageRequest &request)
{
    for (const Operation &operation : operations)
        if (op.compare(QLatin1String(operation.name), Qt::CaseInsensitive) == 0)
            return operation.page(request);
    return VxBuiltInPages::NoneAvailable();
}

} // namespace

bool VxPageDispatch::IsCrossSiteWrite(const VxPageRequest &request)
{
    if (request.method.compare(QLatin1String("POST"), Qt::CaseInsensitive) != 0)
        return false;
    const QString sender = request.origin.isEmpty() ? request.referer : request.origin;
    if (sender.isEmpty())
        return false;
    // "null" (a sandboxed or local page) and anything else without a web
    // address's host is another site too.
    const QUrl from(sender);
    const QString scheme = from.scheme().toLower();
    if (from.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return true;
    const QUrl to(QStringLiteral("http://") + request.host);
    if (request.host.isEmpty() || !to.isValid() || to.host().isEmpty())
        return true;
    // A Host without a port is the default port of the scheme the page
    // was loaded with (a proxy may add https in front).
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    return from.host() != to.host() || from.port(defaultPort) != to.port(defaultPort);
}

void VxPageDispatch::InstallAddressBookPages(VxAddressBookPages *pages) { installedPages = pages; }

bool VxPageDispatch::SafeOffMainThread(const VxPageRequest &request)
{
    static const char *const safe[] = {"splitCols", "splitRows", "persons", "companies", "groups",  "birthdays",
                                       "settings",  "company",   "group",   "error",     "about",   "welcome",
                                       "style",     "script"};
    if (installedPages || !request.pages || request.HasParam(QStringLiteral("asVCard")))
        return false;
    const QString op = operationOf(request);
    return std::any_of(std::begin(safe), std::end(safe),
                       [&op](const char *name) { return op.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; });
}

bool VxPageDispatch::ReadsCardFile(const VxPageRequest &request)
{
    return !installedPages && request.pages
           && operationOf(request).compare(QLatin1String("person"), Qt::CaseInsensitive) == 0;
}

QByteArray VxPageDispatch::ShapingQuery(QByteArrayView query)
{
    struct Piece
    {
        QByteArrayView name;
        QByteArrayView value;
        QByteArrayView whole;
    };
    QVarLengthArray<Piece, 8> pieces;
    VxHTTPRequestParser::ForEachParameter(query, [&pieces](QByteArrayView name, QByteArrayView value,
                                                           QByteArrayView piece) {
        pieces.append({name, value, piece});
    });
    // Names compare as the page finds its parameters (VxPageRequest::ParamKey),
    // or a page made from this query would lack one the whole query gives it.
    const auto same = [](QByteArrayView name, const char *known) {
        return Dictionary::sameName(QUtf8StringView(name.data(), name.size()), QLatin1StringView(known));
    };
    // The operation as the page finds it: the last "op" as written, else
    // the value of the first name that is "op" without letter case (the
    // last of that spelling).
    const auto opValue = [&pieces, &same]() -> std::optional<QByteArrayView> {
        QByteArrayView spelling;
        for (const Piece &p : pieces)
            if (p.name == "op" || (spelling.isNull() && same(p.name, "op")))
                spelling = p.name;
        if (spelling.isNull())
            return std::nullopt;
        QByteArrayView value;
        for (const Piece &p : pieces)
            if (p.name == spelling)
                value = p.value;
        return value;
    }();
    const QString op = opValue ? QString::fromUtf8(VxHTTPRequestParser::FormDecoded(*opValue)) : QString();
    const char *const *names = nullptr;
    for (const OperationParameters &o : operationParameters)
        if (opValue && op.compare(QLatin1String(o.operation), Qt::CaseInsensitive) == 0)
            names = o.names;
    const auto reads = [names, &same](QByteArrayView name) {
        const auto isName = [name, &same](const char *known) { return known && same(name, known); };
        return std::any_of(std::begin(everyPageReads), std::end(everyPageReads), isName)
               || (names && std::any_of(names, names + std::size(OperationParameters{}.names), isName));
    };
    QByteArray shaped;
    shaped.reserve(query.size());
    for (const Piece &p : pieces) {
        if (!reads(p.name))
            continue;
        if (!shaped.isEmpty())
            shaped += '&';
        shaped += p.whole;
    }
    return shaped;
}

bool VxPageDispatch::NeedsFetch(VxPageRequest &request, QObject *context, const std::function<void(int status)> &ready)
{
    if (installedPages || !request.pages || request.HasParam(QStringLiteral("asVCard"))
        || operationOf(request).compare(QLatin1String("stock"), Qt::CaseInsensitive) != 0)
        return false;
    QString symbol;
    try {
        symbol = chartSymbol(request);
    } catch (const MissingParameter &) {
        return false; // answered as a bad request without a fetch
    }
    if (request.pages->HasChart(symbol))
        return false;
    request.pages->FetchChart(symbol, context, ready);
    return true;
}

QByteArray VxPageDispatch::Reply(VxPageRequest &request)
{
    request.status = 200;
    request.type = "text/html";
    if (IsCrossSiteWrite(request))
        return noneAvailable(request, 403);
    const QString op = operationOf(request);
    if (request.HasParam(QStringLiteral("asVCard"))) {
        if (op.compare(QLatin1String("person"), Qt::CaseInsensitive) == 0)
            return vCard(request);
        const QByteArray card = ProcessContentPage(op, request).toUtf8();
        // The none-available page stays a page.
        if (request.status == 200)
            request.type = "text/x-vcard";
        return card;
    }
    for (const FileOperation &operation : fileOperations) {
        if (op.compare(QLatin1String(operation.name), Qt::CaseInsensitive) != 0)
            continue;
        File file;
        try {
            file = operation.file(request);
        } catch (const MissingParameter &) {
            return noneAvailable(request, 400);
        }
        if (file.bytes == "-")
            return noneAvailable(request, 404);
        request.type = file.type;
        return file.bytes;
    }
    return ProcessContentPage(op, request).toUtf8();
}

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
    if (body.text == VxBuiltInPages::NoneAvailable() && request.status == 200)
        request.status = 404;
    return VxPageFrame::Fill(body.text, request);
}
