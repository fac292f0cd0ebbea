#pragma once

#include <QString>

// What code outside the status window may do with it. The status window
// implements this; VxWinStub reaches it without knowing the window's class.
class VxStatusWindowAccess
{
public:
    virtual ~VxStatusWindowAccess() = default;
    virtual void SetStatus(const QString &message) = 0;
    virtual void ShowWindow() = 0;
    virtual bool ServerEnabledValue() const = 0;
    // Setting a different value runs the switch's action before returning.
    virtual void SetServerEnabledValue(bool value) = 0;
};
