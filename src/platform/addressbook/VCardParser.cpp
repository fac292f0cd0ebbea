/*
 * Turns vCard text into cards and decodes their values. A line reader splits the bytes into
 * physical lines, and Parse joins folded lines and quoted-printable soft breaks back into logical
 * lines. Parse then tracks BEGIN:VCARD and END:VCARD markers, along with any vCard nested under a
 * 2.1 AGENT, and hands each finished card to a callback. parseProperty splits each logical line
 * into group, name, parameters and a value, which it decodes by its encoding and character set.
 * CardCharset gathers the character sets the card's values were read in. PieceStarts cuts a large
 * text at card boundaries so the pieces can be parsed apart.
 */
#include "VCardParser.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

// Only space and tab count, since they are the characters that mark a folded line.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// ASCII-only and locale-free: bytes 0x80 and up come back unchanged.
char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Only a is upper-cased, so the second argument must already be upper case: "end:vcard" matches
// "END:VCARD", but "End" would never match "end".
bool equalsNoCase(QByteArrayView a, QByteArrayView upperCaseB)
{
    if (a.size() != upperCaseB.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upperCaseB[i])
            return false;
    return true;
}

// A plain scan over every start position; the needle must be upper case, as in equalsNoCase.
bool containsNoCase(QByteArrayView hay, QByteArrayView upperCaseNeedle)
{
    const qsizetype n = upperCaseNeedle.size();
    for (qsizetype i = 0; i + n <= hay.size(); ++i) {
        qsizetype j = 0;
        while (j < n && upper(hay[i + j]) == upperCaseNeedle[j])
            ++j;
        if (j == n)
            return true;
    }
    return false;
}

// Trims only spaces and tabs, not line breaks, and returns a view into the same bytes.
QByteArrayView trimmed(QByteArrayView v)
{
    qsizetype b = 0, e = v.size();
    while (b < e && isBlank(v[b]))
        ++b;
    while (e > b && isBlank(v[e - 1]))
        --e;
    return v.sliced(b, e - b);
}

// Physical lines of the text; CR LF, LF and CR all end a line.
class LineReader
{
public:
    explicit LineReader(QByteArrayView text) : d(text.constData()), n(text.size()) {}

    // Gives the line as [start, end) without its terminator. A CR followed by LF is taken as one
    // terminator, but LF followed by CR ends two lines. For example, "AB\r\nC" gives 0..2 first
    // and then 4..5.
    bool next(qsizetype &start, qsizetype &end)
    {
        if (pos >= n)
            return false;
        start = pos;
        qsizetype i = pos;
        while (i < n && d[i] != '\n' && d[i] != '\r')
            ++i;
        end = i;
        if (i < n && d[i] == '\r')
            ++i;
        // i == end means the LF stands alone; d[i - 1] == '\r' means it follows the CR just
        // skipped.
        if (i < n && d[i] == '\n' && (i == end || d[i - 1] == '\r'))
            ++i;
        pos = i;
        return true;
    }
    // Does the next physical line continue the current one (folding)?
    bool continues() const { return pos < n && isBlank(d[pos]); }
    // Does a physical line with some content follow?
    bool contentFollows() const { return pos < n && d[pos] != '\r' && d[pos] != '\n'; }
    // Where the next physical line starts; Parse uses it to measure a card up to and including its
    // END line's break.
    qsizetype position() const { return pos; }

private:
    const char *d;
    qsizetype n;
    qsizetype pos = 0;
};

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Precondition: isHex(c); any other byte gives a meaningless value.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    return upper(c) - 'A' + 10;
}

// "=XX" with two hex digits becomes one byte, and an "=" left alone at the very end is dropped.
// Any other "=" is kept as it stands, so "=4" at the end stays as "=4". For example, "caf=C3=A9"
// gives the bytes c, a, f, 0xC3, 0xA9.
QByteArray decodeQuotedPrintable(QByteArrayView v)
{
    QByteArray out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        const char c = v[i];
        // i + 2 < size makes sure both hex digits are inside the view before they are read.
        if (c == '=' && i + 2 < v.size() && isHex(v[i + 1]) && isHex(v[i + 2])) {
            out.append(char(hexValue(v[i + 1]) * 16 + hexValue(v[i + 2])));
            i += 2;
        } else if (c == '=' && i + 1 == v.size()) {
            // a soft line break with nothing after it
        } else {
            out.append(c);
        }
    }
    return out;
}

// The upper half of Windows-1252 where it differs from Latin-1.
constexpr char16_t cp1252[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                 0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// One QChar per byte, so the result has the same length. Bytes 0x80 to 0x9F are looked up in the
// table at c - 0x80, and every other byte keeps its own code point, as in Latin-1.
QString fromWindows1252(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *o = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar c = uchar(bytes[i]);
        o[i] = (c >= 0x80 && c < 0xA0) ? QChar(cp1252[c - 0x80]) : QChar(c);
    }
    return out;
}

// The length of the UTF-8 sequence at i; 0 when the bytes there are no UTF-8.
qsizetype utf8SequenceLength(QByteArrayView b, qsizetype i)
{
    // Only the lead byte decides the length. Leads C0, C1 and F5 and up are rejected because they
    // can only start overlong or out-of-range forms.
    const uchar c = uchar(b[i]);
    if (c < 0x80)
        return 1;
    const qsizetype n = (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
    // A sequence cut off by the end of the bytes counts as no UTF-8.
    if (n == 0 || i + n > b.size())
        return 0;
    for (qsizetype k = 1; k < n; ++k)
        if ((uchar(b[i + k]) & 0xC0) != 0x80)
            return 0;
    // overlong forms, surrogates and code points beyond U+10FFFF
    const uchar c1 = uchar(b[i + 1]);
    // The second byte decides these cases: E0 80 80 is overlong, ED A0 80 is a surrogate, and F4
    // 90 or above is beyond U+10FFFF. All of them give 0.
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) || (c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90))
        return 0;
    return n;
}

bool isAscii(QByteArrayView bytes)
{
    for (char c : bytes)
        if (uchar(c) >= 0x80)
            return false;
    return true;
}

// Text in the card's character set. Without one, UTF-8 is assumed, and bytes
// that are no UTF-8 are taken as Windows-1252, which old exports use.
// readIn, when given, learns the character set that 8-bit bytes were read in.
QString decodeText(QByteArrayView bytes, const QString &charset, QByteArray *readIn = nullptr)
{
    // In the pure ASCII case readIn is left untouched and stays null, so CardCharset::note ignores
    // this value.
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    // When the caller wants no report, used points at a local that is thrown away.
    QByteArray unused;
    QByteArray &used = readIn ? *readIn : unused;
    const QString cs = charset.toLower();
    if (cs.isEmpty() || cs == QLatin1String("utf-8") || cs == QLatin1String("utf8")) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString s = utf8.decode(bytes);
        // The Windows-1252 fallback applies only when no character set was named. A value declared
        // UTF-8 keeps its decoding errors, so "caf\xE9" without a charset becomes "café" read in
        // windows-1252.
        if (!utf8.hasError() || !cs.isEmpty()) {
            used = "UTF-8";
            return s;
        }
        used = "windows-1252";
        return fromWindows1252(bytes);
    }
    if (cs == QLatin1String("iso-8859-1") || cs == QLatin1String("latin1") || cs == QLatin1String("us-ascii")) {
        used = "ISO-8859-1";
        return QString::fromLatin1(bytes);
    }
    if (cs == QLatin1String("windows-1252") || cs == QLatin1String("cp1252")) {
        used = "windows-1252";
        return fromWindows1252(bytes);
    }
    // Any other name is looked up by the decoder; one it does not know sends the bytes down the
    // unnamed path below.
    QStringDecoder named(cs.toLatin1().constData());
    if (named.isValid()) {
        used = named.name();
        return named.decode(bytes);
    }
    return decodeText(bytes, QString(), readIn);
}

// The character set of a card's text, from the values read so far.
class CardCharset
{
public:
    // readIn is null for a value that was ASCII.
    void note(const QByteArray &readIn)
    {
        // A null readIn marks an ASCII value, which says nothing about the card. Once two sets are
        // seen the card stays mixed.
        if (readIn.isNull() || mixed)
            return;
        if (!name.isNull() && name != readIn)
            mixed = true;
        name = readIn;
    }
    QByteArray name;
    bool mixed = false;

    // What the card tells of it: UTF-8 when nothing else was read, empty
    // when two character sets were, or one that does not keep ASCII as it
    // is and so cannot stand for the whole card.
    QByteArray result() const
    {
        // Decoding the ASCII marker with the found set and comparing the result rejects a set such
        // as UTF-16, which reads those bytes differently.
        if (mixed)
            return QByteArray();
        if (name.isNull() || name == "UTF-8")
            return QByteArrayLiteral("UTF-8");
        QStringDecoder check(name.constData());
        if (QString(check.decode(QByteArrayView("BEGIN:VCARD"))) != QLatin1String("BEGIN:VCARD"))
            return QByteArray();
        return name;
    }
};

// Implements the caret escapes: ^n or ^N gives a line break, ^' gives a double quote and ^^ gives
// a caret. Any other caret is kept. The result is decoded as a value with no charset named.
QString caretDecoded(QByteArrayView v, QByteArray *readIn)
{
    QByteArray out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == '^' && i + 1 < v.size()) {
            const char c = v[i + 1];
            if (c == 'n' || c == 'N') {
                out.append('\n');
                ++i;
                continue;
            }
            if (c == '\'') {
                out.append('"');
                ++i;
                continue;
            }
            if (c == '^') {
                out.append('^');
                ++i;
                continue;
            }
        }
        out.append(v[i]);
    }
    return decodeText(out, QString(), readIn);
}

// Splits at the separator where it stands outside double quotes.
QList<QByteArrayView> splitOutsideQuotes(QByteArrayView v, char separator)
{
    QList<QByteArrayView> parts;
    bool quoted = false;
    qsizetype from = 0;
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == '"')
            quoted = !quoted;
        else if (v[i] == separator && !quoted) {
            parts.append(v.sliced(from, i - from));
            from = i + 1;
        }
    }
    parts.append(v.sliced(from));
    return parts;
}

// Property and parameter names, and the common TYPE values, as shared texts:
// a large book repeats them hundreds of thousands of times.
QString interned(QByteArrayView bytes, bool toUpper)
{
    static const QStringList known = {
        QStringLiteral("BEGIN"), QStringLiteral("END"), QStringLiteral("VERSION"), QStringLiteral("N"),
        QStringLiteral("FN"), QStringLiteral("ORG"), QStringLiteral("TITLE"), QStringLiteral("TEL"),
        QStringLiteral("EMAIL"), QStringLiteral("ADR"), QStringLiteral("URL"), QStringLiteral("BDAY"),
        QStringLiteral("NOTE"), QStringLiteral("UID"), QStringLiteral("REV"), QStringLiteral("NICKNAME"),
        QStringLiteral("CATEGORIES"), QStringLiteral("PHOTO"), QStringLiteral("LABEL"), QStringLiteral("PRODID"),
        QStringLiteral("KIND"), QStringLiteral("MEMBER"), QStringLiteral("IMPP"), QStringLiteral("X-ABLABEL"),
        QStringLiteral("X-ABUID"), QStringLiteral("TYPE"), QStringLiteral("ENCODING"), QStringLiteral("CHARSET"),
        QStringLiteral("VALUE"), QStringLiteral("PREF"), QStringLiteral("HOME"), QStringLiteral("WORK"),
        QStringLiteral("VOICE"), QStringLiteral("CELL"), QStringLiteral("FAX"), QStringLiteral("INTERNET"),
        QStringLiteral("PAGER"), QStringLiteral("MAIN"), QStringLiteral("OTHER"), QStringLiteral("home"),
        QStringLiteral("work"), QStringLiteral("voice"), QStringLiteral("cell"), QStringLiteral("fax"),
        QStringLiteral("internet"), QStringLiteral("pref"), QStringLiteral("pager"), QStringLiteral("other"),
        QStringLiteral("QUOTED-PRINTABLE"), QStringLiteral("UTF-8"), QStringLiteral("date"), QStringLiteral("uri")};
    for (const QString &k : known) {
        if (k.size() != bytes.size())
            continue;
        qsizetype i = 0;
        while (i < bytes.size() && (toUpper ? upper(bytes[i]) : bytes[i]) == k.at(i).toLatin1())
            ++i;
        if (i == bytes.size())
            return k;
    }
    QString text = QString::fromLatin1(bytes);
    return toUpper ? text.toUpper() : text;
}

// The value of these properties is never decoded; see parseProperty.
bool isBinaryProperty(const QString &name)
{
    return name == QLatin1String("PHOTO") || name == QLatin1String("LOGO") || name == QLatin1String("SOUND")
           || name == QLatin1String("KEY");
}

// Without "=", the bare 2.1 form names one value. An encoding word becomes ENCODING and anything
// else becomes TYPE, so TEL;HOME;VOICE gives two TYPE parameters.
VCardParser::Param parseParam(QByteArrayView segment, CardCharset &cardCharset)
{
    VCardParser::Param p;
    const qsizetype eq = segment.indexOf('=');
    if (eq < 0) {
        // vCard 2.1 writes bare values: TEL;HOME;VOICE, NOTE;QUOTED-PRINTABLE
        const QString v = interned(segment, false);
        const QString up = v.toUpper();
        const bool encoding = up == QLatin1String("QUOTED-PRINTABLE") || up == QLatin1String("BASE64")
                              || up == QLatin1String("B") || up == QLatin1String("8BIT")
                              || up == QLatin1String("7BIT");
        p.name = encoding ? QStringLiteral("ENCODING") : QStringLiteral("TYPE");
        p.values << v;
        return p;
    }
    // Parameter names are upper-cased so that ParamValue and the TYPE lookups can compare them
    // exactly.
    p.name = interned(trimmed(segment.first(eq)), true);
    for (QByteArrayView part : splitOutsideQuotes(trimmed(segment.sliced(eq + 1)), ',')) {
        part = trimmed(part);
        if (part.size() >= 2 && part.front() == '"' && part.back() == '"')
            part = part.sliced(1, part.size() - 2);
        // TYPE="work,voice" means two values as much as TYPE=work,voice
        for (QByteArrayView inner : splitOutsideQuotes(part, ',')) {
            QByteArray readIn;
            // A caret-escaped or 8-bit value reports the set it was read in. The interned ASCII
            // path leaves readIn null.
            p.values << (inner.contains('^') ? caretDecoded(inner, &readIn)
                         : isAscii(inner)    ? interned(inner, false)
                                             : decodeText(inner, QString(), &readIn));
            cardCharset.note(readIn);
        }
    }
    return p;
}

// Returns false for a line with no name before a colon, or with an empty name after its group. The
// caller drops such lines.
bool parseProperty(QByteArrayView line, VCardParser::Property &out, CardCharset &cardCharset)
{
    qsizetype colon = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    // When no colon stands outside quotes, the first colon anywhere ends the name.
    if (colon < 0)
        colon = line.indexOf(':'); // an unbalanced quote: the first colon still ends the name
    if (colon <= 0)
        return false;
    const QList<QByteArrayView> head = splitOutsideQuotes(line.first(colon), ';');
    QByteArrayView name = trimmed(head.first());
    const qsizetype dot = name.indexOf('.');
    if (dot >= 0) {
        // The group is lowercased: "item1.EMAIL" gives the group "item1" and the name "EMAIL".
        out.group = QString::fromLatin1(name.first(dot)).toLower();
        name = name.sliced(dot + 1);
    }
    out.name = interned(name, true);
    if (out.name.isEmpty())
        return false;
    for (qsizetype i = 1; i < head.size(); ++i) {
        const QByteArrayView segment = trimmed(head.at(i));
        if (!segment.isEmpty())
            out.params << parseParam(segment, cardCharset);
    }
    // out.value stays empty for these properties.
    if (isBinaryProperty(out.name))
        return true; // pictures, sounds and keys are never shown: their data stays unread
    const QByteArrayView raw = line.sliced(colon + 1);
    const QString encoding = out.ParamValue(QStringLiteral("ENCODING")).toUpper();
    const QString charset = out.ParamValue(QStringLiteral("CHARSET"));
    QByteArray readIn;
    if (encoding == QLatin1String("QUOTED-PRINTABLE")) {
        out.value = decodeText(decodeQuotedPrintable(raw), charset, &readIn);
        // Clearing readIn makes it null again, so CardCharset ignores this value.
        if (isAscii(raw))
            readIn.clear(); // the 8-bit bytes are written as =XX: the card's text is ASCII
    } else if (encoding == QLatin1String("B") || encoding == QLatin1String("BASE64")) {
        // No readIn is passed here, so base64 text never counts toward the card's character set.
        out.value = decodeText(QByteArray::fromBase64(raw.toByteArray()), charset);
    } else {
        out.value = decodeText(raw, charset, &readIn);
    }
    cardCharset.note(readIn);
    return true;
}

// Matches the text anywhere before the first colon, ignoring case, so both
// NOTE;ENCODING=QUOTED-PRINTABLE: and NOTE;QUOTED-PRINTABLE: count.
bool isQuotedPrintable(QByteArrayView line)
{
    const qsizetype colon = line.indexOf(':');
    return colon > 0 && containsNoCase(line.first(colon), "QUOTED-PRINTABLE");
}

// Blanks around the line are ignored, and case is ignored too.
bool isMarker(QByteArrayView line, QByteArrayView upperCaseMarker)
{
    return equalsNoCase(trimmed(line), upperCaseMarker);
}

} // namespace

// Gathers the values of every TYPE parameter, in lower case.
QStringList VCardParser::Property::Types() const
{
    QStringList types;
    for (const Param &p : params)
        if (p.name == QLatin1String("TYPE"))
            for (const QString &v : p.values)
                types << v.toLower();
    return types;
}

bool VCardParser::Property::HasType(const QString &lowerCaseType) const
{
    for (const Param &p : params)
        if (p.name == QLatin1String("TYPE"))
            for (const QString &v : p.values)
                if (v.compare(lowerCaseType, Qt::CaseInsensitive) == 0)
                    return true;
    return false;
}

// The name must be upper case, as parseParam stores parameter names. Gives the first value of the
// first such parameter that has one, or a null string.
QString VCardParser::Property::ParamValue(const QString &upperCaseName) const
{
    for (const Param &p : params)
        if (p.name == upperCaseName && !p.values.isEmpty())
            return p.values.first();
    return QString();
}

// Cards come back in the order the text holds them.
QList<VCardParser::Card> VCardParser::Parse(QByteArrayView text, bool *hasOtherText)
{
    QList<Card> cards;
    Parse(text, [&cards](Card &card) { cards.append(card); }, hasOtherText);
    return cards;
}

// Piece 0 starts at 0, and each later start is the first card beginning at least pieceSize bytes
// after the one before. For example, with pieceSize 100 and cards at 0, 60, 130 and 190, the
// search from 99 finds the LF at 129, so the starts are 0 and 130.
QList<qsizetype> VCardParser::PieceStarts(QByteArrayView text, qsizetype pieceSize)
{
    QList<qsizetype> starts{0};
    static const QByteArrayView begin("\nBEGIN:VCARD");
    // Each piece holds at least one byte, or the same start would be found
    // again and again.
    pieceSize = std::max<qsizetype>(pieceSize, 1);
    qsizetype from = pieceSize;
    while (from < text.size()) {
        // Searching from from - 1 catches a card that begins exactly at from.
        const qsizetype at = text.indexOf(begin, from - 1);
        if (at < 0)
            break;
        // the line before must close a card
        const qsizetype lineEnd = (at > 0 && text[at - 1] == '\r') ? at - 1 : at;
        qsizetype lineStart = lineEnd;
        while (lineStart > 0 && text[lineStart - 1] != '\n' && text[lineStart - 1] != '\r')
            --lineStart;
        // The line before must hold END:VCARD and must not be the tail of a folded line, so a cut
        // never falls inside a card.
        if (lineStart < lineEnd && !isBlank(text[lineStart])
            && isMarker(text.sliced(lineStart, lineEnd - lineStart), "END:VCARD")) {
            starts << at + 1;
            from = at + 1 + pieceSize;
        } else {
            // Moving the search past this match keeps it from being found again.
            from = at + 2;
        }
    }
    return starts;
}

// take receives the same Card object each time, and hand clears it afterwards. A caller that keeps
// a card must copy it inside take.
void VCardParser::Parse(QByteArrayView text, const std::function<void(Card &)> &take, bool *hasOtherText,
                        bool *endsOutsideCard)
{
    bool other = false;
    LineReader lines(text);
    Card card;
    card.properties.reserve(32);
    CardCharset cardCharset;
    // Each card gets the result of the charsets its values were read in, and the tracker is reset
    // for the next card.
    auto hand = [&] {
        card.charset = cardCharset.result();
        take(card);
        card.properties.clear(); // keeps its room for the next card
        card.error.clear();
        cardCharset = CardCharset();
    };
    bool inCard = false;
    int nested = 0; // depth inside a vCard that a 2.1 AGENT carries
    QByteArray joined;
    qsizetype start = 0, end = 0;
    while (lines.next(start, end)) {
        const qsizetype lineStart = start;
        // Empty lines are skipped wherever they stand.
        if (end == start)
            continue;
        // A line starting with a blank that no earlier line took up as a fold is skipped. Outside
        // a card it counts as other text only if it holds more than blanks.
        if (isBlank(text[start])) {
            // a continuation without a line to continue, or the blank line
            // that ends 2.1 base64 data
            if (!inCard && !trimmed(QByteArrayView(text.constData() + start, end - start)).isEmpty())
                other = true;
            continue;
        }
        QByteArrayView line(text.constData() + start, end - start);
        bool own = false;
        // The physical line is copied into joined only once it must be extended, so an unfolded
        // line is never copied.
        auto takeOwnership = [&] {
            if (!own) {
                joined = line.toByteArray();
                own = true;
            }
        };
        auto current = [&] { return own ? QByteArrayView(joined) : line; };
        // In a quoted-printable value a soft line break ("=" at the end) joins
        // the next physical line as it stands, even one that starts with a
        // blank: there the blank is part of the text, not a fold. The name
        // usually stands on the first line; when folding hides it there, the
        // test is made again once the line is unfolded.
        const bool decoding = inCard && nested == 0;
        bool nameSeen = line.contains(':');
        bool softBreaks = decoding && isQuotedPrintable(line);
        for (;;) {
            // The "=" is chopped and the next line is appended whole, blanks included. An empty
            // next line, or the end of the text, stops the join and is left unread.
            if (softBreaks && current().endsWith('=')) {
                takeOwnership();
                joined.chop(1);
                if (!lines.contentFollows())
                    break;
                lines.next(start, end);
                joined.append(text.constData() + start, end - start);
            } else if (lines.continues()) {
                takeOwnership();
                lines.next(start, end);
                // Exactly one leading blank is removed from a folded line; any further blanks stay
                // as text.
                const QByteArrayView folded(text.constData() + start + 1, end - start - 1);
                joined.append(folded);
                if (!nameSeen && folded.contains(':')) {
                    nameSeen = true;
                    softBreaks = decoding && isQuotedPrintable(joined);
                }
            } else {
                break;
            }
        }
        if (own)
            line = joined;

        if (!inCard) {
            if (isMarker(line, "BEGIN:VCARD")) {
                // The card's offset is where its BEGIN line starts, even when that line was
                // folded.
                inCard = true;
                card.offset = lineStart;
            } else {
                other = true;
            }
            continue;
        }
        // The nested vCard is skipped whole; only its BEGIN and END markers are counted.
        if (nested > 0) {
            if (isMarker(line, "BEGIN:VCARD"))
                ++nested;
            else if (isMarker(line, "END:VCARD"))
                --nested;
            continue;
        }
        // A BEGIN after an AGENT with an empty value opens a nested card. Any other BEGIN closes
        // the open card with an error, and a new card starts at this line while inCard stays true.
        if (isMarker(line, "BEGIN:VCARD")) {
            if (!card.properties.isEmpty() && card.properties.last().name == QLatin1String("AGENT")
                && card.properties.last().value.trimmed().isEmpty()) {
                nested = 1;
                continue;
            }
            card.error = QStringLiteral("no END:VCARD");
            card.length = lineStart - card.offset;
            hand();
            card.offset = lineStart;
            continue;
        }
        if (isMarker(line, "END:VCARD")) {
            // For "BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\n" at offset 0, the length is 13 + 6 + 11 =
            // 30, counting the final CR LF.
            card.length = lines.position() - card.offset;
            hand();
            inCard = false;
            continue;
        }
        Property p;
        if (parseProperty(line, p, cardCharset))
            card.properties.append(std::move(p));
    }
    // True only when the text ended after an END:VCARD, or with no card opened at all.
    if (endsOutsideCard)
        *endsOutsideCard = !inCard && nested == 0;
    // An unclosed card at the end is still handed over, with an error and a length that runs to
    // the end of the text.
    if (inCard) {
        card.error = QStringLiteral("no END:VCARD");
        card.length = text.size() - card.offset;
        hand();
    }
    if (hasOtherText)
        *hasOtherText = other;
}

// Valid UTF-8 sequences are copied as they are. Every other byte is read as Windows-1252 and
// written out as UTF-8, so "caf\xE9" becomes "caf\xC3\xA9".
QByteArray VCardParser::ToUtf8(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = utf8SequenceLength(text, i);
        if (n > 0) {
            out.append(text.constData() + i, n);
            i += n;
        } else {
            out.append(fromWindows1252(QByteArrayView(text.constData() + i, 1)).toUtf8());
            ++i;
        }
    }
    return out;
}

QString VCardParser::Unescape(QStringView value)
{
    // Values without a backslash are returned as they are, skipping the loop.
    if (!value.contains(QLatin1Char('\\')))
        return value.toString();
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar e = value[i + 1];
            if (e == QLatin1Char('n') || e == QLatin1Char('N')) {
                out += QLatin1Char('\n');
                ++i;
                continue;
            }
            // Google and Apple also escape colons and double quotes
            if (e == QLatin1Char(',') || e == QLatin1Char(';') || e == QLatin1Char(':') || e == QLatin1Char('\\')
                || e == QLatin1Char('"')) {
                out += e;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// A backslash skips the character after it, so an escaped separator never splits. Each part is
// then unescaped: "Doe;John\;Jr" split at ';' gives "Doe" and "John;Jr". There is always at least
// one part.
QStringList VCardParser::SplitEscaped(QStringView value, QChar separator)
{
    QStringList parts;
    qsizetype from = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\')) {
            ++i;
        } else if (value[i] == separator) {
            parts << Unescape(value.sliced(from, i - from));
            from = i + 1;
        }
    }
    parts << Unescape(value.sliced(from));
    return parts;
}
