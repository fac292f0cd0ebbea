#pragma once

#include "Dictionary.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

class QThread;
class VxActionDelegate;

// One repeating timer (every 2000 ms) that serves registered clients, each at
// its own period in ticks (sixty to the second). A client is a
// VxActionDelegate, which is called, or a QThread, which is started when it
// does not run.
class VxNotificationCenter : public QObject
{
    Q_OBJECT
public:
    explicit VxNotificationCenter(QObject *parent = nullptr);

    // Registers a client with its period in ticks. An empty client is refused.
    bool AddTimerClient(VxActionDelegate *client, double period);
    bool AddTimerClient(QThread *client, double period);
    // Removes nothing: a client stays registered for the life of the program.
    void DeleteTimerClient(VxActionDelegate *client, double period);

    // The tick counter: sixty ticks to the second, 64 bits wide.
    static qint64 Ticks();

    int ClientCount() const { return int(myClients.size()); }
    QTimer &timer() { return myTimer; }

public Q_SLOTS:
    void Event_Action();

private:
    bool addRecord(const QVariant &client, double period);
    QList<Dictionary> myClients;
    QTimer myTimer;
};
