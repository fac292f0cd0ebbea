#pragma once

#include "server/VxWebServices.h"
#include "core/VxAppPreferences.h"
#include "server/VxPageDispatch.h"
#include "server/VxPageRequest.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>

// Helpers for tests of the web pages.
namespace PageChecks {

// The empty text when the page is well-formed XML, else the parser's complaint.
inline QString XmlError(const QString &page)
{
    QXmlStreamReader xml(page);
    while (!xml.atEnd())
        xml.readNext();
    if (!xml.hasError())
        return QString();
    return QStringLiteral("line %1, column %2: %3").arg(xml.lineNumber()).arg(xml.columnNumber()).arg(xml.errorString());
}

// Every placeholder still in the page ("[[name]]").
inline QStringList Placeholders(const QString &page)
{
    QStringList found;
    static const QRegularExpression placeholder(QStringLiteral("\\[\\[[^\\]]*\\]\\]"));
    for (auto it = placeholder.globalMatch(page); it.hasNext();)
        found << it.next().captured();
    return found;
}

// A request of a GET of "qel?" + query, accepted on 127.0.0.1:port.
inline VxPageRequest Request(const QString &query, quint16 port = 8181)
{
    VxPageRequest request;
    request.method = QStringLiteral("GET");
    request.query = query;
    request.localAddress = QHostAddress(QHostAddress::LocalHost);
    request.localPort = port;
    request.pages = VxWebServices::Pages();
    for (const QString &pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? pair : pair.left(eq);
        const QString value = eq < 0 ? QString() : pair.mid(eq + 1);
        request.params.setValue(QUrl::fromPercentEncoding(name.toUtf8()),
                                QUrl::fromPercentEncoding(value.toUtf8()));
    }
    return request;
}

// The reply body for a GET of "qel?" + query (no "op": the welcome page).
inline QString Page(const QString &query)
{
    VxPageRequest request = Request(query);
    const QString op = request.HasParam(QStringLiteral("op")) ? request.Param(QStringLiteral("op"))
                                                              : QStringLiteral("welcome");
    return VxPageDispatch::ProcessContentPage(op, request);
}

// An application object with its preferences and nothing else. The
// preferences start from their defaults: the file of an earlier fixture in
// the same test is removed first.
struct AppWithPreferences
{
    AppWithPreferences()
    {
        QFile::remove(VxPreferences::FilePath());
        app.myPreferences = new VxAppPreferences();
    }
    VxPreferences &prefs() { return *app.myPreferences; }
    VxWebServices app;
};

} // namespace PageChecks
