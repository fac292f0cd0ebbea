/*
 * Keeps a list of client records and checks them all each time its repeating 2000 ms timer fires.
 * Each record is a Dictionary holding a kind, a client, a period and a due tick. A record whose
 * due tick has passed is served: a delegate gets PerformAction, and a thread that is not running
 * is started. Ticks come from one process-wide QElapsedTimer that starts on first use.
 */
#include "VxNotificationCenter.h"

#include "VxActionDelegate.h"

#include <QThread>
#include <cmath>

namespace {
// Keys of a client record; Client holds a two-item list of a ClientKind and the pointer.
enum Key { Kind = 1, Client = 2, Period = 3, Due = 4 };
enum ClientKind { Delegate = 1, Thread = 2 };
}

VxNotificationCenter::VxNotificationCenter(QObject *parent) : QObject(parent)
{
    myTimer.setSingleShot(false);
    myTimer.setInterval(2000);
    connect(&myTimer, &QTimer::timeout, this, &VxNotificationCenter::Event_Action);
    myTimer.start();
}

qint64 VxNotificationCenter::Ticks()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // Milliseconds are scaled to sixtieths of a second: 2000 ms gives 120 ticks, so each firing of
    // the timer advances the count by about 120.
    return clock.elapsed() * 60 / 1000;
}

bool VxNotificationCenter::addRecord(const QVariant &client, double period)
{
    Dictionary record;
    record.setValue(Kind, 1);
    record.setValue(Client, client);
    record.setValue(Period, period);
    // A period of 300 registered at tick 1000 is first due after tick 1300. The pointer is not
    // owned, so the client must outlive its record.
    record.setValue(Due, double(Ticks()) + period);
    myClients.append(record);
    return true;
}

bool VxNotificationCenter::AddTimerClient(VxActionDelegate *client, double period)
{
    if (!client)
        return false;
    return addRecord(QVariantList{Delegate, QVariant::fromValue(reinterpret_cast<quintptr>(client))}, period);
}

bool VxNotificationCenter::AddTimerClient(QThread *client, double period)
{
    if (!client)
        return false;
    return addRecord(QVariantList{Thread, QVariant::fromValue(static_cast<QObject *>(client))}, period);
}

void VxNotificationCenter::DeleteTimerClient(VxActionDelegate *client, double period)
{
    Q_UNUSED(client);
    Q_UNUSED(period);
}

void VxNotificationCenter::Event_Action()
{
    // The size is read again on every step: a client registered during the
    // walk is looked at in the same walk.
    for (qsizetype i = 0; i < myClients.size(); ++i) {
        Dictionary record = myClients.at(i);
        if (record.value(Kind).toInt() != 1)
            continue;
        if (!(std::llround(record.value(Due).toDouble()) < Ticks()))
            continue;
        const QVariantList client = record.value(Client).toList();
        if (client.value(0).toInt() == Thread) {
            auto *thread = qobject_cast<QThread *>(client.value(1).value<QObject *>());
            if (thread && !thread->isRunning())
                thread->start();
        } else {
            reinterpret_cast<VxActionDelegate *>(client.value(1).value<quintptr>())->PerformAction(QVariant());
        }
        record.setValue(Due, double(Ticks() + std::llround(record.value(Period).toDouble())));
    }
}
