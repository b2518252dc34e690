/*
 * Keeps each message twice, as QString and as UTF-8 bytes, because what() hands out a pointer into
 * the bytes; both must change together.
 */
#include "platform/Exception.h"

Exception::Exception(QString message, SourceLocation where)
    : m_message(std::move(message)), m_utf8(m_message.toUtf8()), m_where(where)
{}

Exception::~Exception() = default;

void Exception::SetMessage(const QString &message)
{
    m_message = message;
    // Pointers obtained earlier from what() may dangle after this.
    m_utf8 = message.toUtf8();
}

QString Exception::Location() const
{
    return QString::fromUtf8(m_where.file_name()) + u':' + QString::number(m_where.line());
}

EProgramExit::EProgramExit(int code, SourceLocation where)
    : Exception(QStringLiteral("Program exit %1").arg(code), where), m_code(code)
{}

void Abort()
{
    throw EAbort(QStringLiteral("Operation aborted"));
}
