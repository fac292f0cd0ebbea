/*
 * Tests HTTPReplyParser, a push parser that is fed raw reply bytes and asked for its stage,
 * status, headers and body. Each row of the table gives a reply, whether the connection closes
 * after it, a body limit, and the expected stage, status and body. The rows cover framing by
 * length, by chunks and by closing, interim 1xx replies, malformed input and the limit. replies()
 * runs each row whole and in 1- and 7-byte pieces, and headerFields checks lookup, trimming and
 * folding.
 */
#include "platform/http/HTTPReplyParser.h"

#include <QtTest>

using Stage = HTTPReplyParser::Stage;

class tst_HTTPReplyParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("closed"); // the connection closes after the bytes
        // A limit of 0 sets no bound: the rows with bodies and a limit of 0 complete.
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<int>("stage");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");

        const QByteArray ok = "HTTP/1.1 200 OK\r\n";
        const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
        const auto row = [](const char *name, const QByteArray &reply, bool closed, qint64 limit, Stage stage,
                            int status, const QByteArray &body) {
            QTest::newRow(name) << reply << closed << limit << int(stage) << status << body;
        };
        row("length", ok + "Content-Length: 5\r\n\r\nhello", false, 0, Stage::Complete, 200, "hello");
        // Bytes past Content-Length stay out of the body.
        row("bytes after the length", ok + "Content-Length: 5\r\n\r\nhello, more", false, 0, Stage::Complete, 200,
            "hello");
        row("length not all there", ok + "Content-Length: 9\r\n\r\nhello", false, 0, Stage::Body, 200, "hello");
        // Closing before the announced length leaves the stage at Body rather than Complete.
        row("closed before the length", ok + "Content-Length: 9\r\n\r\nhello", true, 0, Stage::Body, 200, "hello");
        // With neither a length nor chunking, Close marks the end of the body.
        row("ended by the closing", "HTTP/1.0 404 Not Found\r\nServer: x\r\n\r\nall of it", true, 0,
            Stage::Complete, 404, "all of it");
        row("no reason phrase, line ends alone", "HTTP/1.1 200\nContent-Length: 2\n\nok", false, 0,
            Stage::Complete, 200, "ok");
        row("chunks, extensions, trailer", chunked + "5;name=value\r\nhello\r\nA\r\n, world!!!\r\n0\r\nX-T: 1\r\n\r\n",
            false, 0, Stage::Complete, 200, "hello, world!!!");
        row("chunks before their end", chunked + "5\r\nhello\r\n", true, 0, Stage::Body, 200, "hello");
        // A Transfer-Encoding that ends in chunked overrides Content-Length, while any other
        // coding leaves the body to run until the closing.
        row("chunked wins over a length", ok + "Content-Length: 3\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"
                                                "4\r\nwhat\r\n0\r\n\r\n",
            false, 0, Stage::Complete, 200, "what");
        row("another coding runs to the closing", ok + "Transfer-Encoding: gzip\r\n\r\nzzz", true, 0,
            Stage::Complete, 200, "zzz");
        // 1xx heads are skipped, and the status is the final reply's.
        row("interim replies passed over",
            "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: x\r\n\r\n" + ok
                + "Content-Length: 2\r\n\r\nok",
            false, 0, Stage::Complete, 200, "ok");
        row("no body after 204", "HTTP/1.1 204 No Content\r\n\r\n", false, 0, Stage::Complete, 204, "");

        // Status stays 0 because no valid status line was read.
        row("not HTTP", "<html>hello</html>\r\n", false, 0, Stage::Malformed, 0, "");
        row("status of two digits", "HTTP/1.1 20 OK\r\n\r\n", false, 0, Stage::Malformed, 0, "");
        // Status 200 was already read before the bad field was found.
        row("field without a colon", ok + "Content-Length 2\r\n\r\nok", false, 0, Stage::Malformed, 200, "");
        row("lengths that disagree", ok + "Content-Length: 2\r\nContent-Length: 3\r\n\r\nok", false, 0,
            Stage::Malformed, 200, "");
        row("length not a number", ok + "Content-Length: -2\r\n\r\nok", false, 0, Stage::Malformed, 200, "");
        row("chunk size not hex", chunked + "5x\r\nhello\r\n0\r\n\r\n", false, 0, Stage::Malformed, 200, "");
        // 16 hex digits are refused as a chunk size.
        row("chunk size too long", chunked + "1000000000000000\r\n", false, 0, Stage::Malformed, 200, "");
        row("chunk longer than its size", chunked + "2\r\nhello\r\n0\r\n\r\n", false, 0, Stage::Malformed, 200, "");
        row("head past its bound", ok + "X: " + QByteArray(HTTPReplyParser::kMaxHeadBytes, 'x') + "\r\n\r\n", false,
            0, Stage::Malformed, 200, "");
        // 3000 interim heads of 25 bytes each, 75000 bytes in all, never reach a final reply, so
        // the parser gives up with status 100.
        row("interim replies without end", QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(3000), false, 0,
            Stage::Malformed, 100, "");

        row("at the limit", ok + "Content-Length: 5\r\n\r\nhello", false, 5, Stage::Complete, 200, "hello");
        // An announced length of 6 against a limit of 5 is refused before any body byte arrives.
        row("length announced past the limit", ok + "Content-Length: 6\r\n\r\n", false, 5, Stage::TooLarge, 200, "");
        // With no length, the sixth closing-delimited byte passes the limit of 5.
        row("closing body past the limit", "HTTP/1.0 200 OK\r\n\r\nhello!", true, 5, Stage::TooLarge, 200, "");
        // Six bytes travel for each byte of body.
        row("one-byte chunks count as they travel", chunked + QByteArray("1\r\nx\r\n").repeated(3), false, 17,
            Stage::TooLarge, 200, "");
        // Three chunks take 18 bytes on the wire for a 3-byte body, so a limit of 17 gives
        // TooLarge and 18 does not. The stage stays Body because no last chunk came.
        row("one-byte chunks within the limit", chunked + QByteArray("1\r\nx\r\n").repeated(3), false, 18,
            Stage::Body, 200, "xxx");
        // The 3-byte last chunk plus 100 trailer lines of 6 bytes make 603 bytes, which passes 500
        // even though the body is empty.
        row("trailers count as they travel", chunked + "0\r\n" + QByteArray("X: y\r\n").repeated(100), false, 500,
            Stage::TooLarge, 200, "");
    }

    // However the bytes come in pieces, the reply read is the same.
    void replies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, closed);
        QFETCH(qint64, limit);
        QFETCH(int, stage);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // A fresh parser for each piece size, so splits inside CRLFs, chunk sizes and field names
        // are all exercised.
        for (const qsizetype piece : {reply.size(), qsizetype(1), qsizetype(7)}) {
            HTTPReplyParser parser(limit);
            for (qsizetype at = 0; at < reply.size(); at += piece)
                parser.Feed(QByteArrayView(reply).sliced(at, qMin(piece, reply.size() - at)));
            // Close is called only for rows marked closed, since it is what ends a
            // closing-delimited body.
            if (closed)
                parser.Close();
            const QByteArray where = "in pieces of " + QByteArray::number(piece);
            QVERIFY2(int(parser.CurrentStage()) == stage, where);
            QVERIFY2(parser.Status() == status, where);
            // Rows that end Malformed or TooLarge expect an empty body here.
            QVERIFY2(parser.TakeBody() == body, where);
        }
    }

    void headerFields()
    {
        HTTPReplyParser parser;
        // The value "  /there " is trimmed to "/there", and the tab-led line continues X-Folded,
        // joined by one space to give "one two".
        parser.Feed("HTTP/1.1 301 Moved\r\nlocation:  /there \r\nX-Folded: one\r\n\ttwo\r\nContent-Length: 0\r\n\r\n");
        QCOMPARE(parser.CurrentStage(), Stage::Complete);
        QVERIFY(parser.HeadComplete());
        QCOMPARE(parser.Header("Location"), QByteArray("/there"));
        QCOMPARE(parser.Header("x-folded"), QByteArray("one two"));
        // Three fields: the folded line is not a field of its own.
        QCOMPARE(parser.HeaderFields().size(), 3);
        // Fields keep the order they arrived in and the name as sent, while Header lookup ignores
        // case.
        QCOMPARE(parser.HeaderFields().first().first, QByteArray("location"));
    }
};

QTEST_MAIN(tst_HTTPReplyParser)
#include "tst_HTTPReplyParser.moc"
