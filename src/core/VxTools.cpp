/*
 * Gathers stateless helpers: fatal checks and exception reports that show a box and end the
 * process through the UI hooks, short codes for exception classes, text escaping and formatting,
 * random bytes and a secret-safe comparison, a lenient number reader, and unpacking of the
 * embedded resource archive into a name-to-bytes Dictionary. Exception pointers are turned back
 * into std::exception references by rethrowing them inside withException. Every failure path ends
 * in endProcess, which exits with status 1.
 */
#include "VxTools.h"

#include "platform/framework/RuntimeException.h"
#include "UiHooks.h"
#include "VxYield.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QResource>
#include <QTemporaryFile>
#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <new>
#include <syslog.h>
#include <unistd.h>

namespace VxTools {

namespace {
constexpr int kFailureStatus = 1;

// The hooks end the process; the exit below only tells the compiler so.
[[noreturn]] void endProcess()
{
    UiHooks::instance().terminate(kFailureStatus);
    // std::_Exit runs no destructors and no atexit handlers, so nothing that needs cleanup may be
    // left for them.
    std::_Exit(kFailureStatus);
}

// The dynamic_cast on the address matches the class itself and every class derived from it.
template <typename T> bool is(const std::exception &e) { return dynamic_cast<const T *>(&e) != nullptr; }

// The class name shown by ReportException; empty when the error is not of a named kind.
QString nameOf(const std::exception &e)
{
    if (is<IllegalCastException>(e)) return QStringLiteral("IllegalCastException");
    if (is<KeyNotFoundException>(e)) return QStringLiteral("KeyNotFoundException");
    if (is<NilObjectException>(e)) return QStringLiteral("NilObjectException");
    if (is<OutOfBoundsException>(e)) return QStringLiteral("OutOfBoundsException");
    if (is<OutOfMemoryException>(e) || is<std::bad_alloc>(e)) return QStringLiteral("OutOfMemoryException");
    if (is<RegExException>(e)) return QStringLiteral("RegExException");
    if (is<ShellNotRunningException>(e)) return QStringLiteral("ShellNotRunningException");
    if (is<StackOverflowException>(e)) return QStringLiteral("StackOverflowException");
    if (is<TypeMismatchException>(e)) return QStringLiteral("TypeMismatchException");
    if (is<UnsupportedFormatException>(e)) return QStringLiteral("UnsupportedFormatException");
    return QString();
}

template <typename F> auto withException(const std::exception_ptr &error, F f)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        // A std::exception is passed to f, and a null pointer or a thrown value of another type
        // falls through to f(nullptr). Since the return type is deduced, both calls of f must
        // return the same type.
        return f(&e);
    } catch (...) {
    }
    return f(nullptr);
}
} // namespace

void VxMsgBox(const QString &message) { UiHooks::instance().msgBox(message); }

void Assert(bool condition, const QString &message, const QString &detail)
{
    if (condition)
        return;
    VxMsgBox(message + EndOfLine + EndOfLine + detail);
    endProcess();
}

void Assert(bool condition, const QString &message)
{
    if (condition)
        return;
    // The one-argument form also writes the message to syslog at error level with a fixed prefix,
    // then shows the box with a standard detail line.
    syslog(LOG_ERR, "%s", qUtf8Printable(QStringLiteral("Quenta - ") + message));
    Assert(false, message, QStringLiteral("Please report an error to Selvarin!"));
}

void ReportException(const std::exception &error, const QString &source)
{
    const QString name = nameOf(error);
    // A named kind ends the process here, showing its name with the source; only other errors
    // reach the generic message, which omits the source.
    if (!name.isEmpty())
        Assert(false, name, source);
    Assert(false, QStringLiteral("Unknown Exception"));
    endProcess();
}

void ReportException(const std::exception_ptr &error, const QString &source)
{
    // A null or non-standard error skips the first branch and reaches the generic Assert, which
    // ends the process before the trailing endProcess.
    withException(error, [&](const std::exception *e) {
        if (e)
            ReportException(*e, source);
        Assert(false, QStringLiteral("Unknown Exception"));
    });
    endProcess();
}

QString DescribeException(const std::exception &e)
{
    // std::bad_alloc shares the OOME code; anything not listed, a non-std error included, is "GE".
    if (is<NilObjectException>(e)) return QStringLiteral("NOE");
    if (is<IllegalCastException>(e)) return QStringLiteral("ICE");
    if (is<KeyNotFoundException>(e)) return QStringLiteral("KNFE");
    if (is<OutOfMemoryException>(e) || is<std::bad_alloc>(e)) return QStringLiteral("OOME");
    if (is<OutOfBoundsException>(e)) return QStringLiteral("OOBE");
    if (is<RegExException>(e)) return QStringLiteral("REE");
    if (is<ShellNotAvailableException>(e)) return QStringLiteral("SNAE");
    if (is<StackOverflowException>(e)) return QStringLiteral("SOE");
    if (is<TypeMismatchException>(e)) return QStringLiteral("TME");
    if (is<UnsupportedFormatException>(e)) return QStringLiteral("USFE");
    return QStringLiteral("GE");
}

QString HTMLForText(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Semicolons and opening brackets become numeric references alongside the usual HTML
        // escapes.
        switch (c.unicode()) {
        case ';': out += QLatin1String("&#059;"); break;
        case '&': out += QLatin1String("&amp;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '\'': out += QLatin1String("&#039;"); break;
        case '[': out += QLatin1String("&#091;"); break;
        case '\r':
            // A CR LF pair becomes a single break, so "a\r\nb" gives "a<br/>b"; a lone CR or LF
            // also gives one break.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += QLatin1String("<br/>");
            break;
        case '\n': out += QLatin1String("<br/>"); break;
        default: out += c;
        }
    }
    return out;
}

QByteArray RandomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    // The buffer is filled in 32-bit words, count / 4 of them, so a count of 16 fills four words.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), count / 4);
    return bytes;
}

bool EqualInConstantTime(const QByteArray &a, const QByteArray &b)
{
    // Lengths are not treated as secret, so a size mismatch returns at once. Otherwise every byte
    // pair is XORed into diff, and the loop never stops early.
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

QString ReadableHashForString(const QByteArray &bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 2 + bytes.size() / 4);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Eight bytes give 16 digits with one dash, between the fourth and the fifth byte.
        if (i > 0 && i % 4 == 0)
            out += QLatin1Char('-');
        const auto byte = quint8(bytes.at(i));
        out += QLatin1Char(digits[byte >> 4]);
        out += QLatin1Char(digits[byte & 0xF]);
    }
    return out;
}

QString MonthStringForNumber(int month)
{
    static const char *const names[] = {"January", "February", "March", "April", "May", "June",
                                        "July", "August", "September", "October", "November", "December"};
    if (month < 1 || month > 12)
        throw OutOfBoundsException(QStringLiteral("month %1").arg(month));
    return QString::fromLatin1(names[month - 1]);
}

QString LeftBut(const QString &text, int count)
{
    // "abcde" with 2 gives "abc"; a count of zero or less returns the text whole, and 5 or more
    // gives empty.
    if (count <= 0)
        return text;
    return count >= text.size() ? QString() : text.left(text.size() - count);
}

QString ApplicationName() { return QFileInfo(QCoreApplication::applicationFilePath()).fileName(); }

double Val(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    // "&hFF" gives 255. Hex digits stop at the first other character, and "&h" with no digits or
    // more than 16 of them gives 0 because toULongLong fails.
    if (text.mid(i, 2).compare(QLatin1String("&h"), Qt::CaseInsensitive) == 0) {
        qsizetype end = i + 2;
        while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text.at(end).toLatin1())))
            ++end;
        bool ok = false;
        const qulonglong v = text.mid(i + 2, end - i - 2).toULongLong(&ok, 16);
        return ok ? double(v) : 0.0;
    }
    // The decimal form allows a sign, digits with an optional point, and an exponent: "  12.5e1x"
    // gives 125 and "abc" gives 0.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    const QRegularExpressionMatch m = number.match(QStringView(text).mid(i));
    return m.hasMatch() ? m.captured(0).toDouble() : 0.0;
}


namespace {
const QString kArchiveResource = QStringLiteral(":/app/vvol.rcc");

[[noreturn]] void unpackingFailed(QTemporaryFile *temp)
{
    // The process ends without unwinding, so the temporary file is removed here rather than by its
    // destructor.
    if (temp)
        temp->remove();
    VxMsgBox(QStringLiteral("Problem unpacking ressource data. Shutting down [E-VV1]"));
    endProcess();
}
} // namespace

Dictionary GetFileDictFromEmbeddedVVol()
{
    QFile archive(kArchiveResource);
    // A missing resource ends the program with the E-VV1 box instead of returning an empty
    // Dictionary.
    if (!archive.open(QIODevice::ReadOnly))
        unpackingFailed(nullptr);
    return GetFileDictFromEmbeddedVVol(archive.readAll());
}

Dictionary GetFileDictFromEmbeddedVVol(const QByteArray &archive)
{
    // The archive is a resource file: written to a file of its own, it is
    // registered under a root of its own and read like a folder.
    // A temporary folder that is not there reads as "", which is no place
    // for the file either.
    const QString folder = QDir::tempPath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        unpackingFailed(nullptr);
    // The XXXXXX part makes the name unique, and on success QTemporaryFile deletes the file when
    // it goes out of scope.
    QTemporaryFile temp(folder + QStringLiteral("/corvello-vvol-XXXXXX.rcc"));
    if (!temp.open())
        unpackingFailed(nullptr);
    // A short write or a failed flush would register a truncated archive, so both count as
    // failure.
    if (temp.write(archive) != archive.size() || !temp.flush())
        unpackingFailed(&temp);
    temp.close();
    // The root is the file's unique base name, so two unpackings do not share a resource path.
    const QString root = QStringLiteral("/") + QFileInfo(temp.fileName()).completeBaseName();
    if (!QResource::registerResource(temp.fileName(), root))
        unpackingFailed(&temp);

    Dictionary files;
    bool ok = true;
    const QFileInfoList entries = QDir(QLatin1Char(':') + root)
                                      .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        QFile file(entry.filePath());
        // A subfolder or an unreadable entry aborts the whole unpacking rather than yielding a
        // partial Dictionary.
        if (entry.isDir() || !file.open(QIODevice::ReadOnly)) {
            ok = false;
            break;
        }
        // Reading is capped at MaxEmbeddedFileBytes, so a larger file is kept only up to that many
        // bytes.
        files.setValue(entry.fileName(), file.read(MaxEmbeddedFileBytes));
        VxYield::Yield();
    }
    // The archive is unregistered before the failure check, so the root is released on both paths.
    QResource::unregisterResource(temp.fileName(), root);
    if (!ok)
        unpackingFailed(&temp);
    return files;
}


QString DescribeException(const std::exception_ptr &error)
{
    // This gives the same codes as for a reference, and a null or non-standard error gives "GE".
    return withException(error, [](const std::exception *e) {
        return e ? DescribeException(*e) : QStringLiteral("GE");
    });
}

} // namespace VxTools
