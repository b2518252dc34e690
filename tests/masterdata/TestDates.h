#pragma once

// Small helpers the master-data tests share: a date as the lists store it, and the factor
// that puts the record kind in front of a cost object's number.

#include "platform/DateTime.h"

inline TDateTime D(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}

inline constexpr int Kind = 100000000;
