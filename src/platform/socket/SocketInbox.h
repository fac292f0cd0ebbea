#pragma once

#include <QMutex>

#include <functional>
#include <memory>

class QObject;

// Calls handed to an object from other threads: each runs later in the
// object's own thread, and none once the object is gone. Whoever holds the
// inbox may outlive the object; the object closes it when it ends.
class SocketInbox
{
public:
    explicit SocketInbox(QObject *owner) : myOwner(owner) {}

    // Queues the call for the owner's thread; false when the owner is gone.
    bool Post(std::function<void()> call);
    // The owner ends: calls posted from now on are dropped.
    void Close();

private:
    QMutex myLock;
    QObject *myOwner;
};

using SocketInboxPtr = std::shared_ptr<SocketInbox>;
