#pragma once

#include <QByteArray>
#include <QIODevice>

// A request body that can be read once only. The network layer sends a
// request again by itself when the connection closes before any reply; a
// body that cannot be rewound makes it report the failure instead, so that
// a form is posted at most once.
class HTTPUploadBody : public QIODevice
{
public:
    explicit HTTPUploadBody(const QByteArray &body, QObject *parent = nullptr);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    bool reset() override { return false; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray myBody;
    qint64 myRead = 0;
};
