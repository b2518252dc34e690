#pragma once

#include "platform/SourceLocation.h"

#include <QtCore/QString>

#include <exception>

// The class library's exception family. The message is the system's own text
// (German for users, English for some internal checks); where the exception was
// raised is kept for the trace detail only.
class Exception : public std::exception
{
public:
    explicit Exception(QString message, SourceLocation where = SourceLocation::current());
    ~Exception() override;

    const QString &Message() const { return m_message; }
    void SetMessage(const QString &message);
    const SourceLocation &Where() const { return m_where; }
    // "file:line" of the place that raised it.
    QString Location() const;
    // A short class name for traces ("EConvertError").
    virtual const char *ClassName() const { return "Exception"; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
    SourceLocation m_where;
};

#define MORVEK_DECLARE_EXCEPTION(Name, Base)                                                       \
    class Name : public Base                                                                       \
    {                                                                                              \
    public:                                                                                        \
        explicit Name(QString message, SourceLocation where = SourceLocation::current())           \
            : Base(std::move(message), where)                                                      \
        {}                                                                                         \
        const char *ClassName() const override { return #Name; }                                   \
    };

MORVEK_DECLARE_EXCEPTION(EConvertError, Exception)
MORVEK_DECLARE_EXCEPTION(EAbort, Exception)
MORVEK_DECLARE_EXCEPTION(EInOutError, Exception)
MORVEK_DECLARE_EXCEPTION(EListError, Exception)
MORVEK_DECLARE_EXCEPTION(EStreamError, Exception)
MORVEK_DECLARE_EXCEPTION(EReadError, EStreamError)
MORVEK_DECLARE_EXCEPTION(EWriteError, EStreamError)
MORVEK_DECLARE_EXCEPTION(EFilerError, EStreamError)
MORVEK_DECLARE_EXCEPTION(EDatabaseError, Exception)
MORVEK_DECLARE_EXCEPTION(EDBEngineError, EDatabaseError)
MORVEK_DECLARE_EXCEPTION(EInvalidOperation, Exception)
MORVEK_DECLARE_EXCEPTION(EInvalidArgument, Exception)
MORVEK_DECLARE_EXCEPTION(EOSError, Exception)
MORVEK_DECLARE_EXCEPTION(EZeroDivide, Exception)
MORVEK_DECLARE_EXCEPTION(EOverflow, Exception)

// Raised in place of the class library's Halt: unwinds to main(), which returns Code.
class EProgramExit : public Exception
{
public:
    explicit EProgramExit(int code, SourceLocation where = SourceLocation::current());
    int Code() const { return m_code; }
    const char *ClassName() const override { return "EProgramExit"; }

private:
    int m_code;
};

// Silent exception: aborts an operation without a message (the class library's Abort).
[[noreturn]] void Abort();
