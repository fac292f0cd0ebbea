#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Splits vCard text (2.1, 3.0 and 4.0 as real programs write them) into cards
// and their content lines. It undoes line folding, quoted-printable soft line
// breaks and character sets, and skips inline binary data. Values keep their
// backslash escapes: only the reader of a property knows whether the value is
// structured, and the escapes decide where it splits.
class VCardParser
{
public:
    struct Param
    {
        QString name;       // upper case; a bare 2.1 parameter is named TYPE or ENCODING
        QStringList values; // unquoted, RFC 6868 carets decoded, split at commas
    };

    struct Property
    {
        QString group; // the "item1" of "item1.TEL", lower case; empty when none
        QString name;  // upper case
        QList<Param> params;
        QString value; // decoded text, escapes kept; empty for skipped binary data

        // Every TYPE value in lower case, whichever form the card wrote them in.
        QStringList Types() const;
        bool HasType(const QString &lowerCaseType) const;
        // The first value of the parameter, or the empty text.
        QString ParamValue(const QString &upperCaseName) const;
    };

    struct Card
    {
        qsizetype offset = 0; // where BEGIN:VCARD starts in the text
        qsizetype length = 0; // up to and including the line end after END:VCARD
        QList<Property> properties;
        QString error; // why the card cannot be read; empty when it can
        // The character set its text is in, as its values were read: UTF-8
        // (also when all is ASCII), another when every 8-bit value was read
        // in that one; empty when they mix character sets.
        QByteArray charset;
    };

    // The cards of the text in their order. Text outside cards is ignored;
    // hasOtherText tells whether there was any.
    static QList<Card> Parse(QByteArrayView text, bool *hasOtherText = nullptr);
    // The same one card at a time, so that a large file never holds all its
    // content lines at once. The card handed over is reused for the next one.
    // Offsets count from the start of the text given. endsOutsideCard tells
    // whether the text ends where a next card could begin.
    static void Parse(QByteArrayView text, const std::function<void(Card &)> &take, bool *hasOtherText = nullptr,
                      bool *endsOutsideCard = nullptr);

    // Where a large text can be cut into pieces of about pieceSize bytes or
    // more, so that they can be read side by side: each piece but the first
    // starts with a BEGIN:VCARD line right after an END:VCARD line. The cuts
    // depend on the text alone. Read alone, the pieces give the cards of the
    // whole text, as long as each piece but the last ends outside a card
    // (Parse tells); otherwise the text is to be read whole.
    static QList<qsizetype> PieceStarts(QByteArrayView text, qsizetype pieceSize);

    // The text in UTF-8: each byte that is no part of UTF-8 read as text
    // without a character set is (Windows-1252). One character set for a
    // card whose values mix them.
    static QByteArray ToUtf8(const QByteArray &text);

    // The value with its backslash escapes undone (\n, \N, \, \; \: \" \\).
    static QString Unescape(QStringView value);
    // The value split at separators that are not escaped, each part unescaped.
    static QStringList SplitEscaped(QStringView value, QChar separator);
};
