#pragma once

#include "FileType.h"

#include <QList>

// The application's fixed set of document types, registered first of all at
// start-up.
class FileTypes
{
public:
    // Fills and registers the set; a second call changes nothing.
    static void Register();
    static bool IsRegistered();
    static const QList<FileType> &Members();
    // The member with the name, or nullptr.
    static const FileType *Find(const QString &name);
    // Records the member's codes for a file. Linux keeps no type or creator
    // codes on files, so this only checks that the type is known.
    static bool ApplyToFile(const QString &typeName, const QString &path);
};
