#include "VxPortlet.h"

#include "VxModelDB_Qvzt.h"
#include "core/VxTools.h"

#include <QRegularExpression>
#include <QUrl>

QString VxPortlet::GetHTML(const QString &) { return QStringLiteral("Portlet not enabled"); }

QString VxPortlet::Decoded(const QString &value) { return value; }

QString VxPortlet::htColumn(int percent, const QString &content)
{
    const int width = static_cast<int>(500.0 * (percent / 100.0));
    return QStringLiteral("<div class='col' style='width: ") + QString::number(width) + QStringLiteral("px;'>")
           + content + QStringLiteral("</div>");
}

QString VxPortlet::htRow(const QString &content, bool coloured)
{
    return (coloured ? QStringLiteral("<div class='row' colored='1'>") : QStringLiteral("<div class='row'>")) + content
           + QStringLiteral("</div>");
}

QString VxPortlet::htTabular(const QString &content, int)
{
    return QStringLiteral("<div class='list'>") + content + QStringLiteral("</div>");
}

QString VxPortlet::Base64(const QString &text) { return QString::fromLatin1(text.toUtf8().toBase64()); }

QString VxPortlet::Base64ForLink(const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(Base64(text))); }

QString VxPortlet::FromBase64(const QString &value)
{
    // Base64 has no blanks; the lenient decoder skips what is not Base64.
    QString text = value;
    text.replace(QLatin1Char(' '), QLatin1Char('+'));
    return QString::fromUtf8(QByteArray::fromBase64(text.toUtf8()));
}

QString VxPortlet::TextForField(const QString &text)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(lineEnd);
    for (QString &line : lines)
        line = VxTools::HTMLForText(line);
    // A character reference keeps the line end in an attribute value too.
    return lines.join(QStringLiteral("&#10;"));
}

QString VxPortlet::WriteFailed(VxPortletRequest &request, const std::function<QString()> &makePage,
                               const QString &notice) const
{
    // Decided before the page is read: another program's write not yet
    // committed refuses ours but lets reads through, and a read that gets
    // through clears what the write left.
    request.status = myDatabase && myDatabase->WriteWasRefusedBusy() ? 503 : 500;
    const QString page = makePage();
    const QString head = QStringLiteral("[[head]]");
    const QString line = QStringLiteral("<p class='normal'><b>") + VxTools::HTMLForText(notice)
                         + QStringLiteral(" Please try again later.</b></p>");
    if (page.isEmpty())
        return head + QStringLiteral("\r<div class='contentArea'>\r") + line + QStringLiteral("\r</div>\r[[foot]]");
    return page.startsWith(head) ? head + line + page.mid(head.size()) : line + page;
}

QString VxPortlet::Listed(VxPortletRequest &request, const QString &page)
{
    if (page.isEmpty())
        request.status = 503;
    return page;
}

bool VxPortlet::Found(VxPortletRequest &request, const std::optional<QList<Dictionary>> &rows)
{
    if (rows && !rows->isEmpty())
        return true;
    request.status = rows ? 404 : 503;
    return false;
}

std::optional<QStringList> VxPortlet::PostedFields(VxPortletRequest &request, const QStringList &names)
{
    // Links and pages of other sites can make a browser send a GET; only
    // the forms post.
    QStringList values;
    for (const QString &name : names) {
        if (!request.posted || !request.HasParam(name)) {
            request.status = 400;
            return std::nullopt;
        }
        values << Decoded(request.Param(name));
    }
    return values;
}
