#pragma once

// Where the report grid's data columns get their numbers: the evaluated payroll amounts of
// the evaluation list and the planned amounts of the plan costs. The grid holds a source
// it does not own; the program's evaluation list is one, tests use a table in memory.

#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "personnelcost/report/uHalvoniPanelDefs.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

class ThvValueFilter;

class IHalvoniValueSource
{
public:
    virtual ~IHalvoniValueSource() = default;
    // True when the evaluation list holds entries; with none, every value cell of a
    // calculated report shows a formatted zero.
    virtual bool HasEntries() const = 0;
    // The employees of evaluation entry EntryIndex over PeriodFrom..PeriodTo (yyyymm) as
    // "company.personnel number" lines, for the distinct person counts of sum lines.
    virtual QStringList GetPersonCountStrList(int EntryIndex, int PeriodFrom,
                                              int PeriodTo) const = 0;
    // The sum of evaluation entry EntryIndex over PeriodFrom..PeriodTo (yyyymm) of the kind
    // WerteArt in the report currency (0 euro, 1 German mark), of the records the column's
    // value filters accept (nullptr: every record); 0 for an index outside the list. Level
    // is the line's level + 1.
    virtual double GetSums(int EntryIndex, int Level, int PeriodFrom, int PeriodTo,
                           HalvoniPanelDefs::TWerteArt WerteArt, int Currency,
                           const ThvValueFilter *ValueFilter) const = 0;
    // The planned value of evaluation entry EntryIndex for its group keys down to Level.
    virtual double GetPlanSum(int EntryIndex, int PeriodFrom, int PeriodTo, int Level,
                              HalvoniPanelDefs::TPlanValueKind WerteArt) const = 0;
    // The description of the key of evaluation entry EntryIndex at group level Level, as
    // value, description or both (Art); empty for an entry or level the list does not have.
    // The information texts of the employee of entry EntryIndex (Level: the line's level
    // + 1; Column: the grid column of the employee group). Template holds "{field}"
    // placeholders; without ShowZero zero values are left out.
    virtual QString GetPersonInfo(int EntryIndex, int Level, int Column, const QString &Template,
                                  bool ShowZero) const = 0;
    virtual QString GetPersonWiedervorlagen(int EntryIndex, int Level, int Column, int PeriodFrom,
                                            int PeriodTo, int GrundVon, int GrundBis) const = 0;
    virtual QString GetPersonUeberweisungInfo(int EntryIndex, int Column, const QString &Template,
                                              bool ShowZero, int Ueberweisungsart,
                                              int ReportPeriod) const = 0;
    virtual QString GetPersonEraInfo(int EntryIndex, int Level, int Column, const QString &Template,
                                     bool ShowZero) const = 0;
    // Period: the month of the master record, 999999 for the current one.
    virtual QString GetPersonBGInfo(int EntryIndex, int Level, int Column, const QString &Template,
                                    bool ShowZero, int Period) const = 0;
    // The name of the group of the entry at key level Level, the same for every entry of
    // that group.
    virtual QString GetFieldDescription(int EntryIndex, int Level,
                                        MorvekPersonalstamm32TypeDef::TAndruckArt Art) const = 0;
};
