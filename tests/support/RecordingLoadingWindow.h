#pragma once

#include "core/VxLoadingStub.h"

#include <QStringList>

// What the loading window is asked to do: "<show>", "<hide>" and the messages.
class RecordingLoadingWindow
{
public:
    RecordingLoadingWindow()
    {
        VxLoadingStub::Install({[this] { calls << QStringLiteral("<show>"); },
                                [this](const QString &m) {
                                    // the embedded files' count depends on the build
                                    if (!m.startsWith(QLatin1String("Loading  resources: ")))
                                        calls << m;
                                },
                                [this] { calls << QStringLiteral("<hide>"); }});
    }
    ~RecordingLoadingWindow() { VxLoadingStub::Install({}); }
    QStringList calls;
};
