/*
 * Picks the text by the exception's run-time type, so derived classes match too.
 */
#include "platform/ExceptionText.h"

#include "platform/Exception.h"

QString ExceptionText(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Exception *>(&error))
        return own->Message();
    return QString::fromUtf8(error.what());
}
