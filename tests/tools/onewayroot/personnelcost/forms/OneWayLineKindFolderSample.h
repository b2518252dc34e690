#pragma once

// A unit of the personnel-cost program that lists its lines' kinds without naming their
// namespace: found for its folder (OneWayCheck.FindsAListOfLineKindsInThePersonnelCostFolder).
inline bool SampleIsSumLine(int kind)
{
    return kind == ptSum || kind == ptSumPrevious;
}
