#pragma once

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

} // namespace VxTools
