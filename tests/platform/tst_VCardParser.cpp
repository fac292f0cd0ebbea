/*
 * Checks the offsets where VCardParser::PieceStarts cuts vCard text into pieces. pieceStarts_data
 * gives one row per case: the text, the piece size asked for, and the starts expected. pieceStarts
 * runs each row and compares the result whole.
 */
#include "platform/addressbook/VCardParser.h"

#include <QtTest>

// Where a large vCard text is cut to be read side by side.
class tst_VCardParser : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pieceStarts_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qsizetype>("pieceSize");
        QTest::addColumn<QList<qsizetype>>("starts");
        // END:VCARD plus its newline is 10 bytes, so a cut right after it starts a piece at 10.
        const QByteArray two = "END:VCARD\nBEGIN:VCARD\n";
        const QByteArray card = "BEGIN:VCARD\r\nN:A;;;;\r\nEND:VCARD\r\n"; // 33 bytes
        const QByteArray three = card + card + card;
        QTest::newRow("one piece") << three << qsizetype(1000) << QList<qsizetype>{0};
        QTest::newRow("a cut after each card") << three << qsizetype(1) << QList<qsizetype>{0, 33, 66};
        // With a size of 40, the card end at 33 comes too soon, so the next piece starts at the
        // following end, 66.
        QTest::newRow("pieces of two cards' size") << three << qsizetype(40) << QList<qsizetype>{0, 66};
        QTest::newRow("cut only right after END:VCARD")
            << QByteArray(card + "NOTE:x\r\n" + card) << qsizetype(1) << QList<qsizetype>{0};
        // a size of nothing or less is taken as the least size
        QTest::newRow("size 0") << two << qsizetype(0) << QList<qsizetype>{0, 10};
        QTest::newRow("size -5") << two << qsizetype(-5) << QList<qsizetype>{0, 10};
        // Even at the least size, a piece holds at least one card, so there is one start per card.
        QTest::newRow("size 0, many cards") << three << qsizetype(0) << QList<qsizetype>{0, 33, 66};
    }

    void pieceStarts()
    {
        QFETCH(QByteArray, text);
        QFETCH(qsizetype, pieceSize);
        QFETCH(QList<qsizetype>, starts);
        QCOMPARE(VCardParser::PieceStarts(text, pieceSize), starts);
    }
};

QTEST_APPLESS_MAIN(tst_VCardParser)
#include "tst_VCardParser.moc"
