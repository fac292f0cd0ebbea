// libFuzzer target for the dictionary-file reader: any bytes must be read as
// a property list or a dictionary file, or refused; never a crash or a hang.
// What was read must survive the writer: each written form reads back, and
// writing that again gives the same text.
#include "core/XMLDictionary.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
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
        check(XMLDictionary::ExportXMLString(again, plist) == text);
    }
    return 0;
}
