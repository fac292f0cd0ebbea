/*
 * Converts AutoDiscoveryDatagram to and from its byte layout. encode writes the fields in order,
 * as fixed-width big-endian numbers and length-prefixed UTF-8, and decode reads them back through
 * Reader, which notes the first read that runs short. The result is then refused unless every byte
 * was used and both strings decode as UTF-8.
 */
#include "AutoDiscoveryDatagram.h"

#include <QStringDecoder>
#include <QtEndian>

namespace {
constexpr char Magic[4] = {'C', 'V', 'A', 'D'};

// Appends the value as sizeof(T) big-endian bytes; for example, a qint32 of 1 appends 00 00 00 01.
template <typename T> void put(QByteArray &out, T value)
{
    char raw[sizeof(T)];
    qToBigEndian(value, raw);
    out.append(raw, sizeof(T));
}

// Reads big-endian numbers and byte runs and remembers when it ran short.
class Reader
{
public:
    explicit Reader(const QByteArray &bytes) : myBytes(bytes) {}
    // After a short read, every take returns zero and every takeBytes returns an empty array, so
    // decode can read all the fields and check ok() once at the end.
    template <typename T> T take()
    {
        if (!need(sizeof(T)))
            return T();
        T value = qFromBigEndian<T>(myBytes.constData() + myPos);
        myPos += sizeof(T);
        return value;
    }
    QByteArray takeBytes(int n)
    {
        if (!need(n))
            return {};
        QByteArray out = myBytes.mid(myPos, n);
        myPos += n;
        return out;
    }
    bool ok() const { return myOk; }
    bool atEnd() const { return myPos == myBytes.size(); }

private:
    bool need(qsizetype n)
    {
        // Once false, myOk stays false, even if a later request would fit.
        if (myBytes.size() - myPos < n)
            myOk = false;
        return myOk;
    }
    const QByteArray &myBytes;
    qsizetype myPos = 0;
    bool myOk = true;
};

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    // Any invalid sequence sets hasError, so the whole datagram is refused instead of being passed
    // on with replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}
} // namespace

QByteArray AutoDiscoveryDatagram::encode() const
{
    const QByteArray groupBytes = group.toUtf8();
    const QByteArray textBytes = text.toUtf8();
    // These limits also keep each length within its prefix: the group's u8 and the text's u16.
    if (groupBytes.size() > MaxGroupBytes || textBytes.size() > MaxTextBytes)
        return {};
    QByteArray out;
    // For example, group "lab" and text "hi" make 21 header bytes plus 5, a 26-byte datagram.
    out.reserve(HeaderBytes + groupBytes.size() + textBytes.size());
    out.append(Magic, sizeof(Magic));
    put<quint8>(out, Version);
    put<quint8>(out, kind);
    put<qint32>(out, number);
    put<quint64>(out, senderId);
    put<quint8>(out, quint8(groupBytes.size()));
    out.append(groupBytes);
    put<quint16>(out, quint16(textBytes.size()));
    out.append(textBytes);
    return out;
}

std::optional<AutoDiscoveryDatagram> AutoDiscoveryDatagram::decode(const QByteArray &bytes)
{
    // Fewer than 21 bytes cannot hold the header, and more than MaxBytes (1109) cannot parse, so
    // both are refused before any reading.
    if (bytes.size() < HeaderBytes || bytes.size() > MaxBytes || !bytes.startsWith(QByteArray(Magic, sizeof(Magic))))
        return std::nullopt;
    Reader in(bytes);
    // Skips the magic bytes that startsWith has already matched.
    in.takeBytes(sizeof(Magic));
    if (in.take<quint8>() != Version)
        return std::nullopt;
    const quint8 kind = in.take<quint8>();
    // Only kinds 1 through 5 are accepted.
    if (kind < Join || kind > Message)
        return std::nullopt;
    AutoDiscoveryDatagram d;
    d.kind = Kind(kind);
    d.number = in.take<qint32>();
    d.senderId = in.take<quint64>();
    const int groupLength = in.take<quint8>();
    // Lengths up to 255 fit in the byte but are refused above 64.
    if (groupLength > MaxGroupBytes)
        return std::nullopt;
    const QByteArray groupBytes = in.takeBytes(groupLength);
    const int textLength = in.take<quint16>();
    if (textLength > MaxTextBytes)
        return std::nullopt;
    const QByteArray textBytes = in.takeBytes(textLength);
    // A short read anywhere, or bytes left after the text, refuses the datagram.
    if (!in.ok() || !in.atEnd())
        return std::nullopt;
    const auto group = strictUtf8(groupBytes);
    const auto text = strictUtf8(textBytes);
    if (!group || !text)
        return std::nullopt;
    d.group = *group;
    d.text = *text;
    return d;
}
