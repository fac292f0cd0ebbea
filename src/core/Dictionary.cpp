/*
 * Stores each value in a hash under a text slot derived from its key, and keeps the original keys
 * in a list that gives insertion order. Every lookup, insertion and removal goes through slot, so
 * the two stay in step. Handles share one Data, and clone copies it. sameName compares names
 * without case, with a byte-level path when both are ASCII.
 */
#include "Dictionary.h"

#include <algorithm>
#include <optional>
#include <type_traits>

Dictionary::Dictionary() : d(QSharedPointer<Data>::create()) {}

Dictionary Dictionary::clone() const
{
    // Copies the list and the hash; variants holding dictionaries or collections still share their
    // contents.
    Dictionary copy;
    *copy.d = *d;
    return copy;
}

bool Dictionary::isInteger(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

QString Dictionary::slot(const QVariant &key)
{
    // Numbers of every width share one slot per value; everything else is
    // keyed by its type and text so that 1 and "1" stay apart.
    if (isInteger(key))
        return QStringLiteral("i:") + QString::number(key.toLongLong());
    switch (key.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double v = key.toDouble();
        // A whole double shares the integer slot: 2.0 and 2 both give i:2, while 2.5 gives f:2.5.
        // Seventeen digits keep distinct doubles in distinct slots.
        if (v == static_cast<double>(static_cast<long long>(v)))
            return QStringLiteral("i:") + QString::number(static_cast<long long>(v));
        return QStringLiteral("f:") + QString::number(v, 'g', 17);
    }
    case QMetaType::Bool:
        // Booleans get their own prefix, so true (b:1) and 1 (i:1) are different keys.
        return key.toBool() ? QStringLiteral("b:1") : QStringLiteral("b:0");
    default:
        return QStringLiteral("s:") + key.toString();
    }
}

int Dictionary::count() const { return d->order.size(); }

bool Dictionary::hasKey(const QVariant &key) const { return d->entries.contains(slot(key)); }

QVariant Dictionary::value(const QVariant &key) const { return d->entries.value(slot(key)); }

QVariant Dictionary::value(const QVariant &key, const QVariant &fallback) const
{
    auto it = d->entries.constFind(slot(key));
    return it == d->entries.constEnd() ? fallback : *it;
}

void Dictionary::setValue(const QVariant &key, const QVariant &value)
{
    const QString s = slot(key);
    auto it = d->entries.find(s);
    if (it == d->entries.end()) {
        // The key is stored as first given. After setValue(2.0, x), keys() shows 2.0, and a later
        // setValue(2, y) replaces x in place without changing that key.
        d->order.append(key);
        d->entries.insert(s, value);
    } else {
        *it = value;
    }
}

bool Dictionary::remove(const QVariant &key)
{
    const QString s = slot(key);
    if (!d->entries.remove(s))
        return false;
    // A linear scan for the order entry with the same slot; the hash removal above has already
    // shown that one exists.
    for (qsizetype i = 0; i < d->order.size(); ++i) {
        if (slot(d->order.at(i)) == s) {
            d->order.removeAt(i);
            break;
        }
    }
    return true;
}

void Dictionary::clear()
{
    d->order.clear();
    d->entries.clear();
}

QList<QVariant> Dictionary::keys() const { return d->order; }

QList<QVariant> Dictionary::values() const
{
    QList<QVariant> out;
    out.reserve(d->order.size());
    for (const QVariant &k : d->order)
        out.append(d->entries.value(slot(k)));
    return out;
}

// Unlike Collection, this index starts at 0, and an index out of range gives an invalid variant.
QVariant Dictionary::key(int index) const { return d->order.value(index); }

QVariant Dictionary::keyWithoutCase(const QString &name) const
{
    if (hasKey(name))
        return name;
    // Only text keys are tried, in insertion order, so the first match added wins.
    for (const QVariant &k : d->order)
        if (k.typeId() == QMetaType::QString && sameName(k.toString(), name))
            return k;
    return QVariant();
}

namespace {
// The bytes of a name that is ASCII alone, where Unicode's case folding is
// ASCII's own: names nearly always are, and every request's names are
// compared, so these go without decoding.
std::optional<QByteArrayView> asciiBytes(QAnyStringView name)
{
    // UTF-16 views always take the full comparison; Latin-1 and UTF-8 views qualify only when no
    // byte is 0x80 or above.
    return name.visit([](auto view) -> std::optional<QByteArrayView> {
        if constexpr (std::is_same_v<decltype(view), QStringView>) {
            return std::nullopt;
        } else {
            const QByteArrayView bytes(reinterpret_cast<const char *>(view.data()), view.size());
            if (std::any_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) >= 0x80; }))
                return std::nullopt;
            return bytes;
        }
    });
}
} // namespace

bool Dictionary::sameName(QAnyStringView a, QAnyStringView b)
{
    const std::optional<QByteArrayView> asciiA = asciiBytes(a);
    // b is examined only when a is ASCII. With both ASCII, "Name" and "NAME" compare equal byte by
    // byte; otherwise QAnyStringView's case-insensitive comparison decides.
    const std::optional<QByteArrayView> asciiB = asciiA ? asciiBytes(b) : std::nullopt;
    if (asciiA && asciiB)
        return asciiA->compare(*asciiB, Qt::CaseInsensitive) == 0;
    return QAnyStringView::compare(a, b, Qt::CaseInsensitive) == 0;
}
