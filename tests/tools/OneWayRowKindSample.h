#pragma once

// A unit that lists the balance rows' kinds by hand: the one-way check must find the chain
// of comparisons (OneWayCheck.FindsAListOfRowKindsInAChain), a pair of kinds in one condition
// (OneWayCheck.FindsAPairOfRowKinds) and the case labels of one branch
// (OneWayCheck.FindsAListOfRowKindsInCaseLabels), but not a branch per kind, two kinds on
// one branch of a switch, nor one kind a condition.
#include "balancepanel/uBalancePanelRowObjects.h"

namespace SampleKinds {
using namespace BalanceRowDefs;

inline bool isHeading(TRowType type)
{
    return type == BalanceRowDefs::ptLeft || type == BalanceRowDefs::ptCenterCol ||
           type == BalanceRowDefs::ptRight;
}

inline int weight(TRowType type)
{
    switch (type) {
    case ptAccount:
    case ptCapital:
    case BalanceRowDefs::ptKST:
        return 1;
    case ptSum:
        return 2;
    case ptCalc:
    case ptManual:
        return 3;
    default:
        return 0;
    }
}

inline bool isProfitOrLoss(TRowType type)
{
    return type == ptLoss || type == ptCapitalLoss;
}

inline int rank(TRowType type)
{
    if (type == ptSum)
        return 1;
    if (type != ptCalc)
        return 0;
    return 2;
}
} // namespace SampleKinds
