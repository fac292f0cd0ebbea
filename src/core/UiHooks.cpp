#include "UiHooks.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTextStream>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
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

void UiHooks::msgBox(const QString &text)
{
    if (headless()) {
        QTextStream(stderr) << QCoreApplication::applicationName() << ": " << text << Qt::endl;
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok);
    box.exec();
}

void UiHooks::showModal(QWidget *window)
{
    if (!window || headless())
        return;
    if (auto *dialog = qobject_cast<QDialog *>(window)) {
        dialog->exec();
        return;
    }
    QPointer<QWidget> guard(window);
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    QEventLoop loop;
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    while (guard && guard->isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
}

void UiHooks::quit(int exitCode) { QCoreApplication::exit(exitCode); }

void UiHooks::terminate(int exitCode)
{
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

bool UiHooks::openUrl(const QUrl &url) { return QDesktopServices::openUrl(url); }

UiHooks &UiHooks::instance() { return current ? *current : defaultHooks; }

void UiHooks::install(UiHooks *hooks) { current = hooks; }
