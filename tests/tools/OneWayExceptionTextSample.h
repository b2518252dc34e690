#pragma once

// A unit that reads an exception's text by hand, the way ExceptionText does it once: the
// one-way check must find both reads (OneWayCheck.FindsAnExceptionTextReadByCast,
// OneWayCheck.FindsAnExceptionTextReadThroughWhat).
#include "platform/Exception.h"

inline QString SampleErrorText(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return own->Message();
    return QString::fromLocal8Bit(e.what());
}
