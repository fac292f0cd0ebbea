/*
 * Keeps the document types in a list local to members(), filled once by Register. Before that
 * call, Find returns nullptr and Members is empty.
 */
#include "FileTypes.h"

namespace {
QList<FileType> &members()
{
    static QList<FileType> list;
    return list;
}
}

void FileTypes::Register()
{
    if (!members().isEmpty())
        return;
    members() = {
        {QStringLiteral("text"), QString(), QStringLiteral("TEXT"), QStringLiteral("R*ch")},
        {QStringLiteral("any/any"), QStringLiteral("*"), QString(), QString()},
        {QStringLiteral("application/cm-x"), QStringLiteral(".cmx"), QString(), QString()},
        {QStringLiteral("qvzt/feeds"), QStringLiteral("*.fdb"), QStringLiteral("feed"), QStringLiteral("vxKQ")},
        {QStringLiteral("qvzt/database"), QStringLiteral(".vxFU"), QStringLiteral("KQDO"), QStringLiteral("vxKQ")},
        {QStringLiteral("image/gif"), QStringLiteral(".gif"), QStringLiteral("GIFf"), QStringLiteral("prvw")},
    };
}

bool FileTypes::IsRegistered() { return !members().isEmpty(); }

const QList<FileType> &FileTypes::Members() { return members(); }

const FileType *FileTypes::Find(const QString &name)
{
    // Names match exactly, letter case included; the returned pointer points into the static list.
    for (const FileType &t : members())
        if (t.Name == name)
            return &t;
    return nullptr;
}

bool FileTypes::ApplyToFile(const QString &typeName, const QString &path)
{
    Q_UNUSED(path);
    // The path is ignored; the result is true exactly when the type name is registered.
    return Find(typeName) != nullptr;
}
