/*
 * Routes status lines, window display and the server switch to whichever status window the
 * installed provider returns, and falls back to the console or to doing nothing when there is no
 * provider or window. Lines queued with StatusWindow_SetStatusLater wait in a static list that a
 * zero-delay timer drains at the next event-loop turn. StatusWindow_SetStatus drains that list
 * first, so queued lines stay ahead of the new one. Calls made on another thread are re-posted to
 * the application object's thread. The preferences call goes through a second, separately
 * installed provider.
 */
#include "VxWinStub.h"

#include "VxStatusWindowAccess.h"

#include <QCoreApplication>
#include <QDebug>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <utility>

namespace VxWinStub {

namespace {
// A function-local static exists before its first caller, whatever the order of static
// initialisation. It stays empty until SetStatusWindowProvider runs.
std::function<VxStatusWindowAccess *()> &provider()
{
    static std::function<VxStatusWindowAccess *()> p;
    return p;
}

VxStatusWindowAccess *reach()
{
    // Null when no provider is installed or the provider returns null, and every caller checks for
    // that.
    return provider() ? provider()() : nullptr;
}
} // namespace

void SetStatusWindowProvider(std::function<VxStatusWindowAccess *()> p) { provider() = std::move(p); }

namespace {
QStringList &pendingLines()
{
    static QStringList lines;
    return lines;
}

void addLine(VxStatusWindowAccess *w, const QString &message)
{
    if (w)
        w->SetStatus(message);
    else
        qInfo().noquote() << message; // no window in this process: keep the line on the console
}

void flushPendingLines()
{
    if (pendingLines().isEmpty())
        return;
    // The lines are taken out before any is added, so a line queued while they are being added
    // lands in a fresh list and is not added twice.
    const QStringList lines = std::exchange(pendingLines(), QStringList());
    VxStatusWindowAccess *w = reach();
    for (const QString &line : lines)
        addLine(w, line);
}
} // namespace

void StatusWindow_SetStatusLater(const QString &message)
{
    pendingLines().append(message);
    // Only the first line of a batch schedules the flush, and later lines ride on it. Without an
    // application object nothing is scheduled, and the lines wait for the next
    // StatusWindow_SetStatus.
    if (pendingLines().size() == 1 && QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), &flushPendingLines);
}

void StatusWindow_SetStatus(const QString &message)
{
    // The list belongs to the main thread: a line from a serving thread is
    // added there, after the lines that thread added before.
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        // The queued call re-enters this function on the main thread, where the thread check then
        // passes.
        QMetaObject::invokeMethod(app, [message] { StatusWindow_SetStatus(message); }, Qt::QueuedConnection);
        return;
    }
    flushPendingLines();
    addLine(reach(), message);
}

void StatusWindow_Show()
{
    if (auto *w = reach())
        w->ShowWindow();
}

bool ServerEnabledCheckBox_Value()
{
    auto *w = reach();
    // False when no window can be reached.
    return w && w->ServerEnabledValue();
}

void ServerEnabledCheckBox_Value(bool value)
{
    if (auto *w = reach())
        w->SetServerEnabledValue(value);
}

namespace {
std::function<void()> &preferencesProvider()
{
    static std::function<void()> p;
    return p;
}
} // namespace

void SetPreferencesWindowProvider(std::function<void()> show) { preferencesProvider() = std::move(show); }

void PreferencesWindow_Show()
{
    if (preferencesProvider())
        preferencesProvider()();
}

} // namespace VxWinStub
