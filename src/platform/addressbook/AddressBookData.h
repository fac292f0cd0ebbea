#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// A value of a card as the pages read it: a list of entries, each a value
// with a label. Single values (a name, the company, the birthday) are a list
// of at most one entry without a label.
//
// Labels are display texts already: the eight standard labels below, or the
// text of a custom label as the card holds it. A vCard TYPE that names none of
// the standard labels and no custom one reads as the "Other" label.
class AddressBookData
{
public:
    static inline const QString kABPhoneHomeLabel = QStringLiteral("Home");
    static inline const QString kABPhoneHomeFAXLabel = QStringLiteral("Home Fax");
    static inline const QString kABPhoneMainLabel = QStringLiteral("Main");
    static inline const QString kABPhoneMobileLabel = QStringLiteral("Mobile");
    static inline const QString kABOtherLabel = QStringLiteral("Other");
    static inline const QString kABPhonePagerLabel = QStringLiteral("Pager");
    static inline const QString kABPhoneWorkLabel = QStringLiteral("Work");
    static inline const QString kABPhoneWorkFAXLabel = QStringLiteral("Work Fax");
    // E-mail, postal and messenger entries share the phones' home and work labels.
    static inline const QString kABHomeLabel = kABPhoneHomeLabel;
    static inline const QString kABWorkLabel = kABPhoneWorkLabel;

    struct Entry
    {
        QVariant value; // text, or an AddressBookAddress
        QString label;
    };

    AddressBookData() = default;
    explicit AddressBookData(const QList<Entry> &entries) : myEntries(entries) {}
    // A single value; the empty text gives no entry.
    static AddressBookData Single(const QString &text);

    int Count() const { return int(myEntries.size()); }
    // The entry's value; an index outside the list gives an invalid value,
    // which reads as the empty text.
    QVariant Value(int index) const;
    QString Label(int index) const;
    // The first value as text, the empty text when there is none.
    QString Text() const;

private:
    QList<Entry> myEntries;
};
