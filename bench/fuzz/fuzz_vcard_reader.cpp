// libFuzzer target for the vCard reader: any bytes, kept as a book's one
// file, must give cards, groups and problem lines; never a crash or a hang.
// Every contact the book lists must then be readable from the same unchanged
// file: its values and its vCard text, which begins with BEGIN:VCARD.
#include "platform/framework/RuntimeException.h"
#include "platform/addressbook/AddressBook.h"
#include "platform/addressbook/AddressBookContact.h"
#include "platform/addressbook/AddressBookGroup.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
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
