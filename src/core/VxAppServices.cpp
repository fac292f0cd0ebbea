/*
 * Holds the base-floor objects and records the newest instance in a file-level pointer. The static
 * shortcuts read that pointer and give null, or the fallback, when no instance exists. The class
 * also builds the version text and draws the logo as App does.
 */
#include "VxAppServices.h"

#include "platform/framework/RuntimeException.h"
#include "VxAppPreferences.h"
#include "VxLogManager.h"
#include "VxNotificationCenter.h"

#include <QPainter>

namespace {
VxAppServices *current = nullptr;
}

VxAppServices::VxAppServices() { current = this; }

VxAppServices::~VxAppServices()
{
    // Deleted in the reverse of the fields' declaration order; the current pointer is cleared only
    // while it names this object.
    delete theNotificationCenter;
    delete theLogManager;
    delete myPreferences;
    if (current == this)
        current = nullptr;
}

VxAppServices *VxAppServices::instance() { return current; }

VxAppPreferences *VxAppServices::Preferences() { return current ? current->myPreferences : nullptr; }

VxLogManager *VxAppServices::LogManager() { return current ? current->theLogManager : nullptr; }

QString VxAppServices::Setting(const QString &key, const QString &fallback)
{
    // Falls back when there are no services, no such key, or an empty text. A non-text value is
    // read through toString, so an integer 8080 gives "8080".
    VxPreferences *prefs = current ? current->GetPreferences() : nullptr;
    if (!prefs || !prefs->HasProperty(key))
        return fallback;
    const QString chosen = prefs->GetProperty(key).toString();
    return chosen.isEmpty() ? fallback : chosen;
}

VxPreferences *VxAppServices::GetPreferences() const { return myPreferences; }

QString VxAppServices::VersionText()
{
    return QStringLiteral("%1.%2.%3").arg(MajorVersion).arg(MinorVersion).arg(BugVersion);
}

QString VxAppServices::LongVersion() { return QStringLiteral("Corvello ") + VersionText(); }

QString VxAppServices::ShortVersion() { return VersionText(); }

QImage VxAppServices::DrawLogo(const QImage &logo, const QImage &mask, int size)
{
    if (logo.isNull() || mask.isNull())
        throw NilObjectException(QStringLiteral("The application logo is missing."));
    // The same steps as App::DrawLogo: the logo is stretched to size×size, then the mask's grey
    // levels become alpha.
    QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(0, 0, size, size), logo, logo.rect());
    }
    // The mask's brightness is the picture's opacity.
    const QImage alpha = mask.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_Grayscale8);
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    out.setAlphaChannel(alpha);
    return out;
}

QImage VxAppServices::GetAppLogo(int size)
{
    static const QImage logo(QStringLiteral(":/app/logo.png"));
    static const QImage mask(QStringLiteral(":/app/logo-mask.png"));
    return DrawLogo(logo, mask, size);
}

QImage VxAppServices::GetAppLogo()
{
    static const QImage logo(QStringLiteral(":/app/logo.png"));
    // The logo's own width is the size, as in App.
    return GetAppLogo(logo.width());
}
