#include "SocketInbox.h"

#include <QMetaObject>
#include <QObject>

bool SocketInbox::Post(std::function<void()> call)
{
    // Held while the call is queued: the owner cannot end in between, and
    // once it has ended Qt drops what was queued for it.
    QMutexLocker lock(&myLock);
    if (!myOwner)
        return false;
    return QMetaObject::invokeMethod(myOwner, std::move(call), Qt::QueuedConnection);
}

void SocketInbox::Close()
{
    QMutexLocker lock(&myLock);
    myOwner = nullptr;
}
