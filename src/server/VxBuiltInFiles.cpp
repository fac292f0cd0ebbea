#include "VxBuiltInFiles.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// A line "/* include NAME */" in a site file stands for the whole of the
// file NAME, so the rules both styles share are written once.
QString withIncludes(const QString &text)
{
    static const QRegularExpression include(QStringLiteral("^/\\* include ([A-Za-z]+\\.css) \\*/\\n"),
                                            QRegularExpression::MultilineOption);
    QString joined;
    qsizetype done = 0;
    for (auto it = include.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        joined += QStringView(text).sliced(done, m.capturedStart() - done);
        QFile part(QStringLiteral(":/site/") + m.captured(1));
        if (part.open(QIODevice::ReadOnly))
            joined += QString::fromUtf8(part.readAll());
        done = m.capturedEnd();
    }
    joined += QStringView(text).sliced(done);
    return joined;
}

// The files are kept with LF line ends and sent with CR.
QString siteFile(const QString &name)
{
    QFile file(QStringLiteral(":/site/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return withIncludes(QString::fromUtf8(file.readAll())).replace(QLatin1Char('\n'), QLatin1Char('\r'));
}

} // namespace

QString VxBuiltInFiles::StyleOf(const QString &styleCookie)
{
    if (styleCookie.isEmpty() || styleCookie == QLatin1String("1"))
        return QStringLiteral("sea");
    if (styleCookie == QLatin1String("2"))
        return QStringLiteral("purist");
    return QString();
}

QString VxBuiltInFiles::StyleSheet(const QString &styleCookie)
{
    const QString style = StyleOf(styleCookie);
    return style.isEmpty() ? QString() : siteFile(style + QStringLiteral(".css"));
}

QString VxBuiltInFiles::Script(const QString &name)
{
    // Only the scripts named here are sent: a name never becomes a path.
    if (name == QLatin1String("cookies") || name == QLatin1String("fontSizer"))
        return siteFile(name + QStringLiteral(".js"));
    return QString();
}
