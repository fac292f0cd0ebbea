#pragma once

#include "RecordingUiHooks.h"

#include "platform/database/SQLiteDatabase.h"
#include "portal/VxModelDB_Qvzt.h"
#include "portal/VxPortletRequest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <utility>

// A new application database in a folder of its own, for tests of what
// reads and writes the portal's data.
struct PortalDatabase
{
    PortalDatabase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Corvello"));
        db = std::make_unique<VxModelDB_Qvzt>(nullptr, dir.path());
        hooks.messages.clear(); // the note that the file was made
        // Waiting for the disk after every commit tells the tests nothing.
        db->Database()->SQLExecute(QStringLiteral("PRAGMA synchronous = OFF"));
    }
    QString file() const { return db->DBFolderItem(); }

    QTemporaryDir dir;
    RecordingUiHooks hooks;
    std::unique_ptr<VxModelDB_Qvzt> db;
};

// Another connection that holds the database file locked while it lives,
// as another program that writes to it would: nothing can read or write it
// meanwhile.
struct DatabaseLock
{
    explicit DatabaseLock(const QString &file)
    {
        other.SetDatabaseFile(file);
        held = other.Connect() && other.SQLExecute(QStringLiteral("BEGIN EXCLUSIVE"));
    }
    ~DatabaseLock() { other.SQLExecute(QStringLiteral("ROLLBACK")); }

    SQLiteDatabase other;
    bool held = false;
};

// A portlet's request for "qel?" + query, its values decoded once as the
// connection decodes them ("+" a blank, then percent escapes).
inline VxPortletRequest PortletRequest(const QString &query, bool posted = false)
{
    const auto decoded = [](QString text) {
        return QUrl::fromPercentEncoding(text.replace(QLatin1Char('+'), QLatin1Char(' ')).toUtf8());
    };
    VxPortletRequest request;
    request.posted = posted;
    for (const QString &pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        request.parameters.setValue(decoded(eq < 0 ? pair : pair.left(eq)), eq < 0 ? QString() : decoded(pair.mid(eq + 1)));
    }
    return request;
}

// A portlet on a new database, and the status of its last answer.
template <class Portlet>
struct PortletOnDatabase : PortalDatabase
{
    QString answer(VxPortletRequest &request)
    {
        const QString text = portlet.HandleRequest(request);
        status = request.status;
        return text;
    }
    QString page(const QString &query, bool posted = false)
    {
        VxPortletRequest request = PortletRequest(query, posted);
        return answer(request);
    }

    // The page while another program holds the database locked, and how
    // long it took (-1 when the lock could not be taken).
    std::pair<QString, qint64> pageWhileLocked(const QString &query, bool posted)
    {
        DatabaseLock lock(file());
        if (!lock.held)
            return {QString(), -1};
        QElapsedTimer clock;
        clock.start();
        const QString text = page(query, posted);
        return {text, clock.elapsed()};
    }

    Portlet portlet{db.get()};
    int status = 0;
};

// Fails the test unless a page made while the database was locked came at
// once: the driver's five-second wait would hold the program's one event loop.
#define VERIFY_ANSWERED_AT_ONCE(ms) QVERIFY2((ms) >= 0 && (ms) < 2500, qPrintable(QString::number(ms)))

// Whether the page shows the text; an empty text stands for an empty page.
inline bool Shows(const QString &page, const QString &text)
{
    return text.isEmpty() ? page.isEmpty() : page.contains(text);
}
