/*
 * Stands in for the filter lists that a report file is read into or written from. TestFilterLists
 * hands out one general list and one list per column, and each TestFilterList keeps its cells in a
 * plain vector that tests can fill or inspect directly. Filter texts are turned into conditions
 * separately, without touching the lists.
 */
#pragma once

// A small filter model for the report file's tests: the lists as plain vectors, the
// general filter sorted by field, a filter-text parser that knows "a-b" ranges and single
// values separated by commas.

#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniReportFile.h"

#include "platform/Exception.h"

#include <QtCore/QHash>
#include <QtCore/QObject>

#include <algorithm>
#include <map>
#include <memory>

class TestFilterList : public IHvdFilterList
{
public:
    explicit TestFilterList(bool sorted = false) : m_sorted(sorted) {}
    int Count() const override { return int(items.size()); }
    // An index outside the list throws std::out_of_range, a negative one too, since it becomes a
    // huge size_t.
    THvdFilterItem Item(int Index) const override { return items.at(size_t(Index)); }
    void Clear() override { items.clear(); }
    // sorted: behind the last cell of the same or a smaller field
    void Add(const THvdFilterItem &Item) override
    {
        if (!m_sorted) {
            items.push_back(Item);
            return;
        }
        // Stops at the first larger field, so equal fields keep the order they were added in: a
        // new A in A, C goes between the two. With no larger field the cell goes to the end.
        auto at = std::find_if(items.begin(), items.end(), [&](const THvdFilterItem &i) {
            return i.DataField > Item.DataField;
        });
        items.insert(at, Item);
    }
    // Gives cells with column 0 a column, going front to back so that columns just assigned count
    // for later cells. A cell takes the column of the first earlier cell with its field, otherwise
    // one more than the highest before it: fields A, B, A become columns 1, 2, 1.
    void KonvertOlderVersions() override
    {
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].Column != 0)
                continue;
            int column = 0;
            int highest = 0;
            for (size_t j = 0; j < i; ++j) {
                highest = std::max(highest, items[j].Column);
                if (!column && items[j].DataField == items[i].DataField && items[j].Column)
                    column = items[j].Column;
            }
            items[i].Column = column ? column : highest + 1;
        }
    }
    QString OthersCaption() const override { return othersCaption; }
    void SetOthersCaption(const QString &v) override { othersCaption = v; }
    bool OthersActive() const override { return othersActive; }
    void SetOthersActive(bool v) override { othersActive = v; }

    std::vector<THvdFilterItem> items;
    QString othersCaption = QStringLiteral("Sonstige");
    bool othersActive = true;

private:
    bool m_sorted;
};

class TestFilterLists : public IHvdFilterLists
{
public:
    static constexpr int OpEquals = 0;
    static constexpr int OpRange = 2;

    IHvdFilterList *GeneralFilter() override { return hasGeneral ? &general : nullptr; }
    IHvdFilterList *SubGroups(TPersColObjGroup &Column) override
    {
        // The first request creates an empty, unsorted list. Map nodes do not move, so the pointer
        // stays valid when lists for further columns are added.
        return &columnLists[static_cast<QObject *>(&Column)];
    }
    IHvdFilterList *ValueFilters(TPersColObjRange &Column) override
    {
        return &columnLists[static_cast<QObject *>(&Column)];
    }
    std::vector<THvdFilterCondition> ParseFilterText(const QString &Text) override
    {
        std::vector<THvdFilterCondition> out;
        for (const QString &piece : Text.split(u',', Qt::SkipEmptyParts)) {
            const QString p = piece.trimmed();
            // One such piece fails the whole text; conditions already collected are lost with the
            // exception.
            if (p.startsWith(u'?'))
                throw EConvertError(QStringLiteral("Kein gültiger Filter: ") + p);
            // A dash counts only behind the first character: "100-200, -5" gives the range 100 to
            // 200 and the single value "-5". "5-" becomes a range with an empty end.
            const qsizetype dash = p.indexOf(u'-');
            if (dash > 0)
                out.push_back({OpRange, p.left(dash).trimmed(), p.mid(dash + 1).trimmed()});
            else
                out.push_back({OpEquals, p, QString()});
        }
        return out;
    }

    bool hasGeneral = true;
    TestFilterList general{true};
    std::map<QObject *, TestFilterList> columnLists;
};
