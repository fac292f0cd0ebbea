#include "UiHooks.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <cstdlib>

namespace {
UiHooks defaultHooks;
UiHooks *current = nullptr;
}

void UiHooks::msgBox(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok);
    box.exec();
}

void UiHooks::showModal(QWidget *window)
{
    if (!window)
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
