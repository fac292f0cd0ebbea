#pragma once

#include "core/Dictionary.h"

#include <QObject>
#include <QString>

// Finds other running copies of the program on the local network.
// (Stand-in until discovery lands: binds and sends nothing.)
class VxInstanceDetector : public QObject
{
    Q_OBJECT
public:
    explicit VxInstanceDetector(QObject *parent = nullptr);

    void Bind(int port);
    void Register(const QString &groupName);
    void UpdateMemberList();
    void SetURLAndNameForme(const QString &url, const QString &name);
    // The neighbour servers: base URL -> display name.
    Dictionary GetOtherServerURLs() const { return myAnnouncements; }

private:
    Dictionary myAnnouncements;
};
