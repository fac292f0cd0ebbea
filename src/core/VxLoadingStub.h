#pragma once

#include <QString>
#include <functional>

// How code that is no window shows progress in the loading window while it
// reads the address book. The loading window installs itself at start-up;
// without it the calls do nothing.
namespace VxLoadingStub {

struct Target
{
    std::function<void()> show;
    std::function<void(const QString &)> setMessage;
    std::function<void()> hide;
};

void Install(Target target);
void Show();
void SetMessage(const QString &message);
void Hide();

} // namespace VxLoadingStub
