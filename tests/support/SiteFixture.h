#pragma once

#include "PageChecks.h"
#include "RecordingStatusWindow.h"

#include "pages/VxQELXHTML.h"
#include "server/VxPageDispatch.h"

#include <QRegularExpression>

// The address-book pages of one book as the page dispatch gives them to a
// browser: the page generator built on the book, and each reply framed.
struct SiteFixture : PageChecks::AppWithPreferences
{
    explicit SiteFixture(const QString &book)
    {
        app.SetAddressBookOverride(book);
        app.theABCache = new VxQELXHTML();
    }
    VxQELXHTML &pages() { return *app.theABCache; }

    struct Reply
    {
        int status = 0;
        QString body;
    };
    // The reply to a GET of "qel?" + query.
    Reply get(const QString &query)
    {
        VxPageRequest request = PageChecks::Request(query);
        Reply reply;
        reply.body = VxPageDispatch::ProcessContentPage(request.Param(QStringLiteral("op")), request);
        reply.status = request.status;
        return reply;
    }

    // The person ids a page links, in the page's order.
    static QStringList PersonIDs(const QString &page)
    {
        static const QRegularExpression link(QStringLiteral("op=person&amp;personID=([0-9A-F-]{35})"));
        QStringList ids;
        for (auto it = link.globalMatch(page); it.hasNext();)
            ids << it.next().captured(1);
        return ids;
    }

    // The person names a list or members page shows, in the page's order.
    static QStringList PersonNames(const QString &page)
    {
        static const QRegularExpression name(QStringLiteral("personID=[0-9A-F-]{35}\">\r([^\r]*)\r</a>"));
        QStringList names;
        for (auto it = name.globalMatch(page); it.hasNext();)
            names << it.next().captured(1);
        return names;
    }

    RecordingStatusWindow status;
};
