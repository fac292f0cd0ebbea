#include "HTTPReplyParser.h"

#include <QByteArrayList>

#include <algorithm>
#include <cctype>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A length as a header field gives it: digits only, and no more than a
// qint64 holds; -1 otherwise.
qint64 lengthOf(QByteArrayView text)
{
    // At most 18 digits always fit a qint64, whose maximum has 19 digits, so no overflow check is
    // needed. Signs, spaces and empty text all give -1.
    if (text.isEmpty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), isDigit))
        return -1;
    return text.toLongLong();
}

} // namespace

// Parses an HTTP/1.x reply fed in pieces of any size, moving from status line and headers to a
// body framed by length, by chunks or by the connection's close. Feed keeps an unfinished line in
// myLine across calls and stops once the stage leaves Head or Body. Head bytes are limited by
// kMaxHeadBytes. Body bytes, chunk framing included, are limited by myMaxBodyBytes through count.
// stop drops the body unless the reply completed.
HTTPReplyParser::Stage HTTPReplyParser::Feed(QByteArrayView bytes)
{
    qsizetype pos = 0;
    while (pos < bytes.size() && (myStage == Stage::Head || myStage == Stage::Body)) {
        const QByteArrayView rest = bytes.sliced(pos);
        if (myReading == Reading::LengthBody || myReading == Reading::ChunkData || myReading == Reading::CloseBody) {
            // For example, with 10 bytes remaining and 4 given, 4 are taken and 6 remain for the
            // next call. A close-framed body takes everything.
            const qint64 take = myReading == Reading::CloseBody ? rest.size() : qMin<qint64>(rest.size(), myRemaining);
            if (!count(take))
                break;
            myBody.append(rest.first(take));
            pos += take;
            myRemaining -= take;
            if (myReading == Reading::LengthBody && myRemaining == 0)
                stop(Stage::Complete);
            else if (myReading == Reading::ChunkData && myRemaining == 0)
                myReading = Reading::ChunkEnd;
            continue;
        }

        // A line: of the head, or of the chunk framing, which counts as body.
        const qsizetype newline = rest.indexOf('\n');
        // A line with no newline yet is taken whole and kept in myLine until the rest arrives.
        const qsizetype taken = newline < 0 ? rest.size() : newline + 1;
        if (myReading == Reading::StatusLine || myReading == Reading::HeaderLine) {
            myHeadBytes += taken;
            // The head limit is checked before the line is stored, so an endless head line cannot
            // grow myLine past it.
            if (myHeadBytes > kMaxHeadBytes) {
                stop(Stage::Malformed);
                break;
            }
        } else if (!count(taken)) {
            break;
        }
        pos += taken;
        if (newline < 0) {
            myLine.append(rest);
            break;
        }
        QByteArrayView line = rest.first(newline);
        if (!myLine.isEmpty()) {
            myLine.append(line);
            // A line split across calls is read from myLine, which now holds its start and its
            // end.
            line = myLine;
        }
        if (line.endsWith('\r'))
            line.chop(1);
        const bool read = readLine(line);
        myLine.clear();
        if (!read)
            stop(Stage::Malformed);
    }
    return myStage;
}

HTTPReplyParser::Stage HTTPReplyParser::Close()
{
    // Only a body framed by the close ends well here. A length or chunked body cut short stays in
    // the Body stage.
    if (myStage == Stage::Body && myReading == Reading::CloseBody)
        stop(Stage::Complete);
    return myStage;
}

// Returns the first field with that name, ignoring case, or an empty array when there is none.
QByteArray HTTPReplyParser::Header(QByteArrayView name) const
{
    for (const auto &[key, value] : myHeaders)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return QByteArray();
}

bool HTTPReplyParser::readLine(QByteArrayView line)
{
    switch (myReading) {
    case Reading::StatusLine:
        return readStatusLine(line);
    case Reading::HeaderLine:
        return readHeaderLine(line);
    case Reading::ChunkSize:
        return readChunkSize(line);
    case Reading::ChunkEnd:
        // The CRLF after a chunk's data must be an empty line before the next chunk size.
        myReading = Reading::ChunkSize;
        return line.isEmpty();
    case Reading::Trailer:
        // Trailer fields carry nothing the callers look at.
        if (line.isEmpty())
            stop(Stage::Complete);
        return true;
    case Reading::ChunkData:
    case Reading::LengthBody:
    case Reading::CloseBody:
    case Reading::Done:
        break;
    }
    return false;
}

bool HTTPReplyParser::readStatusLine(QByteArrayView line)
{
    // "HTTP/1.1 200 OK"; the reason phrase may be missing.
    if (line.size() < 12 || !line.startsWith("HTTP/") || !isDigit(line[5]) || line[6] != '.' || !isDigit(line[7])
        || line[8] != ' ' || !isDigit(line[9]) || !isDigit(line[10]) || !isDigit(line[11])
        || (line.size() > 12 && line[12] != ' '))
        return false;
    // Only the three digits count: "HTTP/1.1 404" is accepted with no reason phrase, and "HTTP/1.1
    // 404Not" is refused by the check at index 12.
    myStatus = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
    // A 1xx reply is followed by another status line, so its fields are dropped once its blank
    // line ends it.
    myInterim = myStatus >= 100 && myStatus < 200;
    myHeaders.clear();
    myReading = Reading::HeaderLine;
    return myStatus >= 100;
}

bool HTTPReplyParser::readHeaderLine(QByteArrayView line)
{
    if (line.isEmpty()) {
        if (!myInterim)
            return startBody();
        myReading = Reading::StatusLine;
        return true;
    }
    if (line.front() == ' ' || line.front() == '\t') {
        // A folded line goes on with the value before it.
        if (myHeaders.isEmpty())
            return false;
        // A continuation line is added to the value before it, joined by a single space.
        myHeaders.last().second += ' ' + line.trimmed().toByteArray();
        return true;
    }
    const qsizetype colon = line.indexOf(':');
    // Field names must be non-empty and must not contain spaces or tabs before the colon.
    if (colon <= 0 || line.first(colon).contains(' ') || line.first(colon).contains('\t'))
        return false;
    myHeaders.append({line.first(colon).toByteArray(), line.sliced(colon + 1).trimmed().toByteArray()});
    return true;
}

bool HTTPReplyParser::startBody()
{
    // These statuses never carry a body, whatever their fields say.
    if (myStatus == 204 || myStatus == 304) {
        myReading = Reading::Done;
        stop(Stage::Complete);
        return true;
    }
    myStage = Stage::Body;
    QByteArrayList codings;
    bool lengthGiven = false;
    qint64 length = -1;
    for (const auto &[name, value] : std::as_const(myHeaders)) {
        if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            // Repeated Transfer-Encoding fields add up, so "gzip" followed by "chunked" gives the
            // list gzip, chunked.
            codings += value.split(',');
        } else if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            const qint64 given = lengthOf(value);
            // Lengths that disagree leave the end of the body unknown.
            if (given < 0 || (lengthGiven && given != length))
                return false;
            lengthGiven = true;
            length = given;
        }
    }
    // Transfer-Encoding is used ahead of any Content-Length.
    if (!codings.isEmpty()) {
        // A body whose last coding is not chunked runs to the closing.
        myReading = codings.last().trimmed().compare("chunked", Qt::CaseInsensitive) == 0 ? Reading::ChunkSize
                                                                                         : Reading::CloseBody;
        return true;
    }
    if (!lengthGiven) {
        myReading = Reading::CloseBody;
        return true;
    }
    myReading = Reading::LengthBody;
    myRemaining = length;
    // A declared length that is already too large fails at once, before any of its bytes arrive.
    if (myMaxBodyBytes > 0 && length > myMaxBodyBytes)
        stop(Stage::TooLarge);
    else if (length == 0)
        stop(Stage::Complete);
    return true;
}

bool HTTPReplyParser::readChunkSize(QByteArrayView line)
{
    // Hex digits, then maybe extensions after ";", which say nothing we need.
    qsizetype digits = 0;
    // The unsigned char cast keeps std::isxdigit defined for bytes above 127.
    while (digits < line.size() && std::isxdigit(static_cast<unsigned char>(line[digits])))
        ++digits;
    bool ok = false;
    // Fifteen hex digits use at most 60 bits and always fit. Longer sizes and lines with no digits
    // leave ok false, and the line is refused. For example "1a;name=x" gives 26.
    const qint64 size = digits <= 15 ? line.first(digits).toLongLong(&ok, 16) : 0;
    const QByteArrayView rest = line.sliced(digits).trimmed();
    if (!ok || !(rest.isEmpty() || rest.startsWith(';')))
        return false;
    myRemaining = size;
    // The zero-size chunk ends the data; trailer lines then follow, up to the empty line.
    myReading = size == 0 ? Reading::Trailer : Reading::ChunkData;
    return true;
}

bool HTTPReplyParser::count(qint64 bytes)
{
    // The total includes chunk framing lines, so the limit applies to bytes received rather than
    // to body data alone.
    myCounted += bytes;
    if (myMaxBodyBytes > 0 && myCounted > myMaxBodyBytes) {
        stop(Stage::TooLarge);
        return false;
    }
    return true;
}

void HTTPReplyParser::stop(Stage stage)
{
    myStage = stage;
    myLine.clear();
    if (stage != Stage::Complete)
        myBody.clear();
}
