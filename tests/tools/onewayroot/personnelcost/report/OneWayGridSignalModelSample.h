#pragma once

// A column of the grid tells what changed through the grid's signal: the model's own, no
// view's (the one-way check leaves it alone).
inline void SampleColumnRenamed(THalvoniGrid *fGrid)
{
    Q_EMIT fGrid->Invalidated();
}
