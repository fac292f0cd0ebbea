#pragma once

#include "core/UiHooks.h"

// The hooks of a program with windows: message boxes and modal windows are
// real ones, except on a platform without a screen, where nobody could ever
// dismiss them.
class WidgetUiHooks : public UiHooks
{
public:
    void msgBox(const QString &text) override;
    void showModal(QWidget *window) override;
    void beep() override;
};
