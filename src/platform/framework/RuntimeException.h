/*
 * Run-time errors that carry a message and an error number, with one subclass for each kind of
 * failure.
 */
#pragma once

#include <QString>
#include <stdexcept>

// The application framework's run-time errors. Each kind is its own class so
// that whoever reports one can name it by its kind.
class RuntimeException : public std::runtime_error
{
public:
    // The message is kept twice: as UTF-8 text for what() and as the QString for Message(). An
    // error number of 0 is the default when none is given.
    explicit RuntimeException(const QString &message = QString(), int errorNumber = 0)
        : std::runtime_error(message.toStdString()), myMessage(message), myErrorNumber(errorNumber)
    {
    }
    QString Message() const { return myMessage; }
    int ErrorNumber() const { return myErrorNumber; }

private:
    QString myMessage;
    int myErrorNumber;
};

// Each kind only inherits RuntimeException's constructor, so the kinds differ only by type and are
// told apart by catching a specific class.
#define CORVELLO_EXCEPTION(Name)                                                                   \
    class Name : public RuntimeException                                                           \
    {                                                                                              \
    public:                                                                                        \
        using RuntimeException::RuntimeException;                                                  \
    };

CORVELLO_EXCEPTION(NilObjectException)
CORVELLO_EXCEPTION(IllegalCastException)
CORVELLO_EXCEPTION(KeyNotFoundException)
CORVELLO_EXCEPTION(OutOfMemoryException)
CORVELLO_EXCEPTION(OutOfBoundsException)
CORVELLO_EXCEPTION(RegExException)
CORVELLO_EXCEPTION(ShellNotAvailableException)
CORVELLO_EXCEPTION(ShellNotRunningException)
CORVELLO_EXCEPTION(StackOverflowException)
CORVELLO_EXCEPTION(TypeMismatchException)
CORVELLO_EXCEPTION(UnsupportedFormatException)

#undef CORVELLO_EXCEPTION
