#pragma once

// Rights sets as the test framework prints them (global, so that it finds the overload for
// a type of the global namespace).

#include "foundation/uMorvekBasisInfos.h"

#include <ostream>

inline void PrintTo(const TMORVEKBerechtigungen &r, std::ostream *os)
{
    *os << RightsToText(r).toStdString();
}
