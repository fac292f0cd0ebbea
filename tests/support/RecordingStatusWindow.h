/*
 * Records what code does to the status window: lines written, times shown and the server-enabled
 * flag. It installs itself as the status window provider for as long as it lives.
 */
#pragma once

#include "core/VxStatusWindowAccess.h"
#include "core/VxWinStub.h"

#include <QStringList>

// A status window stand-in for tests of code that writes status lines.
class RecordingStatusWindow : public VxStatusWindowAccess
{
public:
    RecordingStatusWindow()
    {
        // Whoever asks for the status window gets this object until the destructor clears the
        // provider, which sets it to null rather than back to any earlier provider.
        VxWinStub::SetStatusWindowProvider([this] { return this; });
    }
    ~RecordingStatusWindow() override { VxWinStub::SetStatusWindowProvider(nullptr); }

    void SetStatus(const QString &message) override { lines << message; }
    void ShowWindow() override { ++shown; }
    bool ServerEnabledValue() const override { return enabled; }
    void SetServerEnabledValue(bool value) override { enabled = value; }

    QStringList lines;
    int shown = 0;
    bool enabled = false;
};
