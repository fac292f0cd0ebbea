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
};
