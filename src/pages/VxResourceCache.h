#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class HTTPSocket;
class QTimer;

// The site's raw bytes in memory: the embedded web files, unpacked once, and
// the chart images of the chart service, each fetched when a chart page first
// asks for it. A fetch never blocks: the caller is told when it has ended, and
// other events run meanwhile. Only a good image is kept; a failure is not, so
// the next request tries again. The charts are bounded in number and bytes,
// the least recently used going first.
class VxResourceCache
{
public:
    static constexpr int kMaxCharts = 200;
    static constexpr qint64 kMaxChartBytes = 20 * 1024 * 1024;
    // A reply larger than this is no chart.
    static constexpr qint64 kMaxImageBytes = 2 * 1024 * 1024;
    static constexpr int kFetchTimeoutMs = 10000;
    // Fetches of different charts running at once; a silent service then
    // holds no more than these, however many pages ask.
    static constexpr int kMaxFetches = 8;

    // How a fetch ended: 0 when the image is in the cache, else the HTTP
    // status a waiting request answers with (502 bad answer, 503 too many
    // fetches running already, 504 time-out).
    using Done = std::function<void(int status)>;

    VxResourceCache() = default;
    ~VxResourceCache();
    VxResourceCache(const VxResourceCache &) = delete;
    VxResourceCache &operator=(const VxResourceCache &) = delete;

    // Stores an embedded file under its name without underscores.
    void AddEmbedded(const QString &name, const QByteArray &bytes);
    // The embedded file or chart image under the key.
    std::optional<QByteArray> Lookup(const QString &key);

    // Whether the text may name a chart: 1 to 12 of A-Z, a-z, 0-9, ".", "^", "-".
    static bool IsChartSymbol(const QString &symbol);
    // The chart's address at the service: the base URL + "/c-sc/sc?chart=" +
    // the encoded symbol. Invalid unless the base is an http or https URL.
    static QUrl ChartAddress(const QString &serviceBase, const QString &symbol);
    // The key of the chart at the address: the hex digest of the address.
    static QString ChartKey(const QUrl &address);
    bool HasChart(const QUrl &address) const;
    // Fetches the chart unless a fetch of it runs already; with kMaxFetches
    // other charts on their way it ends without asking. done is called
    // from the event loop once the fetch has ended, never before this
    // returns; not at all when a context was given and is gone by then.
    void FetchChart(const QUrl &address, QObject *context, const Done &done);

    // The type of an image by its first bytes: PNG, GIF or JPEG; else empty.
    static QByteArray ImageType(const QByteArray &bytes);

private:
    struct Waiter
    {
        QPointer<QObject> context;
        bool bound = false; // whether a context was given
        Done done;
        void Tell(int status) const;
    };
    struct Fetch
    {
        HTTPSocket *socket = nullptr;
        QTimer *timer = nullptr;
        QList<Waiter> waiters;
    };

    void Finish(const QString &key, int status, const QByteArray &image);
    void StoreChart(const QString &key, const QByteArray &image);

    QHash<QString, QByteArray> myEmbedded;
    QHash<QString, QByteArray> myCharts;
    QList<QString> myChartUse; // least recently used first
    qint64 myChartBytes = 0;
    QHash<QString, Fetch> myFetches;
};
