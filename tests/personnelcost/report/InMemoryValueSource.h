/*
 * Answers the grid's value queries from four maps that a test fills through the Set methods. Sums
 * and employee lists are collected by scanning a map for the entry and the months asked for, while
 * descriptions are a direct lookup. The information queries use no stored data and return their
 * arguments as text, so a test can see what the grid passed. Setting the same key again replaces
 * the earlier value.
 */
#pragma once

// A value source for the report grid's tests: evaluated values and plan values per
// evaluation entry and month, held in memory.

#include "personnelcost/report/uHalvoniValueSource.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>
#include <map>
#include <tuple>
#include <utility>

class InMemoryValueSource : public IHalvoniValueSource
{
public:
    // Amount, quantity and person count of entry in period.
    void SetValue(int entry, int period, double amount, double quantity = 0, double persons = 0)
    {
        values[{entry, period}] = {amount, quantity, persons};
    }
    void SetPlan(int entry, int level, int period, double value)
    {
        plans[{entry, level, period}] = value;
    }

    // The employees of entry in period ("company.personnel number").
    void SetPersons(int entry, int period, const QStringList &list)
    {
        persons[{entry, period}] = list;
    }
    // Plan values and keys do not count here: a source given only those reports no entries.
    bool HasEntries() const override { return !values.empty() || !persons.empty(); }
    // Joins the months' lists in ascending order, both ends included, and keeps duplicates:
    // someone listed in two months of the range appears twice, so a caller wanting distinct
    // employees has to remove repeats.
    QStringList GetPersonCountStrList(int EntryIndex, int PeriodFrom, int PeriodTo) const override
    {
        QStringList list;
        for (const auto &[key, v] : persons)
            if (key.first == EntryIndex && key.second >= PeriodFrom && key.second <= PeriodTo)
                list += v;
        return list;
    }

    // Value filters are the evaluation list's: here every record counts.
    double GetSums(int EntryIndex, int, int PeriodFrom, int PeriodTo,
                   HalvoniPanelDefs::TWerteArt WerteArt, int Currency,
                   const ThvValueFilter *) const override
    {
        // Lets a test check how often the grid really asks for sums; plan sums are not counted.
        // The counter is mutable because the query is const.
        ++sumCalls;
        double sum = 0;
        // The kind of value is used directly as the array index, so it must be 0, 1 or 2, in the
        // order SetValue stores them: amount, quantity, persons.
        for (const auto &[key, v] : values)
            if (key.first == EntryIndex && key.second >= PeriodFrom && key.second <= PeriodTo)
                sum += v[size_t(WerteArt)];
        // The factor is applied to whichever kind was summed, not just to amounts. Months with 100
        // and 50 give 150, or 293.3745 for currency 1.
        return Currency == 1 ? sum * 1.95583 : sum;
    }
    // The level must match exactly, so plans of other levels are not rolled up. The plan value
    // kind is ignored and no currency factor is applied.
    double GetPlanSum(int EntryIndex, int PeriodFrom, int PeriodTo, int Level,
                      HalvoniPanelDefs::TPlanValueKind) const override
    {
        double sum = 0;
        for (const auto &[key, v] : plans)
            if (std::get<0>(key) == EntryIndex && std::get<1>(key) == Level &&
                std::get<2>(key) >= PeriodFrom && std::get<2>(key) <= PeriodTo)
                sum += v;
        return sum;
    }

    // The key of entry at group level: its value and description.
    void SetKey(int entry, int level, const QString &value, const QString &description)
    {
        keys[{entry, level}] = {value, description};
    }
    // An entry and level without a key give an empty string. With value "7" and description
    // "Vertrieb" the three kinds give "7", "Vertrieb" and "7 Vertrieb".
    QString GetFieldDescription(int EntryIndex, int Level,
                                MorvekPersonalstamm32TypeDef::TAndruckArt Art) const override
    {
        const auto it = keys.find({EntryIndex, Level});
        if (it == keys.end())
            return QString();
        switch (Art) {
        case MorvekPersonalstamm32TypeDef::aaNurWert:
            return it->second.first;
        case MorvekPersonalstamm32TypeDef::aaNurBez:
            return it->second.second;
        // Leaves the switch for the joined text below, which is also what a kind outside the three
        // cases would get.
        case MorvekPersonalstamm32TypeDef::aaWertBez:
            break;
        }
        return it->second.first + u' ' + it->second.second;
    }

    // The information calls answer with what they were asked.
    QString GetPersonInfo(int EntryIndex, int Level, int Column, const QString &Template,
                          bool ShowZero) const override
    {
        // The arguments are filled in one after the other, so a template in these calls should
        // hold no %1-style markers: the values inserted after it would replace them.
        return QStringLiteral("Stamm %1/%2/%3 %4 %5")
            .arg(EntryIndex)
            .arg(Level)
            .arg(Column)
            .arg(Template)
            .arg(ShowZero);
    }
    QString GetPersonWiedervorlagen(int EntryIndex, int Level, int Column, int PeriodFrom,
                                    int PeriodTo, int GrundVon, int GrundBis) const override
    {
        // Entry 3, level 1, column 2, months 199901 to 199912 and reasons 5 to 9 give "WV 3/1/2
        // 199901-199912 5-9".
        return QStringLiteral("WV %1/%2/%3 %4-%5 %6-%7")
            .arg(EntryIndex)
            .arg(Level)
            .arg(Column)
            .arg(PeriodFrom)
            .arg(PeriodTo)
            .arg(GrundVon)
            .arg(GrundBis);
    }
    QString GetPersonUeberweisungInfo(int EntryIndex, int Column, const QString &Template,
                                      bool ShowZero, int Art, int ReportPeriod) const override
    {
        // There is no level in this query, so just entry and column stand before the template:
        // "UEB 3/2 {X} 1 4 200105" for entry 3, column 2, zeros shown, kind 4.
        return QStringLiteral("UEB %1/%2 %3 %4 %5 %6")
            .arg(EntryIndex)
            .arg(Column)
            .arg(Template)
            .arg(int(ShowZero))
            .arg(Art)
            .arg(ReportPeriod);
    }
    QString GetPersonEraInfo(int EntryIndex, int Level, int Column, const QString &Template,
                             bool ShowZero) const override
    {
        return QStringLiteral("ERA %1/%2/%3 %4 %5")
            .arg(EntryIndex)
            .arg(Level)
            .arg(Column)
            .arg(Template)
            .arg(ShowZero);
    }
    QString GetPersonBGInfo(int EntryIndex, int Level, int Column, const QString &Template,
                            bool ShowZero, int Period) const override
    {
        return QStringLiteral("BG %1/%2/%3 %4 %5 %6")
            .arg(EntryIndex)
            .arg(Level)
            .arg(Column)
            .arg(Template)
            .arg(int(ShowZero))
            .arg(Period);
    }

    mutable int sumCalls = 0;

private:
    // Keyed by entry, then month; a month that was not set simply adds nothing to a sum.
    std::map<std::pair<int, int>, std::array<double, 3>> values;
    std::map<std::tuple<int, int, int>, double> plans;
    std::map<std::pair<int, int>, std::pair<QString, QString>> keys;
    std::map<std::pair<int, int>, QStringList> persons;
};
