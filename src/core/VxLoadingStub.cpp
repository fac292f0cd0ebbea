/*
 * Forwards each call to the callback last installed in one shared Target; a call whose callback is
 * unset does nothing.
 */
#include "VxLoadingStub.h"

namespace VxLoadingStub {

namespace {
Target &target()
{
    static Target t;
    return t;
}
} // namespace

void Install(Target t) { target() = std::move(t); }

void Show()
{
    if (target().show)
        target().show();
}

void SetMessage(const QString &message)
{
    if (target().setMessage)
        target().setMessage(message);
}

void Hide()
{
    if (target().hide)
        target().hide();
}

} // namespace VxLoadingStub
