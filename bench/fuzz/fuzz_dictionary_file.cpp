// libFuzzer target for the dictionary-file reader: any bytes must be read as
// a property list or a dictionary file, or refused; never a crash or a hang.
// What was read must survive the writer: each written form reads back as the
// same dictionary (no entry lost, no key or text changed), and writing that
// again gives the same text.
#include "core/Collection.h"
#include "core/Dictionary.h"
#include "core/XMLDictionary.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QFileInfo>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool is(const QVariant &v, QMetaType type) { return v.metaType() == type; }

// Values the property-list form has no element for; it writes them as false.
bool plistHasNoElementFor(const QVariant &v)
{
    return !v.isValid() || is(v, QMetaType::fromType<QColor>()) || is(v, QMetaType::fromType<QFileInfo>());
}

// The read value and the one read back from the written form are the same,
// as far as the form carries values: reals to 15 decimals, and in the
// property-list form no nil, colour or file reference.
bool same(const QVariant &read, const QVariant &back, bool plist)
{
    if (plist && plistHasNoElementFor(read))
        return is(back, QMetaType::fromType<bool>()) && !back.toBool();
    if (!read.isValid() || !back.isValid())
        return read.isValid() == back.isValid();
    if (Dictionary::isInteger(read))
        return Dictionary::isInteger(back) && read.toLongLong() == back.toLongLong();
    if (read.metaType() != back.metaType())
        return false;
    const QMetaType type = read.metaType();
    if (type == QMetaType::fromType<double>()) {
        const double a = read.toDouble();
        const double b = back.toDouble();
        return std::fabs(a - b) <= 1e-15 * std::fmax(1.0, std::fabs(a));
    }
    if (type == QMetaType::fromType<QDateTime>()) {
        const QDateTime a = read.toDateTime();
        const QDateTime b = back.toDateTime();
        return a.isValid() == b.isValid() && (!a.isValid() || a == b);
    }
    if (type == QMetaType::fromType<QColor>())
        return read.value<QColor>().rgb() == back.value<QColor>().rgb();
    if (type == QMetaType::fromType<QFileInfo>())
        return read.value<QFileInfo>().absoluteFilePath() == back.value<QFileInfo>().absoluteFilePath();
    if (type == QMetaType::fromType<Dictionary>()) {
        const Dictionary a = read.value<Dictionary>();
        const Dictionary b = back.value<Dictionary>();
        if (a.count() != b.count())
            return false;
        for (int i = 0; i < a.count(); ++i) {
            const QVariant key = a.key(i);
            if (key.toString() != b.key(i).toString() || !same(a.value(key), b.value(b.key(i)), plist))
                return false;
        }
        return true;
    }
    if (type == QMetaType::fromType<Collection>()) {
        const QList<QVariant> a = read.value<Collection>().values();
        const QList<QVariant> b = back.value<Collection>().values();
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (!same(a[i], b[i], plist))
                return false;
        return true;
    }
    // texts, Booleans, memory blocks: exactly
    return read == back;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Dictionary read;
    if (!XMLDictionary::LoadXML(read, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))))
        return 0;
    for (const bool plist : {true, false}) {
        const QString text = XMLDictionary::ExportXMLString(read, plist);
        Dictionary again;
        check(XMLDictionary::LoadXML(again, text));
        check(same(QVariant::fromValue(read), QVariant::fromValue(again), plist));
        check(XMLDictionary::ExportXMLString(again, plist) == text);
    }
    return 0;
}
