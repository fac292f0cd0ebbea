#include "VxWindowPositions.h"

#include "core/VxAppServices.h"
#include "core/VxPreferences.h"
#include "core/VxTools.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace VxWindowPositions {

namespace {
VxPreferences *preferences()
{
    VxAppServices *services = VxAppServices::instance();
    return services ? services->GetPreferences() : nullptr;
}

// The top-left corner at which a window of the size lies wholly on the
// screen it mostly covers (the primary screen when it covers none), as far
// as it fits there.
QPoint onScreen(const QPoint &topLeft, const QSize &size)
{
    const QRect wanted(topLeft, size);
    QScreen *best = nullptr;
    qint64 bestArea = 0;
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect common = screen->availableGeometry().intersected(wanted);
        const qint64 area = qint64(common.width()) * common.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    if (!best)
        best = QGuiApplication::screenAt(topLeft);
    if (!best)
        best = QGuiApplication::primaryScreen();
    if (!best)
        return topLeft;
    const QRect area = best->availableGeometry();
    return QPoint(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())),
                  std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
}
} // namespace

void SetWindowPositionBasedOnPostfix(QWidget *window, const QString &postfix)
{
    VxPreferences *prefs = preferences();
    if (!window || !prefs)
        return;
    const QStringList fields = prefs->GetProperty(QStringLiteral("window_") + postfix).toString().split(QLatin1Char(','));
    if (fields.size() < 2)
        return;
    bool leftOk = false;
    bool topOk = false;
    const int left = fields.at(0).trimmed().toInt(&leftOk);
    const int top = fields.at(1).trimmed().toInt(&topOk);
    if (!leftOk || !topOk)
        return;
    // Position and frame size are both of the frame, as the store takes them.
    window->move(onScreen(QPoint(left, top), window->frameGeometry().size()));
}

void SaveWindowPositionBasedOnPostfix(QWidget *window, const QString &postfix)
{
    VxPreferences *prefs = preferences();
    if (!window || !prefs)
        return;
    prefs->SetProperty(QStringLiteral("window_") + postfix,
                       QString::number(window->x()) + QLatin1Char(',') + QString::number(window->y()));
}

} // namespace VxWindowPositions
