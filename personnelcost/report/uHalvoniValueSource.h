#pragma once

// Where the report grid's data columns get their numbers: the evaluated payroll amounts of
// the evaluation list and the planned amounts of the plan costs. The grid holds a source
// it does not own; the program's evaluation list is one, tests use a table in memory.

#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "personnelcost/report/uHalvoniPanelDefs.h"

#include <QtCore/QString>

class IHalvoniValueSource
{
public:
    virtual ~IHalvoniValueSource() = default;
    // The sum of evaluation entry EntryIndex over PeriodFrom..PeriodTo (yyyymm) of the kind
    // WerteArt in the report currency (0 euro, 1 German mark); 0 for an index outside the
    // list. Level is the line's level + 1.
    virtual double GetSums(int EntryIndex, int Level, int PeriodFrom, int PeriodTo,
                           HalvoniPanelDefs::TWerteArt WerteArt, int Currency) const = 0;
    // The planned value of evaluation entry EntryIndex for its group keys down to Level.
    virtual double GetPlanSum(int EntryIndex, int PeriodFrom, int PeriodTo, int Level,
                              HalvoniPanelDefs::TPlanValueKind WerteArt) const = 0;
    // The description of the key of evaluation entry EntryIndex at group level Level, as
    // value, description or both (Art); empty for an entry or level the list does not have.
    virtual QString GetFieldDescription(int EntryIndex, int Level,
                                        MorvekPersonalstamm32TypeDef::TAndruckArt Art) const = 0;
};
