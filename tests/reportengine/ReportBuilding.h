#pragma once

// Building a report in code for the designer and view tests: bands appended to the band
// list, labels of 20 x 5 placed on a band.

#include "reportengine/QvReport.h"
#include "reportengine/QvReportBands.h"
#include "reportengine/QvReportElements.h"

#include <memory>

template <class Band> Band *AddReportBand(TQvReport &Report)
{
    return static_cast<Band *>(Report.BandList().Add(std::make_unique<Band>(&Report.BandList())));
}

inline TQvReportLabel *AddReportLabel(TQvReportBand *Band, const QString &Caption, double Left,
                                      double Top)
{
    auto label = std::make_unique<TQvReportLabel>(&Band->Elements());
    label->SetWidth(20);
    label->SetHeight(5);
    label->SetLeft(Left);
    label->SetTop(Top);
    label->SetCaption(Caption);
    return static_cast<TQvReportLabel *>(Band->Elements().Add(std::move(label)));
}
