#include "VxMaker.h"

#include "core/VxAppServices.h"

QString VxMaker::Name() { return QStringLiteral("Selvarin"); }

// The maker's real addresses are not ours to publish; the reserved example
// domain keeps every link harmless.
QString VxMaker::HomePage() { return QStringLiteral("http://www.selvarin.example/"); }

QString VxMaker::SupportEmail() { return QStringLiteral("support@selvarin.example"); }

QString VxMaker::ProductPage() { return QStringLiteral("http://www.selvarin.example/corvello/"); }

QString VxMaker::DornhalePage() { return QStringLiteral("http://www.selvarin.example/dornhale/"); }

QString VxMaker::CopyrightNotice()
{
    // Built from HomePage and Name, so the notice follows any change to either.
    return QStringLiteral("Copyright &#169; <a href=\"") + HomePage()
           + QStringLiteral("\" target=\"_blank\" class=\"extern\">") + Name()
           + QStringLiteral("</a>. All rights reserved.");
}

QString VxMaker::WebServerURL(const QString &path)
{
    QString base = VxAppServices::Setting(QStringLiteral("makerServerURL"), QStringLiteral("http://www.selvarin.example"));
    // Trailing slashes are removed and the path is appended as given, so a path starting with "/"
    // yields exactly one slash.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + path;
}
