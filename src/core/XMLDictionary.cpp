/*
 * Converts a Dictionary tree to property-list or dictionary-file XML text, and merges such text
 * back into a Dictionary. Writer walks the tree, picks an element for each value from kindOf, and
 * tracks the storages on the current path so that a self-containing one is cut short. Reading
 * first parses the whole document into a Node tree, refusing characters XML cannot hold and
 * nesting past kMaxDepth. ParseXML then walks the nodes, pairs each key element with the next
 * value element and stores through the same Storage helpers. Nothing is merged until the text has
 * parsed and its root and version are accepted.
 */
#include "XMLDictionary.h"

#include "Collection.h"
#include "VxTools.h"

#include <QColor>
#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>

#include <cmath>
#include <limits>
#include <vector>

namespace XMLDictionary {

namespace {

const QString kPlistDoctype = QStringLiteral(
    "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">");
const QString kDictDoctype = QStringLiteral(
    "<!DOCTYPE xmldict PUBLIC \"-//Brevant//DTD XMLDICT 1.1//EN\" \"http://www.brevant.example/DTDs/XMLDict-1.1.dtd\">");

// Base64 text is broken into lines of this many characters, each placed on its own indented line.
constexpr int kBase64LineWidth = 45;
// Deeper documents are refused rather than read by unbounded recursion.
constexpr int kMaxDepth = 512;

// ---------------------------------------------------------------- values

enum class Kind { Nil, Integer, Real, Date, Text, Boolean, Colour, Dict, Coll, Memory, File, Other };

// Dictionary::isInteger is asked first, so any type it accepts counts as Integer, even if a case
// below would also match it. Types not in the switch fall through to the metatype comparisons and
// finally to Other.
Kind kindOf(const QVariant &value)
{
    if (!value.isValid())
        return Kind::Nil;
    if (Dictionary::isInteger(value))
        return Kind::Integer;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return Kind::Real;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return Kind::Date;
    case QMetaType::QString:
        return Kind::Text;
    case QMetaType::Bool:
        return Kind::Boolean;
    case QMetaType::QColor:
        return Kind::Colour;
    case QMetaType::QByteArray:
        return Kind::Memory;
    default:
        break;
    }
    const QMetaType t = value.metaType();
    if (t == QMetaType::fromType<Dictionary>())
        return Kind::Dict;
    if (t == QMetaType::fromType<Collection>())
        return Kind::Coll;
    if (t == QMetaType::fromType<QFileInfo>())
        return Kind::File;
    return Kind::Other;
}

// Zero for anything that is not a Dictionary or a Collection, so the writer's loop writes no
// entries for it.
int StorageCount(const QVariant &storage)
{
    switch (kindOf(storage)) {
    case Kind::Dict: return storage.value<Dictionary>().count();
    case Kind::Coll: return storage.value<Collection>().Count();
    default: return 0;
    }
}

// Only dictionary entries have keys. An invalid key tells the writer to emit no key element, which
// is the case for Collection items.
QVariant StorageKey(const QVariant &storage, int index)
{
    return kindOf(storage) == Kind::Dict ? storage.value<Dictionary>().key(index) : QVariant();
}

QVariant StorageValue(const QVariant &storage, int index)
{
    switch (kindOf(storage)) {
    case Kind::Dict: {
        const Dictionary d = storage.value<Dictionary>();
        return d.value(d.key(index));
    }
    // Item takes a 1-based position, so index 0 reads Item(1).
    case Kind::Coll: return storage.value<Collection>().Item(index + 1);
    default: return QVariant();
    }
}

QVariant StorageByKey(const QVariant &storage, const QVariant &key)
{
    if (kindOf(storage) != Kind::Dict)
        return QVariant();
    const Dictionary d = storage.value<Dictionary>();
    // Invalid when the key is absent, so ParseXML then reads a nested dict into a new, empty
    // Dictionary.
    return d.hasKey(key) ? d.value(key) : QVariant();
}

void StoreValue(const QVariant &key, const QVariant &value, const QVariant &storage)
{
    switch (kindOf(storage)) {
    case Kind::Dict:
        // A value with no preceding key element is dropped here, because pendingKey is then
        // invalid.
        if (key.isValid())
            storage.value<Dictionary>().setValue(key, value);
        break;
    // A Collection ignores the key and appends items in document order.
    case Kind::Coll: storage.value<Collection>().Add(value); break;
    default: break;
    }
}

const void *identityOf(const QVariant &storage)
{
    switch (kindOf(storage)) {
    case Kind::Dict: return storage.value<Dictionary>().identity();
    case Kind::Coll: return storage.value<Collection>().identity();
    default: return nullptr;
    }
}

// ---------------------------------------------------------------- writing

// How many UTF-16 units at i form one character that an XML document can
// hold (1, or 2 for a surrogate pair); 0 for one it cannot hold.
int xmlCharLength(QStringView text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate())
        return i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 0;
    // A lone surrogate of either half falls outside every range below, so it also gives 0.
    const char16_t u = c.unicode();
    return u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) || (u >= 0xE000 && u <= 0xFFFD) ? 1 : 0;
}

bool isXmlText(QStringView text)
{
    for (qsizetype i = 0; i < text.size();) {
        const int length = xmlCharLength(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// Element text is escaped by hand: a CR must come back as a CR (a parser
// turns a raw one into LF), and characters XML cannot carry are left out so
// that the file stays readable.
void appendEscaped(QString &out, const QString &text)
{
    for (qsizetype i = 0; i < text.size();) {
        const int length = xmlCharLength(text, i);
        // The switch looks at the first unit only. For a surrogate pair that is the high half,
        // which reaches default and copies both units.
        switch (text.at(i).unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '\r': out += QLatin1String("&#13;"); break;
        // A length of 0 copies nothing, which drops a character XML cannot hold.
        default: out += QStringView(text).mid(i, length); break;
        }
        // Advances at least one unit past a dropped character, so the loop cannot stall.
        i += qMax(length, 1);
    }
}

QString realText(double value)
{
    // The mask "-#.0##############": no integer digits for 0, at least one and
    // at most 15 decimals, no exponent.
    QString s = QString::number(std::fabs(value), 'f', 15);
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return s; // not finite
    // Example: -0.25 formats as "0.250000000000000", is trimmed to "0.25", loses its leading 0 to
    // become ".25", and gains its sign as "-.25". A whole 3.0 keeps one decimal, "3.0".
    qsizetype end = s.size();
    while (end > dot + 2 && s.at(end - 1) == QLatin1Char('0'))
        --end;
    s.truncate(end);
    if (s.startsWith(QLatin1String("0.")))
        s.remove(0, 1);
    // The sign is added only when a nonzero digit survives. So -0.0, and a negative value that
    // rounds to zero at 15 decimals such as -1e-20, are written without a minus sign.
    bool zero = true;
    for (QChar c : s)
        if (c.isDigit() && c != QLatin1Char('0'))
            zero = false;
    if (value < 0 && !zero)
        s.prepend(QLatin1Char('-'));
    return s;
}

QString dateText(const QVariant &value)
{
    // A QDate is taken as midnight UTC, and a QDateTime is converted to UTC before formatting.
    const QDateTime when = value.typeId() == QMetaType::QDate ? value.toDate().startOfDay(Qt::UTC)
                                                              : value.toDateTime();
    const QDateTime utc = when.toUTC();
    // Milliseconds only where there are some, so that a date read is written back whole.
    return utc.toString(utc.time().msec() != 0 ? Qt::ISODateWithMs : Qt::ISODate);
}

class Writer
{
public:
    explicit Writer(bool plist) : plist(plist) {}

    // Each line break is followed by one tab per depth level, and all indentation comes from here.
    void lineEnd(int depth)
    {
        out += VxTools::EndOfLine;
        out += QString(depth, QLatin1Char('\t'));
    }

    void textElement(const QString &name, const QString &text)
    {
        out += QLatin1Char('<') + name + QLatin1Char('>');
        appendEscaped(out, text);
        out += QLatin1String("</") + name + QLatin1Char('>');
    }

    void emptyElement(const QLatin1String &name) { out += QLatin1Char('<') + name + QLatin1String("/>"); }

    void base64Element(const QString &name, const QByteArray &bytes, int depth)
    {
        out += QLatin1Char('<') + name + QLatin1Char('>');
        const QByteArray encoded = bytes.toBase64();
        // Each chunk starts on its own line at the given depth, and the closing tag goes on one
        // more line. Empty bytes give the open tag, a line break and the close tag.
        for (qsizetype at = 0; at < encoded.size(); at += kBase64LineWidth) {
            lineEnd(depth);
            out += QString::fromLatin1(encoded.mid(at, kBase64LineWidth));
        }
        lineEnd(depth);
        out += QLatin1String("</") + name + QLatin1Char('>');
    }

    // The entries of a storage, each on its own line at the depth. Only a
    // storage that stands inside itself is cut short (written empty); one
    // shared by two entries is written in full at both.
    void storage(const QVariant &storage, int depth)
    {
        const void *id = identityOf(storage);
        // A storage already on the path from the root gets its element written with no entries.
        if (id && path.contains(id))
            return;
        path.append(id);
        const int count = StorageCount(storage);
        for (int i = 0; i < count; ++i) {
            const QVariant key = StorageKey(storage, i);
            if (key.isValid()) {
                lineEnd(depth);
                textElement(QStringLiteral("key"), key.toString());
            }
            lineEnd(depth);
            value(StorageValue(storage, i), depth);
        }
        // Popped on the way out, so the path holds only ancestors and a storage shared by siblings
        // is written in full each time.
        path.removeLast();
    }

    void value(const QVariant &v, int depth)
    {
        // Nil, unknown types, and colours and files in a property list all become this element.
        // Reading a property list back therefore yields false for each of them.
        const QLatin1String none = plist ? QLatin1String("false") : QLatin1String("null");
        switch (kindOf(v)) {
        case Kind::Nil: emptyElement(none); break;
        case Kind::Integer:
            // ULongLong is written unsigned, so values above the qlonglong maximum do not come out
            // negative.
            textElement(QStringLiteral("integer"), v.typeId() == QMetaType::ULongLong
                                                       ? QString::number(v.toULongLong())
                                                       : QString::number(v.toLongLong()));
            break;
        case Kind::Real: textElement(QStringLiteral("real"), realText(v.toDouble())); break;
        case Kind::Date: textElement(QStringLiteral("date"), dateText(v)); break;
        case Kind::Text: textElement(QStringLiteral("string"), v.toString()); break;
        case Kind::Boolean: emptyElement(v.toBool() ? QLatin1String("true") : QLatin1String("false")); break;
        case Kind::Colour:
            if (plist) {
                emptyElement(none);
            } else {
                const QColor c = v.value<QColor>();
                // Alpha is dropped and no zero padding is added. Red 255, green 128, blue 0 gives
                // 0xFF8000, written #FF8000, while pure blue is written #FF.
                const uint rgb = (uint(c.red()) << 16) | (uint(c.green()) << 8) | uint(c.blue());
                textElement(QStringLiteral("color"), QLatin1Char('#') + QString::number(rgb, 16).toUpper());
            }
            break;
        case Kind::Dict:
        case Kind::Coll: {
            const QString name = kindOf(v) == Kind::Dict ? QStringLiteral("dict") : QStringLiteral("array");
            out += QLatin1Char('<') + name + QLatin1Char('>');
            // Entries sit one level deeper, and the close tag goes back to this depth on its own
            // line.
            storage(v, depth + 1);
            lineEnd(depth);
            out += QLatin1String("</") + name + QLatin1Char('>');
            break;
        }
        case Kind::Memory: base64Element(QStringLiteral("data"), v.toByteArray(), depth); break;
        case Kind::File:
            if (plist)
                emptyElement(none);
            else
                base64Element(QStringLiteral("file"), v.value<QFileInfo>().absoluteFilePath().toUtf8(), depth);
            break;
        case Kind::Other: emptyElement(none); break;
        }
    }

    const bool plist;
    QString out;
    QList<const void *> path;
};

// ---------------------------------------------------------------- reading

struct Node
{
    // Element nodes use name, attributes and children, while Text and Other nodes use only text.
    enum Type { Element, Text, Other } type = Element;
    QString name;
    QString text; // text of a text node, serialised markup of an other node
    QXmlStreamAttributes attributes;
    std::vector<Node> children;
};

const Node *firstElement(const Node &parent)
{
    for (const Node &n : parent.children)
        if (n.type == Node::Element)
            return &n;
    return nullptr;
}

bool named(const Node &node, const char *name)
{
    // Names match case-insensitively, so <Dict> reads as dict.
    return node.type == Node::Element && node.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Rebuilds markup found inside a key or value so it can be kept as text. Attribute values also
// escape the double quote.
void serialise(QString &out, const Node &node)
{
    if (node.type == Node::Text) {
        appendEscaped(out, node.text);
        return;
    }
    if (node.type == Node::Other) {
        out += node.text;
        return;
    }
    out += QLatin1Char('<') + node.name;
    for (const QXmlStreamAttribute &a : node.attributes) {
        QString value;
        appendEscaped(value, a.value().toString());
        value.replace(QLatin1Char('"'), QLatin1String("&quot;"));
        out += QLatin1Char(' ') + a.qualifiedName().toString() + QLatin1String("=\"") + value + QLatin1Char('"');
    }
    // An element without children comes back in its short form, so <b></b> becomes <b/>.
    if (node.children.empty()) {
        out += QLatin1String("/>");
        return;
    }
    out += QLatin1Char('>');
    for (const Node &child : node.children)
        serialise(out, child);
    out += QLatin1String("</") + node.name + QLatin1Char('>');
}

// Text children are taken raw and other children as markup. So <string>a<b>c</b></string> gives
// the text "a<b>c</b>".
QString NodeContents(const Node &node)
{
    QString out;
    for (const Node &child : node.children) {
        if (child.type == Node::Text)
            out += child.text;
        else
            serialise(out, child);
    }
    return out;
}

void appendLeaf(Node &parent, Node::Type type, const QString &text)
{
    Node leaf;
    leaf.type = type;
    leaf.text = text;
    parent.children.push_back(std::move(leaf));
}

// The parser lets some characters that XML cannot hold through in names,
// comments and instructions. Markup inside a key or a string becomes part
// of its text, which the writer could not write back: such a document is
// refused as not well-formed, never read into something the next save
// changes.
bool holdsOnlyXmlText(const QXmlStreamReader &reader)
{
    switch (reader.tokenType()) {
    case QXmlStreamReader::StartElement:
        if (!isXmlText(reader.qualifiedName()))
            return false;
        for (const QXmlStreamAttribute &a : reader.attributes())
            if (!isXmlText(a.qualifiedName()) || !isXmlText(a.value()))
                return false;
        return true;
    case QXmlStreamReader::Characters:
    case QXmlStreamReader::Comment:
        return isXmlText(reader.text());
    case QXmlStreamReader::ProcessingInstruction:
        return isXmlText(reader.processingInstructionTarget()) && isXmlText(reader.processingInstructionData());
    default:
        return true;
    }
}

// Parses the whole document before anything is merged, so that a document
// that turns out to be malformed leaves the dictionary as it was.
bool parse(QXmlStreamReader &reader, Node &document)
{
    // A stack of open elements, with the document node at the bottom to receive the root and any
    // top-level comments or instructions.
    std::vector<Node *> open{&document};
    while (!reader.atEnd()) {
        reader.readNext();
        if (!holdsOnlyXmlText(reader))
            return false;
        Node *top = open.back();
        switch (reader.tokenType()) {
        case QXmlStreamReader::StartElement: {
            // The document node counts in open, so up to kMaxDepth nested elements are accepted
            // and the next one inside them is refused.
            if (int(open.size()) > kMaxDepth)
                return false;
            Node child;
            child.name = reader.name().toString();
            child.attributes = reader.attributes();
            top->children.push_back(std::move(child));
            // This pointer into the parent's children stays valid, because only the innermost open
            // element gains children until it closes.
            open.push_back(&top->children.back());
            break;
        }
        case QXmlStreamReader::EndElement:
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // Consecutive character tokens are joined into one text node.
            if (!top->children.empty() && top->children.back().type == Node::Text)
                top->children.back().text += reader.text();
            else
                appendLeaf(*top, Node::Text, reader.text().toString());
            break;
        case QXmlStreamReader::Comment:
            appendLeaf(*top, Node::Other, QLatin1String("<!--") + reader.text().toString() + QLatin1String("-->"));
            break;
        case QXmlStreamReader::ProcessingInstruction:
            appendLeaf(*top, Node::Other,
                       QLatin1String("<?") + reader.processingInstructionTarget().toString() + QLatin1Char(' ')
                           + reader.processingInstructionData().toString() + QLatin1String("?>"));
            break;
        default:
            // The DTD is never fetched and an entity it would define stays unread.
            break;
        }
    }
    // A truncated document, such as one missing a closing tag, ends here with the reader's error.
    return !reader.hasError();
}

QVariant integerValue(const QString &content)
{
    bool ok = false;
    // Example: " 42 " gives the int 42, and "5000000000" stays a qlonglong. Text that toLongLong
    // rejects is read with VxTools::Val and truncated, so 4.7 would become 4.
    qlonglong n = content.trimmed().toLongLong(&ok);
    if (!ok) {
        const double v = std::trunc(VxTools::Val(content));
        // The open comparisons also reject NaN, since every comparison with it is false, and such
        // values give 0.
        if (!(v > double(std::numeric_limits<qlonglong>::min()) && v < double(std::numeric_limits<qlonglong>::max())))
            return 0;
        n = qlonglong(v);
    }
    if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
        return int(n);
    return n; // kept whole rather than cut to 32 bits
}

QColor colorValue(const QString &content)
{
    // "#RRGGBB"; a value beyond three bytes is damaged and reads as black, the
    // way an unreadable integer reads as 0
    const double v = VxTools::Val(QLatin1String("&h") + content.mid(1));
    const uint rgb = v >= 0 && v <= 0xFFFFFF ? uint(v) : 0;
    return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

void ParseXML(const Node &node, const QVariant &storage)
{
    // Holds the text of the last key element until the next value element uses it. A second key in
    // a row matches no value branch, so both keys are discarded.
    QVariant pendingKey;
    for (const Node &child : node.children) {
        if (child.type != Node::Element)
            continue;
        if (!pendingKey.isValid() && named(child, "key")) {
            pendingKey = NodeContents(child);
            continue;
        }
        QVariant value;
        bool handOn = true;
        if (named(child, "null")) {
            value = QVariant();
        } else if (named(child, "integer")) {
            value = integerValue(NodeContents(child));
        } else if (named(child, "real")) {
            // A number past the range of a double reads as one that does not parse:
            // the writer has no text for infinity.
            const double real = VxTools::Val(NodeContents(child));
            value = std::isfinite(real) ? real : 0.0;
        } else if (named(child, "date")) {
            // Text that is not an ISO date still gives a Date value, holding an invalid QDateTime.
            value = QDateTime::fromString(NodeContents(child).trimmed(), Qt::ISODate);
        } else if (named(child, "string")) {
            value = NodeContents(child);
        } else if (named(child, "dict")) {
            // A nested dict whose key already holds a Dictionary is read into that one, so entries
            // missing from the file are kept. An array always starts empty and replaces the old
            // value.
            const QVariant existing = StorageByKey(storage, pendingKey);
            const Dictionary target = kindOf(existing) == Kind::Dict ? existing.value<Dictionary>() : Dictionary();
            value = QVariant::fromValue(target);
            ParseXML(child, value);
        } else if (named(child, "array")) {
            value = QVariant::fromValue(Collection());
            ParseXML(child, value);
        } else if (named(child, "data")) {
            value = QByteArray::fromBase64(NodeContents(child).toLatin1());
        } else if (named(child, "file")) {
            const QString path = QString::fromUtf8(QByteArray::fromBase64(NodeContents(child).toLatin1()));
            // An empty decoded path leaves the value nil rather than an empty file reference.
            if (!path.isEmpty())
                value = QVariant::fromValue(QFileInfo(path));
        } else if (named(child, "true")) {
            value = true;
        } else if (named(child, "false")) {
            value = false;
        } else if (named(child, "color")) {
            value = colorValue(NodeContents(child));
        } else {
            // An unknown element is skipped and also clears a pending key, so that key cannot
            // attach to the next value.
            handOn = false;
        }
        if (handOn)
            StoreValue(pendingKey, value, storage);
        pendingKey = QVariant();
    }
}

bool load(Dictionary dictionary, QXmlStreamReader &reader)
{
    Node document;
    if (!parse(reader, document))
        return false;
    const Node *root = firstElement(document);
    if (!root)
        return false;
    // Only versions above the ones this code writes are refused, so a version 1.0 root other than
    // plist is still read as a dictionary file.
    const double version = VxTools::Val(root->attributes.value(QLatin1String("version")).toString());
    const QVariant target = QVariant::fromValue(dictionary);
    if (named(*root, "plist")) {
        const Node *first = firstElement(*root);
        // A property list must have a dict as its first element, and anything after that element
        // is ignored.
        if (!first || !named(*first, "dict") || version > 1.0)
            return false;
        ParseXML(*first, target);
        return true;
    }
    // Any other root is taken as a dictionary file.
    if (version > 1.1)
        return false;
    // A dictionary file's entries sit directly under the root, with no wrapping dict.
    ParseXML(*root, target);
    return true;
}

} // namespace

QString ExportXML(const Dictionary &dictionary, bool plist)
{
    Writer w(plist);
    // ExportXMLString relies on this first line end to place the DOCTYPE line.
    w.out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    w.lineEnd(0);
    if (plist) {
        w.out += QLatin1String("<plist version=\"1.0\">");
        w.lineEnd(0);
        w.out += QLatin1String("<dict>");
        w.storage(QVariant::fromValue(dictionary), 1);
        w.lineEnd(0);
        w.out += QLatin1String("</dict>");
        w.lineEnd(0);
        w.out += QLatin1String("</plist>");
    } else {
        w.out += QLatin1String("<xmldict version=\"1.1\">");
        w.storage(QVariant::fromValue(dictionary), 1);
        w.lineEnd(0);
        w.out += QLatin1String("</xmldict>");
    }
    w.out += VxTools::EndOfLine;
    return w.out;
}

QString ExportXMLString(const Dictionary &dictionary, bool plist)
{
    QString text = ExportXML(dictionary, plist);
    // Inserted just after the first line end, which ExportXML always puts after the XML
    // declaration.
    const qsizetype at = text.indexOf(VxTools::EndOfLine) + VxTools::EndOfLine.size();
    text.insert(at, (plist ? kPlistDoctype : kDictDoctype) + VxTools::EndOfLine);
    return text;
}

bool SaveXML(const Dictionary &dictionary, const QFileInfo &file, bool plist, QFileDevice::Permissions permissions)
{
    // QSaveFile writes to a temporary file, and the target is replaced only by commit().
    QSaveFile out(file.filePath());
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // An empty permissions set skips this step and leaves the new file with the default
    // permissions.
    if (permissions && !out.setPermissions(permissions)) {
        out.cancelWriting();
        return false;
    }
    const QByteArray bytes = ExportXMLString(dictionary, plist).toUtf8();
    // The device buffers: only its flush tells of a full disk, which commit()
    // would otherwise not notice and replace the file with a truncated one.
    if (out.write(bytes) != bytes.size() || !out.flush()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

bool LoadXML(Dictionary dictionary, const QFileInfo &file)
{
    QFile in(file.filePath());
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // Passed as bytes, so the reader takes the encoding from the XML declaration.
    return LoadXML(dictionary, in.readAll());
}

bool LoadXML(Dictionary dictionary, const QString &text)
{
    QXmlStreamReader reader(text);
    return load(dictionary, reader);
}

bool LoadXML(Dictionary dictionary, const QByteArray &document)
{
    QXmlStreamReader reader(document);
    return load(dictionary, reader);
}

} // namespace XMLDictionary
