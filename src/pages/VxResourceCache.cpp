/*
 * Keeps embedded web files and fetched chart images in memory and answers lookups for either by
 * key. FetchChart runs at most one HTTP fetch per chart key, each with its own socket and one-shot
 * timer recorded in myFetches; later callers for that key join its waiter list. Whichever of
 * reply, socket error or timer comes first calls Finish, which drops the record, stores a good
 * image and tells every waiter. Lookup and StoreChart keep myChartUse ordered from least to most
 * recently used, so eviction removes the oldest chart first.
 */
#include "VxResourceCache.h"

#include "platform/http/HTTPSocket.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTimer>

VxResourceCache::~VxResourceCache()
{
    // Ends the running fetches without an outcome.
    for (const Fetch &fetch : std::as_const(myFetches)) {
        // Direct deletion, since the cache itself is going; the waiters of these fetches are never
        // told.
        delete fetch.socket;
        delete fetch.timer;
    }
}

void VxResourceCache::AddEmbedded(const QString &name, const QByteArray &bytes)
{
    // A name such as "a_b.css" is stored, and must be looked up, as "ab.css".
    myEmbedded.insert(QString(name).remove(QLatin1Char('_')), bytes);
}

std::optional<QByteArray> VxResourceCache::Lookup(const QString &key)
{
    // Embedded files are searched first, and only a chart hit counts as a use.
    const auto file = myEmbedded.constFind(key);
    if (file != myEmbedded.constEnd())
        return *file;
    const auto chart = myCharts.constFind(key);
    if (chart == myCharts.constEnd())
        return std::nullopt;
    // Moves the key to the end of the use list, marking it most recently used.
    myChartUse.removeOne(key);
    myChartUse.append(key);
    return *chart;
}

bool VxResourceCache::IsChartSymbol(const QString &symbol)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9.^-]{1,12}")));
    return form.match(symbol).hasMatch();
}

QUrl VxResourceCache::ChartAddress(const QString &serviceBase, const QString &symbol)
{
    QString base = serviceBase.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QUrl url(base + QStringLiteral("/c-sc/sc?chart=") + QString::fromLatin1(QUrl::toPercentEncoding(symbol)),
                   QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QUrl();
    return url;
}

QString VxResourceCache::ChartKey(const QUrl &address)
{
    return QString::fromLatin1(QCryptographicHash::hash(address.toEncoded(), QCryptographicHash::Md5).toHex());
}

bool VxResourceCache::HasChart(const QUrl &address) const { return myCharts.contains(ChartKey(address)); }

QByteArray VxResourceCache::ImageType(const QByteArray &bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return "image/png";
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return "image/gif";
    if (bytes.startsWith("\xff\xd8\xff"))
        return "image/jpeg";
    return QByteArray();
}

void VxResourceCache::FetchChart(const QUrl &address, QObject *context, const Done &done)
{
    const Waiter waiter{context, context != nullptr, done};
    if (!address.isValid()) {
        // Even an immediate failure is reported from the event loop, so done never runs before
        // FetchChart returns.
        QTimer::singleShot(0, QCoreApplication::instance(), [waiter] { waiter.Tell(502); });
        return;
    }
    const QString key = ChartKey(address);
    auto running = myFetches.find(key);
    if (running != myFetches.end()) {
        // Joining a running fetch starts nothing new and is not counted against kMaxFetches.
        running->waiters.append(waiter);
        return;
    }
    if (myFetches.size() >= kMaxFetches) {
        QTimer::singleShot(0, QCoreApplication::instance(), [waiter] { waiter.Tell(503); });
        return;
    }

    Fetch fetch;
    fetch.socket = new HTTPSocket();
    fetch.socket->SetMaxBodyBytes(kMaxImageBytes);
    fetch.timer = new QTimer();
    fetch.timer->setSingleShot(true);
    fetch.timer->setTimerType(Qt::PreciseTimer); // a coarse one may end the fetch half a second early
    fetch.waiters.append(waiter);
    // The outcome arrives later, from the event loop: the fetch is recorded
    // before it can end.
    QObject::connect(fetch.socket, &HTTPSocket::PageReceived, fetch.socket,
                     [this, key](const QUrl &, int status, const HTTPSocket::Headers &, const QByteArray &body) {
                         // A body that is not PNG, GIF or JPEG counts as a bad answer.
                         const bool image = status == 200 && body.size() <= kMaxImageBytes && !ImageType(body).isEmpty();
                         Finish(key, image ? 0 : 502, image ? body : QByteArray());
                     });
    QObject::connect(fetch.socket, &HTTPSocket::Error, fetch.socket, [this, key](int code) {
        Finish(key, code == HTTPSocket::TimedOut ? 504 : 502, QByteArray());
    });
    QObject::connect(fetch.timer, &QTimer::timeout, fetch.timer, [this, key] { Finish(key, 504, QByteArray()); });
    // Recorded before the timer and request start, so Finish finds the record whenever the outcome
    // comes.
    myFetches.insert(key, fetch);
    fetch.timer->start(kFetchTimeoutMs);
    fetch.socket->Get(address);
}

void VxResourceCache::Finish(const QString &key, int status, const QByteArray &image)
{
    // Only the first of reply, error and time-out finds the record; the others return here.
    const auto it = myFetches.constFind(key);
    if (it == myFetches.constEnd())
        return;
    // Copied before erasing, since the iterator is invalid afterwards.
    const Fetch fetch = *it;
    myFetches.erase(it);
    // Both may be the sender of the signal that ends the fetch.
    fetch.socket->disconnect();
    fetch.socket->Close();
    fetch.socket->deleteLater();
    fetch.timer->stop();
    fetch.timer->deleteLater();
    if (status == 0)
        StoreChart(key, image);
    // Waiters are told after the image is stored, so one that receives 0 finds the chart in the
    // cache.
    for (const Waiter &waiter : fetch.waiters)
        waiter.Tell(status);
}

void VxResourceCache::Waiter::Tell(int status) const
{
    // Without a context the callback always runs; with one, only while that object still lives.
    if (done && (!bound || context))
        done(status);
}

void VxResourceCache::StoreChart(const QString &key, const QByteArray &image)
{
    // Replacing a key first removes its old bytes and use entry, so nothing is counted twice.
    if (myCharts.contains(key)) {
        myChartBytes -= myCharts.value(key).size();
        myChartUse.removeOne(key);
    }
    // Evicts oldest charts until one more fits; an image above kMaxChartBytes empties the list and
    // is still stored.
    while (!myChartUse.isEmpty()
           && (myChartUse.size() >= kMaxCharts || myChartBytes + image.size() > kMaxChartBytes)) {
        const QString oldest = myChartUse.takeFirst();
        myChartBytes -= myCharts.take(oldest).size();
    }
    myCharts.insert(key, image);
    myChartUse.append(key);
    myChartBytes += image.size();
}
