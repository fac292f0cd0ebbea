/*
 * Hands out the body once, front to back, keeping only a count of the bytes already read.
 */
#include "HTTPUploadBody.h"

#include <cstring>

HTTPUploadBody::HTTPUploadBody(const QByteArray &body, QObject *parent) : QIODevice(parent), myBody(body)
{
    open(QIODevice::ReadOnly);
}

qint64 HTTPUploadBody::bytesAvailable() const
{
    return myBody.size() - myRead + QIODevice::bytesAvailable();
}

qint64 HTTPUploadBody::readData(char *data, qint64 maxSize)
{
    if (myRead == myBody.size())
        return -1; // the end: nothing more will come
    // A body of 10 bytes read 4 at a time gives 4, 4, 2, then -1.
    const qint64 n = qMin(maxSize, myBody.size() - myRead);
    std::memcpy(data, myBody.constData() + myRead, size_t(n));
    myRead += n;
    return n;
}
