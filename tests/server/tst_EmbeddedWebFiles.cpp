/*
 * Checks how VxTools unpacks a binary resource archive into a dictionary of names and bytes. The
 * archive built into the program must hold exactly the images the default style sheet and the task
 * portlet use. Archives built on the fly with Qt's rcc tool test the size cap and the empty case,
 * while malformed input or a missing temporary folder must report one message and end the program.
 * RecordingUiHooks turns that ending into a Terminated exception carrying the exit code, and the
 * tests check that no unpacking files are left in the temp folder.
 */
#include "RecordingUiHooks.h"

#include "core/VxTools.h"
#include "server/VxBuiltInFiles.h"

#include <QDir>
#include <QImage>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The message is compared verbatim, so this text must match the unpacker's exactly.
const QString kFailure = QStringLiteral("Problem unpacking ressource data. Shutting down [E-VV1]");

// Packs the files (name -> bytes; a name with "/" lands in a folder) into a
// resource archive the way the build does.
QByteArray makeArchive(const QMap<QString, QByteArray> &files)
{
    // The temporary directory and everything written into it is removed when the function returns,
    // after the archive bytes have been read.
    QTemporaryDir dir;
    QString qrc = QStringLiteral("<RCC><qresource prefix=\"/\">");
    int i = 0;
    // Each file is written under a neutral name (f0, f1, …) and given its real name as an alias,
    // so names containing folders need no matching folders on disk.
    for (auto it = files.begin(); it != files.end(); ++it, ++i) {
        const QString path = dir.filePath(QStringLiteral("f%1").arg(i));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return QByteArray();
        f.write(it.value());
        qrc += QStringLiteral("<file alias=\"%1\">%2</file>").arg(it.key(), path);
    }
    qrc += QStringLiteral("</qresource></RCC>");
    QFile q(dir.filePath(QStringLiteral("a.qrc")));
    if (!q.open(QIODevice::WriteOnly))
        return QByteArray();
    q.write(qrc.toUtf8());
    q.close();
    const QString out = dir.filePath(QStringLiteral("a.rcc"));
    // rcc is taken from Qt's library executables path, and --binary produces a standalone resource
    // file. A nonzero exit gives empty bytes, which callers check.
    const QString rcc = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/rcc");
    if (QProcess::execute(rcc, {QStringLiteral("--binary"), QStringLiteral("-o"), out, q.fileName()}) != 0)
        return QByteArray();
    QFile a(out);
    return a.open(QIODevice::ReadOnly) ? a.readAll() : QByteArray();
}

QStringList leftOverTemporaryFiles()
{
    // Hidden files are included, and the tests expect this list to be empty after every unpack,
    // whether it succeeded or failed.
    return QDir(QDir::tempPath()).entryList({QStringLiteral("corvello-vvol-*")}, QDir::Files | QDir::Hidden);
}

// The images the "Sea" style sheet asks for, and those of the task portlet.
QStringList siteImages()
{
    QStringList names;
    // Collects the names that follow each [[emb]] marker in style sheet "1". A name ends at the
    // first character other than a letter, digit, _, . or -.
    static const QRegularExpression emb(QStringLiteral("\\[\\[emb\\]\\]([A-Za-z0-9_.-]+)"));
    for (auto it = emb.globalMatch(VxBuiltInFiles::StyleSheet(QStringLiteral("1"))); it.hasNext();)
        names << it.next().captured(1);
    // These are the images the task portlet uses.
    names << QStringLiteral("up2.png") << QStringLiteral("up1.png") << QStringLiteral("updown.png")
          << QStringLiteral("down1.png") << QStringLiteral("down2.png") << QStringLiteral("circleshow.png");
    return names;
}
} // namespace

class tst_EmbeddedWebFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void carriedArchiveHoldsEverySiteImage()
    {
        const QStringList wanted = siteImages();
        // The fixed count makes any change to the style sheet's images show up here.
        QCOMPARE(wanted.size(), 22);
        const Dictionary files = VxTools::GetFileDictFromEmbeddedVVol();
        QCOMPARE(files.count(), wanted.size());
        for (const QString &name : wanted) {
            QVERIFY2(files.hasKey(name), qPrintable(name));
            const QByteArray bytes = files.value(name).toByteArray();
            // Each entry must be non-empty, within the size cap, and decodable at no smaller than
            // 7 by 14 pixels.
            QVERIFY(bytes.size() > 0 && bytes.size() <= VxTools::MaxEmbeddedFileBytes);
            // The decoder format is chosen from the file extension.
            const QByteArray format = name.endsWith(QStringLiteral(".gif")) ? "GIF" : "PNG";
            const QImage image = QImage::fromData(bytes, format.constData());
            QVERIFY2(!image.isNull() && image.width() >= 7 && image.height() >= 14, qPrintable(name));
        }
        // The tab pieces share the height of the tab bar.
        QCOMPARE(QImage::fromData(files.value(QStringLiteral("tabdownleft.gif")).toByteArray()).height(), 24);
        QVERIFY(leftOverTemporaryFiles().isEmpty());
    }

    void entriesUpToTheCap()
    {
        QMap<QString, QByteArray> content;
        // An entry of exactly MaxEmbeddedFileBytes must come through whole, while one a byte
        // longer is cut to the cap rather than refused.
        content.insert(QStringLiteral("exact.bin"), QByteArray(VxTools::MaxEmbeddedFileBytes, 'x'));
        content.insert(QStringLiteral("long.bin"), QByteArray(VxTools::MaxEmbeddedFileBytes, 'y') + "z");
        content.insert(QStringLiteral("with_underscore.gif"), QByteArray("GIF89a"));
        const QByteArray archive = makeArchive(content);
        QVERIFY(!archive.isEmpty());
        const Dictionary files = VxTools::GetFileDictFromEmbeddedVVol(archive);
        // The keys come back in sorted order, and the underscore name and the short GIF bytes pass
        // as well.
        QCOMPARE(files.keys(), (QList<QVariant>{QStringLiteral("exact.bin"), QStringLiteral("long.bin"),
                                                 QStringLiteral("with_underscore.gif")}));
        QCOMPARE(files.value(QStringLiteral("exact.bin")).toByteArray(), content.value(QStringLiteral("exact.bin")));
        QCOMPARE(files.value(QStringLiteral("long.bin")).toByteArray(), QByteArray(VxTools::MaxEmbeddedFileBytes, 'y'));
        QVERIFY(leftOverTemporaryFiles().isEmpty());
    }

    void emptyArchiveGivesEmptyDictionary()
    {
        // rcc still writes an archive with no files, and it unpacks to an empty dictionary without
        // ending the program.
        const QByteArray archive = makeArchive({});
        QVERIFY(!archive.isEmpty());
        QCOMPARE(VxTools::GetFileDictFromEmbeddedVVol(archive).count(), 0);
    }

    void unpackingFailuresEndTheProgram_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<bool>("noTemporaryFolder");
        // The rows cover bytes that are not an archive, no bytes, a folder at the archive root,
        // and a valid archive with TMPDIR pointing at a folder that does not exist.
        QTest::newRow("not a volume") << QByteArray("this is no resource file") << false;
        QTest::newRow("empty bytes") << QByteArray() << false;
        QMap<QString, QByteArray> nested;
        nested.insert(QStringLiteral("top.png"), QByteArray("x"));
        nested.insert(QStringLiteral("folder/inner.png"), QByteArray("y"));
        QTest::newRow("folder at the root") << makeArchive(nested) << false;
        QTest::newRow("no temporary folder") << makeArchive({{QStringLiteral("a.gif"), QByteArray("a")}}) << true;
    }
    void unpackingFailuresEndTheProgram()
    {
        QFETCH(QByteArray, archive);
        QFETCH(bool, noTemporaryFolder);
        // TMPDIR is restored after the call so later rows and tests use the real temp folder. On
        // Unix, QDir::tempPath reads TMPDIR.
        const QByteArray tmp = qgetenv("TMPDIR");
        if (noTemporaryFolder)
            qputenv("TMPDIR", QDir::tempPath().toUtf8() + "/gone/away");
        RecordingUiHooks hooks;
        int exitCode = 0;
        // The hooks throw Terminated in place of ending the process, so the exit code can be
        // checked here.
        try {
            VxTools::GetFileDictFromEmbeddedVVol(archive);
        } catch (const RecordingUiHooks::Terminated &end) {
            exitCode = end.exitCode;
        }
        qputenv("TMPDIR", tmp);
        // Exactly one message is expected, and it is the failure text.
        QCOMPARE(hooks.messages, QStringList{kFailure});
        QVERIFY(exitCode != 0);
        QVERIFY(leftOverTemporaryFiles().isEmpty());
    }
};

QTEST_MAIN(tst_EmbeddedWebFiles)
#include "tst_EmbeddedWebFiles.moc"
