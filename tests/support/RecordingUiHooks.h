#pragma once

#include "core/UiHooks.h"

#include <QStringList>
#include <functional>

// Records what would block or end the program instead of doing it.
// terminate() throws Terminated so a test can see the end and go on.
class RecordingUiHooks : public UiHooks
{
public:
    struct Terminated
    {
        int exitCode;
    };

    RecordingUiHooks() { UiHooks::install(this); }
    ~RecordingUiHooks() override { UiHooks::install(nullptr); }

    void msgBox(const QString &text) override { messages << text; }
    void showModal(QWidget *window) override
    {
        modalWindows << window;
        if (onShowModal)
            onShowModal(window);
    }
    void quit(int exitCode) override { quitCodes << exitCode; }
    [[noreturn]] void terminate(int exitCode) override { throw Terminated{exitCode}; }
    void beep() override { ++beeps; }
    bool openUrl(const QUrl &url) override
    {
        openedUrls << url;
        return true;
    }

    QStringList messages;
    QList<QWidget *> modalWindows;
    QList<int> quitCodes;
    QList<QUrl> openedUrls;
    int beeps = 0;
    std::function<void(QWidget *)> onShowModal;
};
