/*
 * Lays out the columns of a report, then its rows, and finally lets the grid compute the cells
 * from THalvoniSampleSource. A running entry number ties the two together: each value row stores
 * it, and it is the position of that row's texts in Source.Keys. The amounts follow a fixed
 * formula, so the same shape gives the same source numbers in each build. The grid is left
 * pointing to the source, which must therefore live as long as the grid may ask it for values.
 */
#pragma once

// A computed personnel-cost report for the worksheet view's tests, its benchmark and its
// gallery: companies, cost centres and wage types as three group columns with head and
// foot sums, a separator line and period-range columns whose numbers come from a value
// source of made-up monthly amounts through the grid's calculation.

#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"
#include "personnelcost/report/uHalvoniValueSource.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>
#include <vector>

// The defaults give 2 x 2 x 3 = 12 entries and 24 added rows: each company has a head and a foot
// line, and each of its two cost centres a head, three value lines and a foot.
struct THalvoniSampleShape
{
    int Companies = 2;
    int CostCentres = 2;
    int WageTypes = 3;
    int RangeColumns = 4; // quarters, then single months
};

// Monthly amounts by evaluation entry; the key texts of every entry by level.
class THalvoniSampleSource : public IHalvoniValueSource
{
public:
    // The position is the entry number and the three texts are company, cost centre and wage type,
    // which is why only levels 0 to 2 have a description.
    std::vector<std::array<QString, 3>> Keys;

    static double Amount(int entry, int period)
    {
        const int month = period % 100;
        // The year has no influence, so a month has the same amount in each year. Entry 1 in
        // 202403 gives (37 + 33) % 97 = 70, then 70 * 25.5 + 1000 + 3 = 2788.
        return double((entry * 37 + month * 11) % 97) * 25.5 + 1000.0 + month;
    }
    bool HasEntries() const override { return !Keys.empty(); }
    QStringList GetPersonCountStrList(int, int, int) const override { return {}; }
    // Sums a single entry over the months from PeriodFrom to PeriodTo, both included. The unnamed
    // parameters have no effect, and an entry number outside Keys gives 0.
    double GetSums(int EntryIndex, int, int PeriodFrom, int PeriodTo, HalvoniPanelDefs::TWerteArt,
                   int, const ThvValueFilter *) const override
    {
        if (EntryIndex < 0 || size_t(EntryIndex) >= Keys.size())
            return 0;
        double sum = 0;
        // Adding 89 to a December leads to the next January: 202312 + 89 = 202401. For entry 0 the
        // first quarter of 2024 comes to 1281.5 + 1563 + 1844.5 = 4689. A start after the end runs
        // no step and gives 0.
        for (int p = PeriodFrom; p <= PeriodTo; p = p % 100 == 12 ? p + 89 : p + 1)
            sum += Amount(EntryIndex, p);
        return sum;
    }
    double GetPlanSum(int, int, int, int, HalvoniPanelDefs::TPlanValueKind) const override
    {
        return 0;
    }
    QString GetPersonInfo(int, int, int, const QString &, bool) const override { return {}; }
    QString GetPersonWiedervorlagen(int, int, int, int, int, int, int) const override { return {}; }
    QString GetPersonUeberweisungInfo(int, int, const QString &, bool, int, int) const override
    {
        return {};
    }
    QString GetPersonEraInfo(int, int, int, const QString &, bool) const override { return {}; }
    QString GetPersonBGInfo(int, int, int, const QString &, bool, int) const override { return {}; }
    QString GetFieldDescription(int EntryIndex, int Level,
                                MorvekPersonalstamm32TypeDef::TAndruckArt) const override
    {
        if (EntryIndex < 0 || size_t(EntryIndex) >= Keys.size() || Level < 0 || Level > 2)
            return {};
        return Keys[size_t(EntryIndex)][size_t(Level)];
    }
};

// Builds the report into Grid (columns 1-3 groups, 4 a separator line, then the range
// columns) and computes it. Row 1 is the column-header line.
inline void BuildHalvoniSampleGrid(THalvoniGrid &Grid, THalvoniSampleSource &Source,
                                   const THalvoniSampleShape &Shape = {})
{
    using namespace HalvoniPanelDefs;
    namespace mp = MorvekPersonalstamm32TypeDef;
    // The name lists are used in rotation, so a shape may ask for more than they hold. The number
    // in front keeps the captions apart: the ninth company is "1080 Musterbau GmbH".
    static const std::array<const char *, 8> companies = {
        "Musterbau GmbH",    "Nordlicht AG", "Weber & Söhne KG", "Alpenblick GmbH",
        "Rheintal Logistik", "Hansa Handel", "Südstern GmbH",    "Elbwerk AG"};
    static const std::array<const char *, 6> centres = {"Verwaltung", "Vertrieb", "Produktion",
                                                        "Lager",      "Technik",  "Einkauf"};
    static const std::array<const char *, 8> wageTypes = {
        "Gehalt",         "Stundenlohn", "Überstunden",    "Urlaubsgeld",
        "Weihnachtsgeld", "Fahrgeld",    "Zuschlag Nacht", "Prämie"};
    static const std::array<const char *, 12> months = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun",
                                                        "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};

    // The change is a temporary that lasts until the end of the statement, so each write below
    // opens and closes a change of its own.
    Grid.DeleteAll(THalvoniGridChange(Grid, u"Bericht leeren").Write());
    Grid.DeleteAllColumns(THalvoniGridChange(Grid, u"Spalten löschen").Write(), false);
    // Five columns are fixed: column 0, the three groups and the separator line. The range columns
    // start at 5.
    Grid.SetColCount(THalvoniGridChange(Grid, u"Rastergröße").Write(), 5 + Shape.RangeColumns);
    const QStringList groupNames = {QStringLiteral("Firma"), QStringLiteral("Kostenstelle"),
                                    QStringLiteral("Lohnart")};
    const QStringList fields = {QStringLiteral("FIRMENNUMMER"), QStringLiteral("PWKONTOSTAMMKST"),
                                QStringLiteral("LOHNARTENNUMMER")};
    for (int g = 0; g < 3; ++g) {
        auto ownedGroup = std::make_unique<TPersColObjGroup>(&Grid);
        // The grid takes over the object in the next statement; this plain pointer is kept to set
        // it up afterwards.
        auto *group = ownedGroup.get();
        Grid.SetColObject(THalvoniGridChange(Grid, u"Spaltenobjekt").Write(), g + 1,
                          std::move(ownedGroup));
        group->SetDataFieldName(fields.at(g));
        group->SetCaption(groupNames.at(g));
        group->TakeColumnName(groupNames.at(g));
        // Companies and cost centres get sums before and after their lines. The wage type is the
        // innermost level, whose rows are the values themselves.
        group->SetSumShowType(g < 2 ? mp::sstBoth : mp::sstNone);
        group->SetAndruckArt(mp::aaWertBez);
        // The two outer columns are narrow, so each level's text starts only a little further
        // right than the one above it.
        Grid.SetColWidths(THalvoniGridChange(Grid, u"Spaltenbreite").Write(), g + 1,
                          g < 2 ? 24 : 190);
        // the sum lines of the outer groups bold on a light background
        QFont font(QStringLiteral("DejaVu Sans")); // the tests measure it: a pinned family
        SetFontHeight(font, g == 0 ? -12 : -11);
        font.setBold(g < 2);
        group->SetRowFont(font);
        group->SetRowColor(g == 0 ? 0xF4E8DC : g == 1 ? 0xFAF4EE : clWhite);
        group->SetRowFrameBottom(g == 0);
        group->SetRowFrameStyle(0);
    }
    Grid.SetColObject(THalvoniGridChange(Grid, u"Spaltenobjekt").Write(), 4,
                      std::make_unique<TPersColObjLine>(&Grid));
    Grid.SetColWidths(THalvoniGridChange(Grid, u"Spaltenbreite").Write(), 4, 15);
    for (int i = 0; i < Shape.RangeColumns; ++i) {
        auto ownedRange = std::make_unique<TPersColObjRange>(&Grid);
        auto *range = ownedRange.get();
        const int c = 5 + i;
        Grid.SetColObject(THalvoniGridChange(Grid, u"Spaltenobjekt").Write(), c,
                          std::move(ownedRange));
        QString caption;
        if (i < 4) {
            // The first four columns are the quarters of 2024. Adding 3 * i stays within the year:
            // i = 3 gives 202410 to 202412.
            range->SetPeriodFrom(202401 + 3 * i);
            range->SetPeriodTo(202403 + 3 * i);
            caption = QStringLiteral("Q%1 2024").arg(i + 1);
        } else {
            // Single months start again at January 2024 with i = 4, and each further twelve go one
            // year back, so i = 16 is January 2023.
            const int m = (i - 4) % 12;
            const int year = 2024 - (i - 4) / 12;
            range->SetPeriodFrom(year * 100 + m + 1);
            range->SetPeriodTo(year * 100 + m + 1);
            caption =
                QStringLiteral("%1 %2").arg(QString::fromLatin1(months.at(size_t(m)))).arg(year);
        }
        range->SetCaption(caption);
        range->TakeColumnName(caption);
        Grid.SetColWidths(THalvoniGridChange(Grid, u"Spaltenbreite").Write(), c, 96);
    }
    // Comes after the captions and periods are set, so that the headers are made from the final
    // values. Column 0 is left out, as it is given no column object here.
    for (int c = 1; c < Grid.ColCount(); ++c)
        Grid.RefreshColumnHeader(THalvoniGridChange(Grid, u"Spaltenkopf").Write(), c);
    Grid.DeleteAllRows(THalvoniGridChange(Grid, u"Zeilen löschen").Write(), false);
    Grid.ValueSource = &Source;
    // Entry numbers start at 0 in each build. Keys left from an earlier build with the same source
    // would shift the new ones, and the rows would find the wrong texts.
    Source.Keys.clear();

    // Appends a row, writes its text into the group column of its level and stores its entry
    // number. The row count added to the stem grows with each row, which keeps the row names
    // distinct.
    const auto addRow = [&Grid](const QString &stem, const QString &caption, TRowType type,
                                int level, const QString &text, int entry) {
        Grid.AddRow(THalvoniGridChange(Grid, u"Zeile anfügen").Write(),
                    stem + QString::number(Grid.RowCount()), caption, true, type, pcaRight, level);
        const int r = Grid.RowCount() - 1;
        Grid.SetCells(THalvoniGridChange(Grid, u"Zelltext").Write(), level + 1, r, text);
        Grid.GetRowObject(r)->SetPwHisIndex(entry);
    };
    int entry = 0;
    for (int f = 0; f < Shape.Companies; ++f) {
        const QString company =
            QStringLiteral("%1 %2")
                .arg(1000 + 10 * f)
                .arg(QString::fromUtf8(companies.at(size_t(f) % companies.size())));
        // A head line takes the number of the first entry in its group, which is pushed only
        // further down; nothing is computed before all keys are in place. With the default shape
        // the second company's head line gets 6.
        addRow(QStringLiteral("Summe"), company, ptSum, 0, company, entry);
        for (int k = 0; k < Shape.CostCentres; ++k) {
            const QString centre = QStringLiteral("%1 %2").arg(4700 + k).arg(
                QString::fromUtf8(centres.at(size_t(k) % centres.size())));
            addRow(QStringLiteral("Summe"), centre, ptSum, 1, centre, entry);
            for (int w = 0; w < Shape.WageTypes; ++w) {
                const QString wage =
                    QStringLiteral("%1 %2")
                        .arg(2000 + 10 * w)
                        .arg(QString::fromUtf8(wageTypes.at(size_t(w) % wageTypes.size())));
                // Pushed before the counter moves on, so that the text's position equals the
                // number given to the row.
                Source.Keys.push_back({company, centre, wage});
                addRow(QStringLiteral("Wert"), QString(), ptValue, 2, wage, entry);
                ++entry;
            }
            // The counter already stands on the next entry, so the foot line takes the one before,
            // the last of its group. This needs at least one value line in the group.
            addRow(QStringLiteral("xSumme"), centre, ptSumPrevious, 1, centre, entry - 1);
        }
        addRow(QStringLiteral("xSumme"), company, ptSumPrevious, 0, company, entry - 1);
    }
    // Applied once the rows exist, because the group formats are meant for the lines added above.
    for (int c = 1; c <= 3; ++c)
        Grid.ApplyGroupFormat(THalvoniGridChange(Grid, u"Gruppenformat").Write(), c);
    // Computing comes after the periods, rows, keys and value source are set, since the cell
    // values depend on all of them.
    Grid.UpdateGridData(THalvoniGridChange(Grid, u"Berechnen").Write(), false);
    // Must stay last, so that the writes made while building do not leave the finished report
    // marked as changed.
    Grid.SetChanged(false);
}
