#pragma once

// A view that tells its window through its grid's signals: the one-way check must find each
// (OneWayCheck.FindsAViewEmittingItsGridsSignal, ...), and none of the lines below them.
class SampleGridView : public QObject
{
public:
    void clicked()
    {
        Q_EMIT fGrid->OnClick();
        Q_EMIT grid().OnSetup();
        Q_EMIT d->grid.Invalidated();
    }
    void told()
    {
        // Q_EMIT fGrid->OnClick(); in a comment is none
        Q_EMIT SelectionChanged();
        Q_EMIT CellDoubleClicked(fGrid->Col(), fGrid->Row());
    }
};
