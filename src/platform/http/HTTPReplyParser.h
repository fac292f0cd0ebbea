#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

#include <utility>

// Reads one HTTP/1.x reply from the bytes of its connection, in pieces of
// any size as they arrive: the status line and header fields, then the body
// by its length, in chunks or up to the closing. Interim replies (1xx) are
// passed over. No socket and no clock, so it is tested on bytes alone.
//
// What it holds is bounded by what it counts: the heads together by
// kMaxHeadBytes, the body by the limit, which counts the body as it
// travels, chunk framing and trailers included, so that a body cut into
// tiny chunks can make the reader go through no more than one sent whole.
class HTTPReplyParser
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    enum class Stage {
        Head,      // the status line and header fields are on their way
        Body,      // the head is in, the body on its way
        Complete,  // the whole reply is in
        Malformed, // no HTTP reply, or one whose framing cannot be read
        TooLarge,  // the body passed the limit, or its announced length does
    };

    static constexpr qsizetype kMaxHeadBytes = 64 * 1024;

    // maxBodyBytes 0 takes a body of any size.
    explicit HTTPReplyParser(qint64 maxBodyBytes = 0) : myMaxBodyBytes(maxBodyBytes) {}

    // Reads the next bytes of the connection; bytes after the end of the
    // reply, or after it was found malformed or too large, are not read.
    Stage Feed(QByteArrayView bytes);
    // The connection has closed: a body that runs to the closing is
    // complete. Any other reply still on its way stays unfinished.
    Stage Close();

    Stage CurrentStage() const { return myStage; }
    // Whether the status and header fields of the final reply are in.
    bool HeadComplete() const { return myReading != Reading::StatusLine && myReading != Reading::HeaderLine; }
    int Status() const { return myStatus; }
    const Headers &HeaderFields() const { return myHeaders; }
    // The first value of the header field, whatever the letter case of its name.
    QByteArray Header(QByteArrayView name) const;
    QByteArray TakeBody() { return std::exchange(myBody, QByteArray()); }

private:
    enum class Reading { StatusLine, HeaderLine, ChunkSize, ChunkData, ChunkEnd, Trailer, LengthBody, CloseBody, Done };

    // The line without its end; false when it is malformed.
    bool readLine(QByteArrayView line);
    bool readStatusLine(QByteArrayView line);
    bool readHeaderLine(QByteArrayView line);
    bool startBody();
    bool readChunkSize(QByteArrayView line);
    // Counts bytes of the body as it travels; false once past the limit.
    bool count(qint64 bytes);
    void stop(Stage stage);

    qint64 myMaxBodyBytes = 0;
    Stage myStage = Stage::Head;
    Reading myReading = Reading::StatusLine;
    qint64 myCounted = 0;
    qsizetype myHeadBytes = 0;
    qint64 myRemaining = 0; // of the chunk, or of a body of known length
    QByteArray myLine;      // the start of a line whose end has not come yet
    bool myInterim = false; // the head being read is that of a 1xx reply
    int myStatus = 0;
    Headers myHeaders;
    QByteArray myBody;
};
