/*
 * Emits each DNS-SD result signal of the browse, domain enumeration and lookup objects directly,
 * then compares the lines they send through Write with the expected list. lines_data gives one row
 * per kind of event. lines connects all three Write signals to one recorder, so a row fails if any
 * object writes a line it should not.
 */
#include "server/MyRendezvousBrowseMBS.h"
#include "server/MyRendezvousDomainEnumerationMBS.h"
#include "server/MyRendezvousLookupMBS.h"

#include <QtTest>

// The lines the DNS-SD result events write: labels padded so that the values
// line up in a fixed-width font.
class tst_MyRendezvousResultLines : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lines_data();
    void lines();
};

void tst_MyRendezvousResultLines::lines_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QStringList>("lines");
    // The two browse rows differ only in the first argument, 2 or 0, which the Flags line shows
    // unchanged. Likewise 6 appears as the Flags value of the domain row.
    QTest::newRow("browse, service came")
        << "browse-add"
        << QStringList{"ServiceBrowse event.", "   Name:    MyService", "   Type:    _echo._tcp.",
                       "   Domain:  local.", "   Flags:   2"};
    QTest::newRow("browse, service went")
        << "browse-remove"
        << QStringList{"ServiceBrowse event.", "   Name:    MyService", "   Type:    _echo._tcp.",
                       "   Domain:  local.", "   Flags:   0"};
    QTest::newRow("domain enumeration")
        << "domain"
        << QStringList{"ServiceDomainEnumeration event.", "   Domain:         local.", "   Flags:          6"};
    QTest::newRow("lookup")
        << "lookup"
        << QStringList{"ServiceLookup event.", "   IP:   192.0.2.7", "   Port: 1111", "   Host: 192.0.2.7"};
    // Here the Host line repeats the host argument, nowhere.local., while the IP value stays empty
    // and only its label is written.
    QTest::newRow("lookup of a host no lookup has met")
        << "lookup-unknown"
        << QStringList{"ServiceLookup event.", "   IP:   ", "   Port: 80", "   Host: nowhere.local."};
}

void tst_MyRendezvousResultLines::lines()
{
    QFETCH(QString, event);
    QFETCH(QStringList, lines);
    MyRendezvousBrowseMBS b;
    MyRendezvousDomainEnumerationMBS e;
    MyRendezvousLookupMBS l;
    QStringList written;
    // The recorder captures written by reference. This works because every signal is emitted
    // synchronously before QCOMPARE, while the list is still in scope.
    const auto record = [&written](const QString &line) { written << line; };
    connect(&b, &MyRendezvousBrowseMBS::Write, this, record);
    connect(&e, &MyRendezvousDomainEnumerationMBS::Write, this, record);
    connect(&l, &MyRendezvousLookupMBS::Write, this, record);
    // The rows select the event by name; any name other than the four checked falls through to the
    // unknown-host lookup.
    if (event == QLatin1String("browse-add"))
        Q_EMIT b.ServiceBrowse(2, 1, 0, QStringLiteral("MyService"), QStringLiteral("_echo._tcp."), QStringLiteral("local."));
    else if (event == QLatin1String("browse-remove"))
        Q_EMIT b.ServiceBrowse(0, 1, 0, QStringLiteral("MyService"), QStringLiteral("_echo._tcp."), QStringLiteral("local."));
    else if (event == QLatin1String("domain"))
        Q_EMIT e.ServiceDomainEnumeration(6, 0, 0, QStringLiteral("local."));
    else if (event == QLatin1String("lookup"))
        Q_EMIT l.ServiceLookup(0, 1, 0, QStringLiteral("MyService._echo._tcp.local."), QStringLiteral("192.0.2.7"), 1111,
                               QString());
    else
        Q_EMIT l.ServiceLookup(0, 1, 0, QString(), QStringLiteral("nowhere.local."), 80, QString());
    QCOMPARE(written, lines);
}

QTEST_GUILESS_MAIN(tst_MyRendezvousResultLines)
#include "tst_MyRendezvousResultLines.moc"
