// Reads the address book at the given path the way the program does (every
// contact and group, then each contact's card and vCard text) and prints:
// contacts, groups, seconds.
#include "platform/addressbook/AddressBook.h"
#include "platform/addressbook/AddressBookContact.h"
#include "platform/addressbook/AddressBookGroup.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_vcard PATH\n");
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    const AddressBook book(QString::fromLocal8Bit(argv[1]));
    const QList<AddressBookContact> contacts = book.Contacts();
    const QList<AddressBookGroup> groups = book.Groups();
    qsizetype bytes = 0;
    for (const AddressBookContact &contact : contacts)
        bytes += contact.VCard().size() + contact.LastName().Count();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("%lld %lld %.3f\n", static_cast<long long>(contacts.size()), static_cast<long long>(groups.size()),
                seconds);
    return bytes > 0 ? 0 : 1;
}
