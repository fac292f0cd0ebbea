/*
 * Shapes address-book values for page markup. Text is escaped through VxTools::HTMLForText and
 * query values are percent-encoded with QUrl. Stored addresses are checked for a scheme before
 * they become link targets, and the limit note is built here too.
 */
#include "VxPageText.h"

#include "core/VxTools.h"

#include <QRegularExpression>
#include <QUrl>

QString VxPageText::Escaped(const QString &text) { return VxTools::HTMLForText(text); }

// With no exclusions, toPercentEncoding leaves only letters, digits, "-", ".", "_" and "~" as they
// are.
QString VxPageText::Encoded(const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

QString VxPageText::AddressPart(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("@")));
}

QString VxPageText::WebLinkTarget(const QString &address)
{
    // Browsers drop leading blanks and control characters before they look
    // for the scheme; so does this test.
    qsizetype start = 0;
    // Every leading unit with a code of 0x20 or less is skipped, including tabs and line ends, not
    // only blanks.
    while (start < address.size() && address.at(start).unicode() <= 0x20)
        ++start;
    const QString url = address.mid(start).trimmed();
    if (url.isEmpty())
        return QString();
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):(.?)"));
    const QRegularExpressionMatch m = scheme.match(url);
    if (m.hasMatch()) {
        const QString name = m.captured(1);
        if (name.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
            return url;
        // "www.example.org:8080/" names a host and a port, not a scheme
        const QString next = m.captured(2);
        if (next.isEmpty() || !next.at(0).isDigit())
            return QString();
    }
    return QStringLiteral("http://") + url;
}

QString VxPageText::Href(const QString &url)
{
    QString out;
    out.reserve(url.size());
    for (QChar c : url) {
        // Each such unit becomes "%" and two uppercase hex digits: a blank gives "%20", a tab
        // "%09" and DEL "%7F".
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f)
            out += QLatin1Char('%') + QString::number(c.unicode(), 16).rightJustified(2, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return Escaped(out);
}

QString VxPageText::LimitNote(int shown, int total)
{
    return QStringLiteral("<p class='normal'>This page shows the first %1 of %2 contacts.</p>").arg(shown).arg(total);
}
