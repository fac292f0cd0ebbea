#pragma once

#include <QString>

// One document type: a name, its file-name extensions and the classic
// four-character type and creator codes. On Linux the codes are kept as data
// only; nothing is written to files.
struct FileType
{
    QString Name;
    QString Extensions;
    QString MacType;
    QString MacCreator;
};
