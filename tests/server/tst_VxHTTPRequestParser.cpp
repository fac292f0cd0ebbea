/*
 * Drives VxHTTPRequestParser's static functions on plain byte arrays, with no socket. Parse
 * returns a Result whose outcome is Complete, Incomplete or Error. When Complete, used counts the
 * bytes of that request alone, leaving the rest for the next one. When Incomplete, needed gives
 * the total size once the header reveals it, or 0 before then. An Error carries an HTTP status and
 * a non-empty reason. Query and form parameters, cookies and Basic credentials are then read from
 * the parsed request by separate functions, and the limits tests require the same answer whether
 * the bytes arrive whole or one at a time.
 */
#include "server/VxHTTPRequestParser.h"

#include <QtTest>

using Parser = VxHTTPRequestParser;
using Outcome = VxHTTPRequestParser::Outcome;

// The request parser on bytes alone: framing, limits, parameters, cookies
// and credentials.
class tst_VxHTTPRequestParser : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void completeRequest()
    {
        // The trailing "GET /next" starts a second pipelined request, which the parse must leave
        // untouched.
        const QByteArray data = "GET /qel?op=person&personID=A-B?x HTTP/1.1\r\nHost:local\r\n"
                                "Connection:   keep-alive  \r\n\r\nGET /next";
        const Parser::Result r = Parser::Parse(data);
        QCOMPARE(r.outcome, Outcome::Complete);
        // used is exactly the offset of "GET /next", so the caller can carry those bytes forward.
        QCOMPARE(r.used, data.indexOf("GET /next"));
        QCOMPARE(r.request.method, QByteArray("GET"));
        QCOMPARE(r.request.version, QByteArray("HTTP/1.1"));
        // The query runs from the first '?' up to the next '?', so "?x" is dropped.
        QCOMPARE(r.request.Query(), QByteArray("op=person&personID=A-B"));
        // Field names match in any case, and values lose surrounding blanks, including after a
        // colon with no space such as "Host:local".
        QCOMPARE(r.request.Field("host"), QByteArray("local"));
        QCOMPARE(r.request.Field("CONNECTION"), QByteArray("keep-alive"));
        QVERIFY(r.request.WantsKeepAlive());
        // The stored header includes its closing blank line.
        QVERIFY(r.request.header.endsWith("\r\n\r\n"));
        QVERIFY(r.request.body.isEmpty());
    }

    void lineEndsAndLeadingBlankLines()
    {
        // Leading blank lines, with CRLF or bare LF, are skipped, and bare LF line ends are
        // accepted. Content-Length 3 takes "abc" and leaves "def" unread, so used is size - 3.
        const QByteArray data = "\r\n\nPOST /qel HTTP/1.0\ncontent-length: 3\n\nabcdef";
        const Parser::Result r = Parser::Parse(data);
        QCOMPARE(r.outcome, Outcome::Complete);
        QCOMPARE(r.request.body, QByteArray("abc"));
        QCOMPARE(r.used, data.size() - 3);
        // The skipped blank lines are not part of the stored header.
        QVERIFY(r.request.header.startsWith("POST"));
    }

    void incompleteRequests()
    {
        Parser::Result r = Parser::Parse("GET /qel HTTP/1.1\r\nHost: x\r\n");
        QCOMPARE(r.outcome, Outcome::Incomplete);
        // Without the blank line ending the header, the total size is unknown, so needed is 0.
        QCOMPARE(r.needed, 0);
        const QByteArray head = "POST /qel HTTP/1.1\r\nContent-Length: 10\r\n\r\n";
        r = Parser::Parse(head + "12345");
        QCOMPARE(r.outcome, Outcome::Incomplete);
        // Once the header states Content-Length 10, needed is the header size plus 10: the full
        // request, not the bytes still missing.
        QCOMPARE(r.needed, head.size() + 10);
        QCOMPARE(Parser::Parse(head + "1234567890").outcome, Outcome::Complete);
        QCOMPARE(Parser::Parse("").outcome, Outcome::Incomplete);
        // Bytes that are all blank lines are still just leading blanks, so they count as
        // incomplete rather than as an empty request.
        QCOMPARE(Parser::Parse("\r\n\r\n").outcome, Outcome::Incomplete);
    }

    // The statuses are 414 for an overlong request line, 431 for an overlong or overfull header,
    // and 413 for an overlong body or too many parameters, all measured against the small limits
    // set in limits().
    void limits_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("status"); // 0: a complete request
        // small limits, so that each is reached with a few bytes
        QTest::newRow("line too long, no end yet") << QByteArray("GET /" + QByteArray(40, 'a')) << 414;
        QTest::newRow("line too long") << QByteArray("GET /" + QByteArray(40, 'a') + " HTTP/1.1\r\n\r\n") << 414;
        // 16 bytes of request line plus "A: " and 80 bytes makes 99 > 64, found before the header
        // ends.
        QTest::newRow("header too large, no end yet") << QByteArray("GET / HTTP/1.1\r\nA: " + QByteArray(80, 'a')) << 431;
        // Three field lines against a limit of 2. The "at every limit" row passes with two field
        // lines plus its request line, so the request line is not counted.
        QTest::newRow("too many lines") << QByteArray("GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\n") << 431;
        // The declared length of 11 > 10 is refused from the header alone, before any body
        // arrives.
        QTest::newRow("body too large") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 11\r\n\r\n") << 413;
        // A length too large for any integer must still give 413 and not wrap to a small or
        // negative number.
        QTest::newRow("length of many digits")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n") << 413;
        // Seventy blank lines with nothing after them are refused. The thirty CRLF pairs (60
        // bytes) in the next rows are skipped without counting against the header that follows.
        QTest::newRow("blank lines only") << QByteArray(70, '\n') << 431;
        // blank lines before a request are no part of its header
        const QByteArray blanks = QByteArray("\r\n").repeated(30);
        QTest::newRow("blank lines, then a long line")
            << QByteArray(blanks + "GET /" + QByteArray(10, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n") << 0;
        // Counted from the request line: 16 + 65 + 2 = 83 > 64.
        QTest::newRow("blank lines, then a header too large")
            << QByteArray(blanks + "GET / HTTP/1.1\r\nA: " + QByteArray(60, 'a') + "\r\n\r\n") << 431;
        QTest::newRow("blank lines, then a line too long")
            << QByteArray(blanks + "GET /" + QByteArray(40, 'a') + " HTTP/1.1\r\n\r\n") << 414;
        // Each value sits exactly on its limit. "POST /" + 17 + " HTTP/1.1" is 32 bytes. The
        // header is 34 + 20 + 8 + 2 = 64 bytes with two field lines, and the body is 10 bytes, so
        // all of it is accepted.
        QTest::newRow("at every limit")
            << QByteArray("POST /" + QByteArray(17, 'a') + " HTTP/1.1\r\nContent-Length: 10\r\nA: "
                          + QByteArray(3, 'a') + "\r\n\r\n0123456789")
            << 0;
    }

    // Each request is parsed whole and as it grows byte by byte, as a slow
    // client sends it: the answer must not depend on how the bytes arrive.
    void limits()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, status);
        Parser::Limits limits;
        limits.requestLine = 32;
        limits.headerBytes = 64;
        limits.headerLines = 2;
        limits.bodyBytes = 10;
        const Parser::Result r = Parser::Parse(data, limits);
        QCOMPARE(r.outcome, status == 0 ? Outcome::Complete : Outcome::Error);
        QCOMPARE(r.status, status);
        // A reason is given exactly when the request is refused.
        QCOMPARE(r.reason.isEmpty(), status == 0);
        // Prefixes may stay Incomplete all the way through. The first prefix that gets an answer
        // must give the whole request's outcome and status, so a slow client is judged the same as
        // a fast one.
        for (qsizetype cut = 1; cut < data.size(); ++cut) {
            const Parser::Result piece = Parser::Parse(data.first(cut), limits);
            if (piece.outcome == Outcome::Incomplete)
                continue;
            QVERIFY2(piece.outcome == r.outcome && piece.status == r.status,
                     qPrintable(QStringLiteral("answered %1 after %2 bytes").arg(piece.status).arg(cut)));
            break;
        }
    }

    // HTTP/1.1 keeps the connection open by default and 1.0 closes it. Connection tokens match in
    // any case and anywhere in a comma list, and when both keep-alive and close appear, close
    // wins.
    void keepAlive_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QByteArray>("connection");
        QTest::addColumn<bool>("keep");
        QTest::newRow("1.1 by default") << QByteArray("HTTP/1.1") << QByteArray() << true;
        QTest::newRow("Keep-Alive") << QByteArray("HTTP/1.1") << QByteArray("Connection: Keep-Alive\r\n") << true;
        QTest::newRow("list") << QByteArray("HTTP/1.1") << QByteArray("Connection: Upgrade, keep-alive\r\n") << true;
        QTest::newRow("close") << QByteArray("HTTP/1.1") << QByteArray("Connection: Close\r\n") << false;
        QTest::newRow("both") << QByteArray("HTTP/1.1")
                              << QByteArray("Connection: keep-alive\r\nConnection: close\r\n") << false;
        QTest::newRow("1.0 by default") << QByteArray("HTTP/1.0") << QByteArray() << false;
        QTest::newRow("1.0 asking") << QByteArray("HTTP/1.0") << QByteArray("Connection: keep-alive\r\n") << true;
    }

    void keepAlive()
    {
        QFETCH(QByteArray, version);
        QFETCH(QByteArray, connection);
        QFETCH(bool, keep);
        // The trailing CRLF ends the header, since the request line already ends with one.
        const Parser::Result r = Parser::Parse("GET / " + version + "\r\n" + connection + "\r\n");
        QCOMPARE(r.outcome, Outcome::Complete);
        QCOMPARE(r.request.WantsKeepAlive(), keep);
    }

    // Up to 1000 parameters pass, whether in the query or in a form body; 1001 give 413. Empty
    // pieces between '&' are not counted, and a body that is not a form is not read as parameters.
    void parameterLimit_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("refused");
        // many(n) yields n pairs: "op=a" followed by p1 to p(n-1).
        auto many = [](int n) {
            QByteArray text = "op=a";
            for (int i = 1; i < n; ++i)
                text += "&p" + QByteArray::number(i) + "=x";
            return text;
        };
        auto post = [](const QByteArray &type, const QByteArray &body) {
            return "POST /qel?op=a HTTP/1.1\r\nContent-Type: " + type + "\r\nContent-Length: "
                   + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        };
        const QByteArray form = "application/x-www-form-urlencoded";
        QTest::newRow("query at the limit") << "GET /qel?" + many(1000) + " HTTP/1.1\r\n\r\n" << false;
        QTest::newRow("query past it") << "GET /qel?" + many(1001) + " HTTP/1.1\r\n\r\n" << true;
        QTest::newRow("form at the limit") << post(form, many(1000)) << false;
        QTest::newRow("form past it") << post(form, many(1001)) << true;
        // 5000 extra '&' add only empty pieces, so the count stays at 1000.
        QTest::newRow("empty pieces do not count") << post(form, many(1000) + QByteArray(5000, '&')) << false;
        QTest::newRow("other body: no parameters") << post("text/plain", many(1001)) << false;
    }

    void parameterLimit()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, refused);
        const Parser::Result r = Parser::Parse(data);
        QCOMPARE(r.outcome, refused ? Outcome::Error : Outcome::Complete);
        if (refused)
            QCOMPARE(r.status, 413);
        else
            QVERIFY(Parser::ParseParameters(r.request.ParameterText()).count() <= 1000);
    }

    // Each piece splits at its first '='. Values are percent-decoded once, with '+' as a blank and
    // bytes read as UTF-8; a bad escape stays literal and keys are not decoded at all. A later
    // duplicate replaces an earlier one, a piece without '=' gets an empty value, and empty pieces
    // are dropped.
    void parameters_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("count");
        QTest::newRow("two") << QByteArray("op=person&personID=0A-1B") << "personID" << "0A-1B" << 2;
        QTest::newRow("value keeps its =") << QByteArray("x=1=2") << "x" << "1=2" << 1;
        QTest::newRow("escaped =") << QByteArray("x=1%3D2") << "x" << "1=2" << 1;
        QTest::newRow("plus is a blank") << QByteArray("q=a+b") << "q" << "a b" << 1;
        QTest::newRow("escaped plus") << QByteArray("q=a%2Bb") << "q" << "a+b" << 1;
        // %25 decodes to '%' and the result is not decoded again, so "%2541" ends as "%41".
        QTest::newRow("decoded once") << QByteArray("q=%2541") << "q" << "%41" << 1;
        QTest::newRow("utf-8") << QByteArray("xq=M%C3%BCller") << "xq" << QString::fromUtf8("M\u00fcller") << 1;
        QTest::newRow("bad escape kept") << QByteArray("q=50%zz") << "q" << "50%zz" << 1;
        QTest::newRow("key as sent") << QByteArray("first%20name=x") << "first%20name" << "x" << 1;
        QTest::newRow("last wins") << QByteArray("op=groups&op=persons") << "op" << "persons" << 1;
        QTest::newRow("no =") << QByteArray("asVCard&op=a") << "asVCard" << "" << 2;
        QTest::newRow("empty pieces") << QByteArray("&&op=a&") << "op" << "a" << 1;
    }

    void parameters()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(int, count);
        const Dictionary d = Parser::ParseParameters(text);
        QVERIFY(d.hasKey(key));
        QCOMPARE(d.value(key).toString(), value);
        QCOMPARE(d.count(), count);
    }

    // Cookie fields are found in any case and all of them are read. Pairs split at ';' with blanks
    // trimmed and empty pieces skipped, and each value keeps any later '='. The later style=1
    // replaces style=2, while the keys keep the order of their first appearance.
    void cookies()
    {
        const Parser::Result r = Parser::Parse("GET / HTTP/1.1\r\nCookie: style=2; fontSize=16\r\n"
                                               "cookie:a=b=c;;  style=1\r\n\r\n");
        const Dictionary c = Parser::ParseCookies(r.request);
        QCOMPARE(c.keys(), QList<QVariant>({QStringLiteral("style"), QStringLiteral("fontSize"), QStringLiteral("a")}));
        QCOMPARE(c.value(QStringLiteral("style")).toString(), QStringLiteral("1"));
        QCOMPARE(c.value(QStringLiteral("fontSize")).toString(), QStringLiteral("16"));
        QCOMPARE(c.value(QStringLiteral("a")).toString(), QStringLiteral("b=c"));
    }

    // The base64 text decodes to "user:password" split at the first colon; without a colon the
    // whole text is the user. The scheme matches in any case. Another scheme, a missing token or
    // invalid base64 give no credentials, and the last Authorization field is the one used.
    void credentials_data()
    {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        // "ann:pa:ss" splits at its first colon into "ann" and "pa:ss".
        const QByteArray userPass = QByteArray("ann:pa:ss").toBase64();
        QTest::newRow("colon in password") << "Authorization: Basic " + userPass << true << "ann" << "pa:ss";
        QTest::newRow("scheme in any case") << "authorization: bASIC " + userPass << true << "ann" << "pa:ss";
        QTest::newRow("no colon") << "Authorization: Basic " + QByteArray("ann").toBase64() << true << "ann" << "";
        QTest::newRow("other scheme") << "Authorization: Digest " + userPass << false << "" << "";
        QTest::newRow("no credentials") << QByteArray("Authorization: Basic") << false << "" << "";
        QTest::newRow("not base64") << QByteArray("Authorization: Basic a*b") << false << "" << "";
        QTest::newRow("last one counts")
            << "Authorization: Basic " + userPass + "\r\nAuthorization: Basic " + QByteArray("bo:b").toBase64()
            << true << "bo" << "b";
    }

    void credentials()
    {
        QFETCH(QByteArray, fields);
        QFETCH(bool, present);
        QFETCH(QString, user);
        QFETCH(QString, password);
        const Parser::Result r = Parser::Parse("GET / HTTP/1.1\r\n" + fields + "\r\n\r\n");
        QCOMPARE(r.outcome, Outcome::Complete);
        const Parser::Credentials c = Parser::BasicCredentials(r.request);
        QCOMPARE(c.present, present);
        QCOMPARE(c.user, user);
        QCOMPARE(c.password, password);
    }

    // The media type matches in any case, parameters after ';' are ignored, and two older
    // spellings also count as forms. Multipart and an empty type do not.
    void formContentTypes_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<bool>("form");
        QTest::newRow("plain") << QByteArray("application/x-www-form-urlencoded") << true;
        QTest::newRow("charset") << QByteArray("Application/X-WWW-Form-Urlencoded ; charset=UTF-8") << true;
        QTest::newRow("old spelling") << QByteArray("application/x-www-form-url-encoded") << true;
        QTest::newRow("other old spelling") << QByteArray("application/x-www-form/url-encoded") << true;
        QTest::newRow("multipart") << QByteArray("multipart/form-data; boundary=x") << false;
        QTest::newRow("none") << QByteArray() << false;
    }

    void formContentTypes()
    {
        QFETCH(QByteArray, type);
        QFETCH(bool, form);
        QCOMPARE(Parser::IsFormContentType(type), form);
    }
};

QTEST_MAIN(tst_VxHTTPRequestParser)
#include "tst_VxHTTPRequestParser.moc"
