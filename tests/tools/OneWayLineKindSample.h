#pragma once

// A unit that lists the personnel-cost lines' kinds by hand: the one-way check must find the
// chain of comparisons (OneWayCheck.FindsAListOfLineKindsInAChain), a pair of kinds in one
// condition (OneWayCheck.FindsAPairOfLineKinds) and the case labels of one branch
// (OneWayCheck.FindsAListOfLineKindsInCaseLabels), but not a branch per kind, two kinds on one
// branch of a switch, nor one kind a condition.
#include "personnelcost/report/uHalvoniPanelRowObjects.h"

namespace SampleLineKinds {
using namespace HalvoniPanelDefs;

inline bool isEvaluated(TRowType type)
{
    return type == HalvoniPanelDefs::ptValue || type == ptSum ||
           type == HalvoniPanelDefs::ptSumPrevious;
}

inline int weight(TRowType type)
{
    switch (type) {
    case ptConst:
    case ptLeft:
    case HalvoniPanelDefs::ptRight:
        return 1;
    case ptSum:
        return 2;
    case ptFF:
    case ptSpace:
        return 3;
    default:
        return 0;
    }
}

inline bool isSumLine(TRowType type)
{
    return type == ptSum || type == ptSumPrevious;
}

inline int rank(TRowType type)
{
    if (type == ptSum)
        return 1;
    if (type != ptValue)
        return 0;
    return 2;
}
} // namespace SampleLineKinds
