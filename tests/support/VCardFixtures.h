#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtTest>

// Small vCard files for address-book tests.
namespace VCardFixtures {

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(bytes);
}

// A vCard 3.0 card with the given content lines (each ending in CR LF) and,
// unless it is empty, the UID.
inline QByteArray card(const QByteArray &uid, const QByteArray &body)
{
    QByteArray text = "BEGIN:VCARD\r\nVERSION:3.0\r\n" + body;
    if (!uid.isEmpty())
        text += "UID:" + uid + "\r\n";
    return text + "END:VCARD\r\n";
}

// The folder of real exports from other programs: CORVELLO_TESTDATA_DIR in
// the environment, else beside the source tree.
inline QString exportsDir()
{
    return qEnvironmentVariable("CORVELLO_TESTDATA_DIR", QStringLiteral(CORVELLO_TESTDATA_DIR)) + QStringLiteral("/vcards");
}

} // namespace VCardFixtures
