#include "VxPageFrame.h"

#include "VxMaker.h"
#include "VxNavigationBar.h"
#include "VxPageRequest.h"
#include "server/VxWebServices.h"
#include "core/VxPreferences.h"
#include "core/VxTools.h"

#include <QDateTime>
#include <QStringList>
#include <QUrl>

namespace {

const VxPreferences *preferences()
{
    VxWebServices *app = VxWebServices::instance();
    return app ? app->GetPreferences() : nullptr;
}

QString textPreference(const QString &key)
{
    const VxPreferences *prefs = preferences();
    return prefs ? prefs->GetProperty(key).toString() : VxPreferences::NotFound();
}

bool boolPreference(const QString &key)
{
    const VxPreferences *prefs = preferences();
    return prefs && prefs->GetBool(key);
}

// A page with the places of every "[[" in it, kept up to date through the
// replacements, so that each placeholder of the pass is found without
// searching the whole page again.
struct MarkedPage
{
    QString text;
    QList<qsizetype> marks; // ascending
};

QList<qsizetype> bracketPairs(QStringView text)
{
    QList<qsizetype> marks;
    for (qsizetype i = text.indexOf(u'['); i >= 0 && i + 1 < text.size(); i = text.indexOf(u'[', i + 1))
        if (text.at(i + 1) == u'[')
            marks << i;
    return marks;
}

// Appends a piece whose "[[" places (relative to the piece) are known; a
// pair that the joint itself makes counts too.
void appendMarked(MarkedPage &out, QStringView piece, const QList<qsizetype> &pieceMarks, qsizetype first,
                  qsizetype last)
{
    if (piece.isEmpty())
        return;
    if (!out.text.isEmpty() && out.text.back() == u'[' && piece.front() == u'[')
        out.marks << out.text.size() - 1;
    for (qsizetype i = first; i < last; ++i)
        out.marks << out.text.size() + pieceMarks.at(i);
    out.text += piece;
}

// Replaces every "[[name]]" (in any letter case, left to right, as
// QString::replace does) with the value, which is made only when the page
// holds the placeholder.
template <typename MakeValue> void fill(MarkedPage &page, const char *name, MakeValue makeValue)
{
    const QLatin1String key(name);
    const qsizetype length = key.size() + 4;
    const QString &text = page.text;
    QList<qsizetype> matches;
    qsizetype free = 0;
    for (qsizetype m : std::as_const(page.marks)) {
        if (m < free || m + length > text.size() || text.at(m + length - 2) != u']'
            || text.at(m + length - 1) != u']'
            || QStringView(text).sliced(m + 2, key.size()).compare(key, Qt::CaseInsensitive) != 0)
            continue;
        matches << m;
        free = m + length;
    }
    if (matches.isEmpty())
        return;
    const QString value = makeValue();
    const QList<qsizetype> valueMarks = bracketPairs(value);

    MarkedPage out;
    out.text.reserve(text.size() + matches.size() * value.size());
    out.marks.reserve(page.marks.size() + matches.size() * valueMarks.size());
    qsizetype done = 0;
    qsizetype mark = 0; // the next of page.marks to look at
    auto copyUpTo = [&](qsizetype end) {
        // the pairs wholly inside [done, end), moved to the piece's start
        while (mark < page.marks.size() && page.marks.at(mark) < done)
            ++mark;
        QList<qsizetype> inside;
        while (mark < page.marks.size() && page.marks.at(mark) + 1 < end)
            inside << page.marks.at(mark++) - done;
        appendMarked(out, QStringView(text).sliced(done, end - done), inside, 0, inside.size());
    };
    for (qsizetype m : std::as_const(matches)) {
        copyUpTo(m);
        appendMarked(out, value, valueMarks, 0, valueMarks.size());
        done = m + length;
    }
    copyUpTo(text.size());
    page = std::move(out);
}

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
    if (!request.HasParam(QStringLiteral("style")))
        return;
    // The cookie comes from this request: the next one may carry another.
    request.keepable = false;
    const QString style = request.Param(QStringLiteral("style"));
    if (style == QLatin1String("1") || style == QLatin1String("2"))
        request.cookies.setValue(QStringLiteral("style"), style);
}

} // namespace

QString VxPageFrame::Head()
{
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

QString VxPageFrame::Foot()
{
    return QStringLiteral("<div class=\"footer\">[[footerInfo]]</div>\r</div> \r\r\r</body></html>\r");
}

QString VxPageFrame::QueryForAttribute(const QString &query)
{
    QString out = query;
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

QString VxPageFrame::Fill(const QString &body, VxPageRequest &request)
{
    MarkedPage page{body, bracketPairs(body)};
    fill(page, "host", [&] { return request.Host(); });
    fill(page, "head", [] { return Head(); });
    fill(page, "foot", [] { return Foot(); });
    fill(page, "mainNavigation", [&] {
        // The tab of the request's own operation, also on its error page.
        const QString op = request.HasParam(QStringLiteral("op")) ? request.Param(QStringLiteral("op"))
                                                                  : QStringLiteral("welcome");
        return VxNavigationBar::GetNavigationCode(op);
    });
    fill(page, "footerInfo", [] { return footerInfo(); });
    fill(page, "companyLogo", [] { return companyLogo(); });
    fill(page, "time", [&] {
        request.keepable = false; // true for this second only
        return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    });
    applyStyleParameter(request);
    fill(page, "splitControls", [&] {
        return SplitControls(request.query, boolPreference(QStringLiteral("control_HSplit")),
                             boolPreference(QStringLiteral("contro_VSplit")));
    });
    fill(page, "self", [&] { return QueryForAttribute(request.query); });
    fill(page, "friendServersControl", [] {
        return boolPreference(QStringLiteral("control_FriendServers"))
                   ? QStringLiteral("<div class='userLabelInner'> <a href='qel?op=friends'>Friends...</a> </div>"
                                    "<div class='userLabelLeft'></div>")
                   : QString();
    });
    fill(page, "styles", [] { return QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"qel?op=style\"/>"); });
    fill(page, "emb", [] { return QStringLiteral("qel?op=emb&amp;name="); });
    return page.text;
}
