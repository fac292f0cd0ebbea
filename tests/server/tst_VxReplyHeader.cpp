/*
 * Tests the reply header builder by comparing whole headers byte for byte against expected texts.
 * top() writes the opening lines that every reply here shares, and lines() appends the rest.
 * build() copies each data row into a Fields value with a fixed clock and fixed keep-alive
 * counters, so the output depends only on the row. Other tests check reason phrases, and check
 * that a download's file name is made harmless in Content-Disposition.
 */
#include "server/VxMaker.h"
#include "server/VxReplyHeader.h"

#include <QtTest>

namespace {
// This value is fed into Fields::now. The Date line in top() and every cookie expires string are
// written for this instant, so changing it means rewriting those expectations.
const qint64 kNow = 1180411171; // Tue, 29 May 2007 03:59:31 GMT

// Each given line gets CRLF, then one more CRLF ends the header. For example, lines({"A: 1"})
// gives "A: 1\r\n\r\n", so an expected text must end with exactly one lines() call.
QByteArray lines(std::initializer_list<const char *> list)
{
    QByteArray out;
    for (const char *line : list)
        out += QByteArray(line) + "\r\n";
    return out + "\r\n";
}

// The Server line embeds whatever VxMaker::HomePage() returns, and Content-Length repeats the
// row's length.
QByteArray top(const char *statusLine, qint64 length)
{
    return QByteArray(statusLine) + "\r\nDate: Tue, 29 May 2007 03:59:31 GMT\r\nServer: Corvello ("
           + VxMaker::HomePage().toUtf8() + ")\r\nAccept-Ranges: none\r\nContent-Length: "
           + QByteArray::number(length) + "\r\nContent-Language: en\r\n";
}

// Builds a Dictionary from name/value pairs with one setValue call per pair.
Dictionary cookies(std::initializer_list<std::pair<const char *, const char *>> list)
{
    Dictionary d;
    for (const auto &[name, value] : list)
        d.setValue(QString::fromUtf8(name), QString::fromUtf8(value));
    return d;
}
} // namespace

// The reply header is a function of its fields alone: whole headers pinned
// byte for byte.
class tst_VxReplyHeader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void refusalsAndBusyHaveTheirReasonPhrases()
    {
        QCOMPARE(VxReplyHeader::ReasonPhrase(403), QByteArray("Forbidden"));
        QCOMPARE(VxReplyHeader::ReasonPhrase(503), QByteArray("Service Unavailable"));
    }

    void build_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<Dictionary>("cookies");
        QTest::addColumn<bool>("keepAlive");
        QTest::addColumn<QString>("realm"); // null: no challenge
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("page, closing") << 200 << QByteArray("text/html") << qint64(1234) << Dictionary() << false
                                       << QString()
                                       << top("HTTP/1.1 200 OK", 1234)
                                              + lines({"Cache-Control: no-cache", "Connection: close",
                                                       "Content-Type: text/html"});
        // Only this image row gets a public Cache-Control with a max-age; the other rows get
        // no-cache. Its Keep-Alive line shows the idleSeconds 5 and requestsLeft 198 that build()
        // sets.
        QTest::newRow("image, kept alive")
            << 200 << QByteArray("image/gif") << qint64(0) << Dictionary() << true << QString()
            << top("HTTP/1.1 200 OK", 0)
                   + lines({"Cache-Control: public, max-age=86400", "Keep-Alive: timeout=5, max=198",
                            "Connection: Keep-Alive", "Content-Type: image/gif"});
        // The "other" cookie produces no Set-Cookie line, while style and fontSize each get path=/
        // and an expiry one year after kNow. A 404 still carries them.
        QTest::newRow("own cookies only, with an expiry a year ahead")
            << 404 << QByteArray("text/css") << qint64(7)
            << cookies({{"style", "2"}, {"other", "x"}, {"fontSize", "16"}}) << false << QString()
            << top("HTTP/1.1 404 Not Found", 7)
                   + lines({"Cache-Control: no-cache",
                            "Set-Cookie: style=2; path=/; expires=Wed, 28 May 2008 03:59:31 GMT",
                            "Set-Cookie: fontSize=16; path=/; expires=Wed, 28 May 2008 03:59:31 GMT",
                            "Connection: close", "Content-Type: text/css"});
        // Values containing ';', quotes or spaces are dropped whole rather than escaped, so no
        // Set-Cookie line appears at all.
        QTest::newRow("cookie value that would add attributes")
            << 200 << QByteArray("text/html") << qint64(1)
            << cookies({{"style", "2; Domain=example.org"}, {"fontSize", "\"1 x\""}}) << false << QString()
            << top("HTTP/1.1 200 OK", 1)
                   + lines({"Cache-Control: no-cache", "Connection: close", "Content-Type: text/html"});
        // Quotes in the realm are backslash-escaped and CR and LF are removed, so the injected "X:
        // y" stays inside the quoted realm. WWW-Authenticate comes before Cache-Control.
        QTest::newRow("challenge, realm quoted")
            << 401 << QByteArray("text/html") << qint64(12) << Dictionary() << true
            << QStringLiteral("ACME \"Corp\"\r\nX: y")
            << top("HTTP/1.1 401 Unauthorized", 12)
                   + lines({"WWW-Authenticate: BASIC realm=\"ACME \\\"Corp\\\"X: y\"", "Cache-Control: no-cache",
                            "Keep-Alive: timeout=5, max=198", "Connection: Keep-Alive", "Content-Type: text/html"});
        QTest::newRow("not implemented") << 501 << QByteArray("text/html") << qint64(3) << Dictionary() << false
                                         << QString()
                                         << top("HTTP/1.1 501 Not Implemented", 3)
                                                + lines({"Cache-Control: no-cache", "Connection: close",
                                                         "Content-Type: text/html"});
    }

    void build()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, type);
        QFETCH(qint64, length);
        QFETCH(Dictionary, cookies);
        QFETCH(bool, keepAlive);
        QFETCH(QString, realm);
        QFETCH(QByteArray, expected);
        // idleSeconds and requestsLeft are the same for every row; they only show up in the rows
        // that keep the connection alive.
        VxReplyHeader::Fields f;
        f.status = status;
        f.type = type;
        f.length = length;
        f.cookies = cookies;
        f.keepAlive = keepAlive;
        f.idleSeconds = 5;
        f.requestsLeft = 198;
        // The challenge follows whether the realm is null, not whether it is empty, so an empty
        // non-null realm would still ask for one.
        f.challenge = !realm.isNull();
        f.realm = realm;
        f.now = kNow;
        QCOMPARE(VxReplyHeader::Build(f), expected);
    }

    void downloadNamesItsFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("plain") << "Dr. Brandt, Helga.vcf"
                               << QByteArray("Content-Disposition: attachment; filename=\"Dr. Brandt, Helga.vcf\"; "
                                             "filename*=UTF-8''Dr.%20Brandt%2C%20Helga.vcf\r\n");
        // In the quoted filename each non-ASCII character, quote, backslash, CR and LF becomes '_'
        // (王 \"a\"\\\r\n turns into _ _a____). The filename* form instead percent-encodes the
        // UTF-8 bytes, including ':' and spaces.
        QTest::newRow("beyond ASCII, quotes, line ends")
            << QString::fromUtf8("王 \"a\"\\\r\nX: y.vcf")
            << QByteArray("Content-Disposition: attachment; filename=\"_ _a____X: y.vcf\"; "
                          "filename*=UTF-8''%E7%8E%8B%20%22a%22%5C%0D%0AX%3A%20y.vcf\r\n");
    }

    void downloadNamesItsFile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, line);
        VxReplyHeader::Fields f;
        f.type = "text/vcard; charset=utf-8";
        f.attachment = name;
        f.now = kNow;
        // Only the tail is checked. With keepAlive left at its default the builder writes
        // Connection: close, and Content-Disposition sits between that line and Content-Type.
        QVERIFY(VxReplyHeader::Build(f).endsWith("Connection: close\r\n" + line
                                                 + "Content-Type: text/vcard; charset=utf-8\r\n\r\n"));
    }
};

QTEST_MAIN(tst_VxReplyHeader)
#include "tst_VxReplyHeader.moc"
