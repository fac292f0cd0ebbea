#pragma once

#include "Dictionary.h"

#include <QString>

#include <exception>

// Shared functions without state of their own.
namespace VxTools {

// The platform line end used wherever the program builds or replaces lines.
inline const QString EndOfLine = QStringLiteral("\n");

// Shows the message in a modal box and returns when it is dismissed.
void VxMsgBox(const QString &message);

// Last-resort checks: a false condition shows the message and ends the
// process at once with a failure status.
void Assert(bool condition, const QString &message);
void Assert(bool condition, const QString &message, const QString &detail);

// Names the error's class and the source in a box, then ends the process.
[[noreturn]] void ReportException(const std::exception &error, const QString &source);
[[noreturn]] void ReportException(const std::exception_ptr &error, const QString &source);

// The short code of an error's class ("NOE", "OOBE", ..., "GE").
QString DescribeException(const std::exception &error);
QString DescribeException(const std::exception_ptr &error);

// Text escaped for use inside an XHTML page.
QString HTMLForText(const QString &text);
// The characters' codes as upper-case hexadecimal pairs, "-" before every
// fourth one ("61626364-65" for "abcde").
QString ReadableHashForString(const QByteArray &bytes);
// count bytes (a multiple of 4) from the system's source of randomness, for
// salts and keys.
QByteArray RandomBytes(int count);
// Whether the two are equal, in a time that does not tell where they differ:
// for comparing secrets.
bool EqualInConstantTime(const QByteArray &a, const QByteArray &b);
// The English month name for 1 to 12; anything else is an OutOfBoundsException.
QString MonthStringForNumber(int month);
// The text without its last count characters.
QString LeftBut(const QString &text, int count);
// The file name of the running program.
QString ApplicationName();
// The number written at the start of the text (leading blanks skipped,
// "&h" for hexadecimal); 0 when the text does not start with one.
double Val(const QString &text);

// The site's embedded files: name to bytes (QByteArray), at most
// MaxEmbeddedFileBytes each, read from the archive the program carries.
// When the archive cannot be unpacked it shows "[E-VV1]" and ends the program.
Dictionary GetFileDictFromEmbeddedVVol();
// The same for an archive given as bytes (a Qt binary resource file).
Dictionary GetFileDictFromEmbeddedVVol(const QByteArray &archive);
inline constexpr int MaxEmbeddedFileBytes = 500000;

} // namespace VxTools
