/*
 * Builds the common frame around each page body and fills its double-bracket placeholders in a
 * single pass. The parts that depend only on the settings are computed once by makeFrame and kept
 * in a shared, read-only Frame: the head split around the per-request pieces, the foot, the footer
 * text, the logo, the friends control and the tab markup for each operation. currentFrame rebuilds
 * that Frame whenever the preferences object or its generation differs from the one it was built
 * from. Fill takes the current frame and the request's op, applies any style parameter, then
 * copies the body while inserting frame pieces or per-request values (host, query, time) where the
 * placeholders stand.
 */
#include "VxPageFrame.h"

#include "VxMaker.h"
#include "VxNavigationBar.h"
#include "VxPageRequest.h"
#include "server/VxWebServices.h"
#include "core/VxPreferences.h"
#include "core/VxTools.h"

#include <QDateTime>
#include <QMutex>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace {

// Null when no VxWebServices instance exists; every preference helper below falls back on that.
const VxPreferences *preferences()
{
    VxWebServices *app = VxWebServices::instance();
    return app ? app->GetPreferences() : nullptr;
}

// Without an application this gives VxPreferences::NotFound(), as a missing key would.
QString textPreference(const QString &key)
{
    const VxPreferences *prefs = preferences();
    return prefs ? prefs->GetProperty(key).toString() : VxPreferences::NotFound();
}

// False both when there is no application and when the setting is off.
bool boolPreference(const QString &key)
{
    const VxPreferences *prefs = preferences();
    return prefs && prefs->GetBool(key);
}

// Each setting's text goes through VxTools::HTMLForText before it is placed inside the markup and
// the mailto attribute.
QString footerInfo()
{
    if (!boolPreference(QStringLiteral("publishServerManagerDetails")))
        return VxMaker::CopyrightNotice() + QStringLiteral(" Generated using <b>Corvello</b>.");
    return QStringLiteral("Local technical support:  <a href='mailto:")
           + VxTools::HTMLForText(textPreference(QStringLiteral("serverManagerEmail"))) + QStringLiteral("'>")
           + VxTools::HTMLForText(textPreference(QStringLiteral("serverManagerName"))) + QStringLiteral("</a>. Server '")
           + VxTools::HTMLForText(textPreference(QStringLiteral("serverName"))) + QStringLiteral("' @ ")
           + VxTools::HTMLForText(textPreference(QStringLiteral("serverCompanyName"))) + QStringLiteral(".");
}

// Empty when the logo is disabled, so a "[[companyLogo]]" placeholder then simply disappears from
// the page.
QString companyLogo()
{
    if (!boolPreference(QStringLiteral("enableCompanyLogo")))
        return QString();
    return QStringLiteral("<div style='float:right; display: inline;'><img class='imgNoBorder' src='")
           + VxTools::HTMLForText(textPreference(QStringLiteral("companyLogoURL")))
           + QStringLiteral("' alt='Company Logo'/> </div>");
}

// Only the site's own looks become a cookie: anything else could carry
// cookie attributes or bytes a header must not hold.
void applyStyleParameter(VxPageRequest &request)
{
    // Without a style parameter the request stays keepable and the cookies are left untouched.
    if (!request.HasParam(QStringLiteral("style")))
        return;
    // The cookie comes from this request: the next one may carry another.
    request.keepable = false;
    // Any other value, including an empty one, leaves the style cookie as it was. The reply is
    // still not keepable in that case.
    const QString style = request.Param(QStringLiteral("style"));
    if (style == QLatin1String("1") || style == QLatin1String("2"))
        request.cookies.setValue(QStringLiteral("style"), style);
}

} // namespace

QString VxPageFrame::Head()
{
    // Built once per process and joined with '\r'; the empty strings become blank lines. It still
    // holds the placeholders "[[styles]]", "[[splitControls]]", "[[friendServersControl]]" and
    // "[[mainNavigation]]", which makeFrame resolves or splits at.
    static const QString head = QStringList{
        QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                       "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">"),
        QStringLiteral("<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"de\" xml:lang=\"de\">"),
        QStringLiteral("<head>"),
        // Inside the head: a document has one root element.
        QStringLiteral("<script type=\"text/javascript\">"),
        QStringLiteral("window.name=\"main\";"),
        QStringLiteral("</script>"),
        QStringLiteral("<title>Corvello - Copyright &#169; ") + VxMaker::Name() + QStringLiteral("</title>")
            + QStringLiteral("\t<meta name=\"author\" content=\"") + VxMaker::Name() + QStringLiteral(", ")
            + VxMaker::HomePage() + QStringLiteral("\" />")
            + QStringLiteral(" \t<meta name=\"robots\" content=\"follow\" />")
            + QStringLiteral(" \t<meta name=\"robots\" content=\"index\" />")
            + QStringLiteral(" \t<meta name=\"revisit-after\" content=\"1 days\" />")
            + QStringLiteral(" \t<meta name=\"generator\" content=\"Corvello by ") + VxMaker::Name()
            + QStringLiteral(", ") + VxMaker::HomePage() + QStringLiteral("\" />")
            + QStringLiteral(" \t<meta name=\"copyright\" content=\"Copyright &#169; ") + VxMaker::Name()
            + QStringLiteral(". All rights reserved.\" />")
            + QStringLiteral(" \t<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" />"),
        QStringLiteral("<link rel=\"Start\" href=\"/\" />"),
        QStringLiteral("<link rel=\"Help\" href=\"qel?op=welcome\" />"),
        QStringLiteral("<link href=\"mailto:") + VxMaker::SupportEmail() + QStringLiteral("\" rev=\"made\" />"),
        QStringLiteral("[[styles]]"),
        QStringLiteral("</head>"),
        QStringLiteral("<body class=\"tech\">"),
        QString(),
        QString(),
        QStringLiteral("<div class=\"mainMenuArea\">"),
        QString(),
        QStringLiteral("<div class=\"userLabel\">"),
        QStringLiteral("  <div class=\"userLabelRight\"> </div> <div class=\"userLabelInner\"> <a href=\"")
            + VxMaker::HomePage() + QStringLiteral("\">") + VxMaker::Name() + QStringLiteral("</a> </div>"),
        QStringLiteral("\t<div class=\"userLabelLeft\"></div> <div class=\"userLabelRight\"> </div>"),
        QStringLiteral("  <div class=\"userLabelInner\"> <a href=\"qel?op=settings\">Settings...</a> </div>"),
        QStringLiteral("\t<div class=\"userLabelLeft\"></div>"),
        QStringLiteral("[[splitControls]]"),
        QStringLiteral("[[friendServersControl]]"),
        QString(),
        QStringLiteral("</div>"),
        QStringLiteral("<div class=\"navigation\"><div class=\"navTabs\">"),
        QStringLiteral("[[mainNavigation]]"),
        QStringLiteral("</div></div>"),
        QStringLiteral("</div>"),
        QStringLiteral("<div class=\"OuterContentArea\">"),
    }.join(QLatin1Char('\r'));
    return head;
}

// A new string on each call, so makeFrame can replace "[[footerInfo]]" in it directly.
QString VxPageFrame::Foot()
{
    return QStringLiteral("<div class=\"footer\">[[footerInfo]]</div>\r</div> \r\r\r</body></html>\r");
}

QString VxPageFrame::QueryForAttribute(const QString &query)
{
    QString out = query;
    // '&' must be replaced first; otherwise the '&' of the entities added afterwards would itself
    // become "&amp;". Example: "a=1&b=<x>" gives "a=1&amp;b=&lt;x&gt;".
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    out.replace(QLatin1Char('\''), QLatin1String("&#039;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    // A query must not bring placeholders of the steps after "[[self]]".
    out.replace(QLatin1Char('['), QLatin1String("&#091;"));
    return out;
}

QString VxPageFrame::SplitControls(const QString &query, bool horizontal, bool vertical)
{
    // Both frames are to show the current page: the whole address travels
    // as one encoded value, and it is one of this server's pages.
    const QString target = QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("qel?") + query));
    QString out;
    if (horizontal)
        out += QStringLiteral("<div class=\"userLabelRight\"> </div><div class=\"userLabelInner\"> "
                              "<a title=\"Horizontal split view\" href=\"qel?op=splitCols&amp;URL=")
               + target + QStringLiteral("\">HSplit</a> </div><div class=\"userLabelLeft\"></div>");
    if (vertical)
        out += QStringLiteral("<div class=\"userLabelRight\"> </div><div class=\"userLabelInner\"> "
                              "<a title=\"Vertical split view\" href=\"qel?op=splitRows&amp;URL=")
               + target + QStringLiteral("\">VSplit</a> </div><div class=\"userLabelLeft\"></div> ");
    return out;
}

namespace {

// The frame as the settings make it: filled once per change of the
// settings, shared read-only by every page built meanwhile.
struct Frame
{
    // The preferences object and generation the frame was built from; currentFrame compares both
    // to decide whether to rebuild.
    const VxPreferences *preferences = nullptr;
    quint64 generation = 0;
    // The head in three pieces around what each request fills itself: the
    // split controls (they carry the query) and the navigation tabs (they
    // mark the operation).
    QString headToSplit;
    QString headToNavigation;
    QString headRest;
    QString foot;
    QString footerInfo;
    QString companyLogo;
    QString friendsControl;
    bool horizontalSplit = false;
    bool verticalSplit = false;
    // The tabs with none marked, then with each tab's operations marked.
    QString navigation;
    // Searched linearly and without letter case by navigationFor.
    QList<std::pair<QString, QString>> navigationFor; // operation -> tabs
};

const QString kStyles = QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"qel?op=style\"/>");
const QString kEmb = QStringLiteral("qel?op=emb&amp;name=");
const QString kFriends = QStringLiteral("<div class='userLabelInner'> <a href='qel?op=friends'>Friends...</a> </div>"
                                        "<div class='userLabelLeft'></div>");

// Called only from currentFrame while its lock is held. The result is never changed afterwards, so
// threads may share it.
std::shared_ptr<const Frame> makeFrame(const VxPreferences *prefs, quint64 generation)
{
    auto frame = std::make_shared<Frame>();
    frame->preferences = prefs;
    frame->generation = generation;
    frame->footerInfo = footerInfo();
    frame->companyLogo = companyLogo();
    frame->friendsControl = boolPreference(QStringLiteral("control_FriendServers")) ? kFriends : QString();
    frame->horizontalSplit = boolPreference(QStringLiteral("control_HSplit"));
    frame->verticalSplit = boolPreference(QStringLiteral("contro_VSplit"));
    // The head's and foot's own placeholders take what the pass would put
    // there; none of those values holds a placeholder.
    QString head = VxPageFrame::Head();
    head.replace(QStringLiteral("[[styles]]"), kStyles);
    head.replace(QStringLiteral("[[friendServersControl]]"), frame->friendsControl);
    // Head() always contains both markers, with the split controls before the navigation, so both
    // indexes are valid and in order.
    const qsizetype split = head.indexOf(QStringLiteral("[[splitControls]]"));
    const qsizetype navigation = head.indexOf(QStringLiteral("[[mainNavigation]]"));
    frame->headToSplit = head.left(split);
    // 17 is the length of "[[splitControls]]" (2 + 13 + 2). The piece runs from just after that
    // marker up to "[[mainNavigation]]".
    frame->headToNavigation = head.mid(split + 17, navigation - split - 17);
    // 18 is the length of "[[mainNavigation]]" (2 + 14 + 2).
    frame->headRest = head.mid(navigation + 18);
    frame->foot = VxPageFrame::Foot().replace(QStringLiteral("[[footerInfo]]"), frame->footerInfo);
    // The tabs with none marked serve any operation that is not one of TabOperations.
    frame->navigation = VxNavigationBar::GetNavigationCode(QString());
    for (const QString &op : VxNavigationBar::TabOperations())
        frame->navigationFor.append({op, VxNavigationBar::GetNavigationCode(op)});
    return frame;
}

// Returns a shared_ptr, so a Fill that is already running keeps its frame even if another thread
// replaces it with a newer one.
std::shared_ptr<const Frame> currentFrame()
{
    static QMutex lock;
    static std::shared_ptr<const Frame> frame;
    // The preferences object and generation are read before the lock is taken; only the comparison
    // and the replacement are serialized.
    const VxPreferences *prefs = preferences();
    const quint64 generation = VxPreferences::Generation();
    QMutexLocker locked(&lock);
    // A rebuild happens on the first call, when the application's preferences object changes (or
    // goes away), or when the generation changes.
    if (!frame || frame->preferences != prefs || frame->generation != generation)
        frame = makeFrame(prefs, generation);
    return frame;
}

// The reference points into the frame, so the caller must hold that frame; Fill holds it in its
// shared_ptr.
const QString &navigationFor(const Frame &frame, const QString &op)
{
    for (const auto &[name, code] : frame.navigationFor)
        if (op.compare(name, Qt::CaseInsensitive) == 0)
            return code;
    // An operation with no tab of its own gets the tabs with none marked.
    return frame.navigation;
}

// The placeholders of the pass, in the order the pass fills them.
enum class Placeholder { Host, Head, Foot, MainNavigation, FooterInfo, CompanyLogo, Time, SplitControls, Self,
                         FriendServersControl, Styles, Emb, None };
constexpr std::pair<const char *, Placeholder> kPlaceholders[] = {
    {"host", Placeholder::Host},
    {"head", Placeholder::Head},
    {"foot", Placeholder::Foot},
    {"mainNavigation", Placeholder::MainNavigation},
    {"footerInfo", Placeholder::FooterInfo},
    {"companyLogo", Placeholder::CompanyLogo},
    {"time", Placeholder::Time},
    {"splitControls", Placeholder::SplitControls},
    {"self", Placeholder::Self},
    {"friendServersControl", Placeholder::FriendServersControl},
    {"styles", Placeholder::Styles},
    {"emb", Placeholder::Emb},
};
// The length of "friendServersControl", the longest name in kPlaceholders. A longer span between
// brackets cannot name a placeholder, which saves the lookup.
constexpr qsizetype kLongestName = 20;

// Twelve case-insensitive comparisons at most; "HEAD" and "head" both give Placeholder::Head.
Placeholder placeholderNamed(QStringView name)
{
    for (const auto &[text, which] : kPlaceholders)
        if (name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0)
            return which;
    return Placeholder::None;
}

} // namespace

QString VxPageFrame::Fill(const QString &body, VxPageRequest &request)
{
    // Holding the frame for the whole pass keeps every reference taken from it valid.
    const std::shared_ptr<const Frame> frame = currentFrame();
    // The tab of the request's own operation, also on its error page.
    const QString op =
        request.HasParam(QStringLiteral("op")) ? request.Param(QStringLiteral("op")) : QStringLiteral("welcome");
    // This runs before the pass, so a style parameter marks the reply as not keepable even when
    // the body has no placeholder.
    applyStyleParameter(request);

    // One pass over the body: the values the pass inserts hold no
    // placeholder of a later step (the head and foot come filled), so filling
    // every placeholder where it stands gives what filling them one name
    // after another would.
    // Each made at its first use in the page.
    std::optional<QString> host, split, self;
    // Computed at most once per page, even when both "[[head]]" and "[[splitControls]]" appear.
    const auto splitControls = [&]() -> const QString & {
        if (!split)
            split = SplitControls(request.query, frame->horizontalSplit, frame->verticalSplit);
        return *split;
    };
    QString out;
    qsizetype done = 0;
    // After a match, i is moved to close + 1, so the next search starts just past the "]]". After
    // a skipped "[[", the search starts one character later, so a "[[" nested inside an unknown
    // span is still tried. Example: in "[[x [[head]]" the first "[[" is skipped and the one at
    // index 4 is filled.
    for (qsizetype i = body.indexOf(QLatin1String("[[")); i >= 0; i = body.indexOf(QLatin1String("[["), i + 1)) {
        const qsizetype close = body.indexOf(QLatin1String("]]"), i + 2);
        // With no closing "]]" left, no later "[[" can close either; the rest is copied unchanged
        // below.
        if (close < 0)
            break;
        if (close - i - 2 > kLongestName)
            continue;
        const Placeholder which = placeholderNamed(QStringView(body).sliced(i + 2, close - i - 2));
        if (which == Placeholder::None)
            continue;
        // out stays null until the first real placeholder appears. The reservation covers the
        // body, the frame pieces and 4096 extra characters.
        if (out.isNull())
            out.reserve(body.size() + frame->headToSplit.size() + frame->headToNavigation.size()
                        + frame->headRest.size() + frame->foot.size() + 4096);
        // Copies the text between the end of the previous placeholder and this "[[" unchanged.
        out += QStringView(body).sliced(done, i - done);
        switch (which) {
        case Placeholder::Host:
            if (!host)
                host = request.Host();
            out += *host;
            break;
        case Placeholder::Head:
            out += frame->headToSplit;
            out += splitControls();
            out += frame->headToNavigation;
            // The tab of the request's op (or "welcome") is marked, also on an error page for that
            // request.
            out += navigationFor(*frame, op);
            out += frame->headRest;
            break;
        case Placeholder::Foot: out += frame->foot; break;
        case Placeholder::MainNavigation: out += navigationFor(*frame, op); break;
        case Placeholder::FooterInfo: out += frame->footerInfo; break;
        case Placeholder::CompanyLogo: out += frame->companyLogo; break;
        case Placeholder::Time:
            request.keepable = false; // true for this second only
            out += QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            break;
        case Placeholder::SplitControls: out += splitControls(); break;
        case Placeholder::Self:
            if (!self)
                self = QueryForAttribute(request.query);
            out += *self;
            break;
        case Placeholder::FriendServersControl: out += frame->friendsControl; break;
        case Placeholder::Styles: out += kStyles; break;
        case Placeholder::Emb: out += kEmb; break;
        case Placeholder::None: break;
        }
        // done moves past "]]". Example: for "a[[host]]b", i is 1 and close is 7, so "a" and the
        // host are written and done becomes 9, leaving "b" for the final copy.
        done = close + 2;
        i = close + 1;
    }
    // Returning the body itself means a page without placeholders costs no copy.
    if (out.isNull())
        return body; // no placeholder: the body is the page, shared
    // Appends everything after the last filled placeholder, including any unclosed "[[" or unknown
    // names, exactly as written.
    out += QStringView(body).sliced(done);
    return out;
}
