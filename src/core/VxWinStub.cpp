#include "VxWinStub.h"

#include "VxStatusWindowAccess.h"

#include <QDebug>

namespace VxWinStub {

namespace {
std::function<VxStatusWindowAccess *()> &provider()
{
    static std::function<VxStatusWindowAccess *()> p;
    return p;
}

VxStatusWindowAccess *reach()
{
    return provider() ? provider()() : nullptr;
}
} // namespace

void SetStatusWindowProvider(std::function<VxStatusWindowAccess *()> p) { provider() = std::move(p); }

void StatusWindow_SetStatus(const QString &message)
{
    if (auto *w = reach())
        w->SetStatus(message);
    else
        qInfo().noquote() << message; // no window in this process: keep the line on the console
}

void StatusWindow_Show()
{
    if (auto *w = reach())
        w->ShowWindow();
}

bool ServerEnabledCheckBox_Value()
{
    auto *w = reach();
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
