#pragma once

#include <QList>
#include <QString>

// The rows of the groups overview: each group's name linked to its members
// page, and the number of its members. Every group has its own row, however
// many share its name; rows sort by name, then by the number of members,
// then by group id.
class VxGroupRows
{
public:
    struct Entry
    {
        QString name; // plain text
        QString groupID;
        int members = 0;
    };

    static QString Sorted(QList<Entry> entries);
    static QString Row(const Entry &entry);
};
