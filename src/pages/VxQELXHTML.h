#pragma once

#include <QObject>

// The address-book page generator with its snapshot.
// (Stand-in until the address book lands: it publishes no contact.)
class VxQELXHTML : public QObject
{
    Q_OBJECT
public:
    explicit VxQELXHTML(QObject *parent = nullptr);
    int GetNrOfContacts() const;
    // An embedded file by name, or "-" when there is none.
    QByteArray GetCachedLocalForHash(const QString &name) const;
    // A cached chart image by key, or "-" when there is none.
    QByteArray GetCachedForHash(const QString &key) const;
};
