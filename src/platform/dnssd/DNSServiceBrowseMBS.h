#pragma once

#include <QObject>

// The DNS-SD browse object. The program only asks it whether DNS-SD can be
// used at all; it never starts a browse.
class DNSServiceBrowseMBS : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // True when the system's DNS-SD daemon answers.
    bool Available() const;
};
