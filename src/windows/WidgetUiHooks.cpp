/*
 * Shows message boxes and modal windows as real widgets, or hands them to the base hooks when
 * there is no screen.
 */
#include "WidgetUiHooks.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

void WidgetUiHooks::msgBox(const QString &text)
{
    // Without a screen the base class deals with the message.
    if (IsHeadless()) {
        UiHooks::msgBox(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok);
    box.exec();
}

void WidgetUiHooks::showModal(QWidget *window)
{
    if (!window || IsHeadless())
        return;
    // A dialog runs its own modal loop.
    if (auto *dialog = qobject_cast<QDialog *>(window)) {
        dialog->exec();
        return;
    }
    // The guard turns null if the window is deleted while waiting, so the loop below stops without
    // touching a freed widget.
    QPointer<QWidget> guard(window);
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    QEventLoop loop;
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    // Returns once the window is hidden, closed or destroyed.
    while (guard && guard->isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
}

void WidgetUiHooks::beep() { QApplication::beep(); }
