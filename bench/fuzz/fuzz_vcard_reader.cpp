// libFuzzer target for the vCard reader: any bytes, kept as a book's one
// file, must give cards, groups and problem lines; never a crash or a hang.
// Every contact the book lists must then be readable from the same unchanged
// file: its values and its vCard text, which begins with BEGIN:VCARD. Cut into
// pieces, the bytes must read as they read whole.
#include "platform/framework/RuntimeException.h"
#include "platform/addressbook/AddressBook.h"
#include "platform/addressbook/AddressBookContact.h"
#include "platform/addressbook/AddressBookGroup.h"
#include "platform/addressbook/VCardParser.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

const QString &bookFile()
{
    // A file in memory where there is one: a disk would make each input wait.
    static const QString base =
        QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    static QTemporaryDir folder(base + QStringLiteral("/fuzz-vcard-XXXXXX"));
    static const QString file = folder.filePath(QStringLiteral("book.vcf"));
    return file;
}

// A large file is parsed in pieces side by side: cut wherever it may be cut,
// the pieces must give the cards of the whole, unless a piece ends inside a
// card (then the file is read whole).
void piecesReadAsWhole(QByteArrayView text)
{
    bool wholeOther = false;
    const QList<VCardParser::Card> whole = VCardParser::Parse(text, &wholeOther);
    const QList<qsizetype> starts = VCardParser::PieceStarts(text, 1);
    check(!starts.isEmpty() && starts.first() == 0);
    QList<VCardParser::Card> pieces;
    bool piecesOther = false;
    for (qsizetype p = 0; p < starts.size(); ++p) {
        const qsizetype end = p + 1 < starts.size() ? starts.at(p + 1) : text.size();
        check(starts.at(p) < end || (p == 0 && end == 0));
        bool other = false, outside = true;
        VCardParser::Parse(
            text.sliced(starts.at(p), end - starts.at(p)),
            [&](VCardParser::Card &c) {
                c.offset += starts.at(p);
                pieces << c;
            },
            &other, &outside);
        piecesOther = piecesOther || other;
        if (!outside && p + 1 < starts.size())
            return;
    }
    check(piecesOther == wholeOther);
    check(pieces.size() == whole.size());
    for (qsizetype i = 0; i < whole.size(); ++i) {
        const VCardParser::Card &a = whole.at(i);
        const VCardParser::Card &b = pieces.at(i);
        check(a.offset == b.offset && a.length == b.length && a.error == b.error);
        check(a.properties.size() == b.properties.size());
        for (qsizetype j = 0; j < a.properties.size(); ++j)
            check(a.properties.at(j).name == b.properties.at(j).name
                  && a.properties.at(j).value == b.properties.at(j).value);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    piecesReadAsWhole(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));

    QFile out(bookFile());
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    out.write(reinterpret_cast<const char *>(data), qint64(size));
    out.close();

    // A new book object each time: nothing read before is reused.
    const AddressBook book(bookFile());
    const QList<AddressBookContact> contacts = book.Contacts();
    const QList<AddressBookGroup> groups = book.Groups();
    book.Problems();
    for (const AddressBookGroup &group : groups)
        check(!group.UniqueID().isEmpty());
    for (const AddressBookContact &contact : contacts) {
        try {
            const QByteArray text = contact.VCard();
            check(text.left(11).toUpper() == "BEGIN:VCARD");
            contact.FirstName();
            contact.LastName();
            contact.CompanyName();
            contact.Birthday();
            contact.EmailAddresses();
            contact.PhoneNumbers();
            contact.Addresses();
            contact.Value(QStringLiteral("Modification"));
        } catch (const RuntimeException &) {
            check(false); // the file did not change: every card it lists is there
        }
    }
    return 0;
}
