#include "UiHooks.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QTextStream>
#include <cstdlib>

namespace {
UiHooks defaultHooks;
UiHooks *current = nullptr;

// Without a screen (the offscreen platform, e.g. a server started from a
// script) nobody could ever dismiss a modal box: the message goes to the
// console and the program goes on.
bool headless()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}
} // namespace

bool UiHooks::IsHeadless() { return headless(); }

// Without a window system to ask, a message goes to the console and a modal
// window is not run; the widget hooks of the windows replace both.
void UiHooks::msgBox(const QString &text)
{
    QTextStream(stderr) << QCoreApplication::applicationName() << ": " << text << Qt::endl;
}

void UiHooks::showModal(QWidget *) {}

void UiHooks::quit(int exitCode) { QCoreApplication::exit(exitCode); }

void UiHooks::terminate(int exitCode)
{
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

void UiHooks::beep() {}

bool UiHooks::openUrl(const QUrl &url) { return QDesktopServices::openUrl(url); }

UiHooks &UiHooks::instance() { return current ? *current : defaultHooks; }

void UiHooks::install(UiHooks *hooks) { current = hooks; }
