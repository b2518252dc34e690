// Renders the personnel-cost report's printing windows offscreen to PNG files: the print
// preview of a computed report with two strips (strip a and strip b), the print options
// dialog and the single-values window of one cell.
//
//   halvoni_print_gallery <folder>
#include "GalleryFrame.h"

#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "personnelcost/forms/uPrintPreview.h"
#include "personnelcost/forms/ufHalvoniPrinterSettings.h"
#include "personnelcost/forms/ufPwhisData.h"
#include "personnelcost/report/uHalvoniEvaluation.h"
#include "personnelcost/report/uHalvoniList.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"
#include "personnelcost/report/uHalvoniTableGeneration.h"
#include "platform/DataSet.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"

#include <QtCore/QDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollArea>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;
namespace mp = MorvekPersonalstamm32TypeDef;

namespace {

// Two companies, four wage types, twelve months of 2015 and the year.
void buildReport(THalvoniGrid &grid, ThvList &list)
{
    // Wage types and persons are each built in a local list, sorted and then moved into
    // MasterDataLists(). The local pointer is empty after the move, so Add and Sort have to come
    // before it. main releases the lists with FreeMasterDataLists().
    auto wageTypes = std::make_unique<mp::TLohnartenList>();
    const std::pair<int, QString> names[] = {{1000, u"Gehalt"_s},
                                             {1100, u"Überstunden"_s},
                                             {2000, u"Urlaubsgeld"_s},
                                             {3000, u"AG-Anteil SV"_s}};
    // The items carry their company number, so the four wage types are entered once per company: 2
    // x 4 = 8 items.
    for (const int firm : {1, 2})
        for (const auto &[number, name] : names) {
            auto item = std::make_unique<mp::TLohnartenListItem>();
            item->FIRMENNUMMER = firm;
            item->LOHNARTENNUMMER = number;
            item->LOHNARTENBEZEICHNG = name;
            // Months are written as year * 100 + month. The span 200001 to 999999 encloses 201501
            // to 201512, so the wage types are valid in all months of the report.
            item->VON_MONATSDATUM = 200001;
            item->BIS_MONATSDATUM = 999999;
            wageTypes->Add(std::move(item));
        }
    wageTypes->Sort();
    mp::MasterDataLists().LohnartenList = std::move(wageTypes);
    auto persons = std::make_unique<mp::TPersonalstammList>();
    // Number 7 occurs in both companies, so a person is identified by company and number together.
    // The movements below loop over the same array, which keeps them in step with the master data.
    const std::tuple<int, int, QString, QString> people[] = {{1, 7, u"Becker"_s, u"Anna"_s},
                                                             {1, 42, u"Müller"_s, u"Jörg"_s},
                                                             {2, 7, u"Schäfer"_s, u"Lena"_s}};
    for (const auto &[firm, persnr, family, first] : people) {
        auto item = std::make_unique<mp::TPersonalstammListItem>();
        item->FIRMENNUMMER = firm;
        item->PERSONALNUMMER = persnr;
        item->FAMILIENNAME = family;
        item->VORNAME = first;
        persons->Add(std::move(item));
    }
    persons->Sort();
    mp::MasterDataLists().PersonalstammList = std::move(persons);

    // The THalvoniGridChange temporary lives until the end of its statement, so one labelled
    // change has ended before the next begins.
    grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
    grid.DeleteAllColumns(THalvoniGridChange(grid, u"Spalten löschen").Write(), false);
    grid.DeleteAllRows(THalvoniGridChange(grid, u"Zeilen löschen").Write(), false);
    // Column 0 remains and gets no column object here; addColumn appends from index 1.
    grid.SetColCount(THalvoniGridChange(grid, u"Rastergröße").Write(), 1);
    // the grid owns the column; the caller goes on with it as its own class
    const auto addColumn = [&]<class T>(std::unique_ptr<T> column, int width) {
        // The count is raised first so that the new last index exists. On the first call it goes
        // from 1 to 2 and the object lands in column 1.
        grid.SetColCount(THalvoniGridChange(grid, u"Rastergröße").Write(), grid.ColCount() + 1);
        const int c = grid.ColCount() - 1;
        // The plain pointer must be read before the move below empties the unique_ptr.
        T *object = column.get();
        grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), c, std::move(column));
        grid.SetColWidths(THalvoniGridChange(grid, u"Spaltenbreite").Write(), c, width);
        return object;
    };
    // The call order fixes the column indexes: company 1, wage type 2, months 3 to 14, year 15.
    auto *company = addColumn(std::make_unique<TPersColObjGroup>(&grid), 100);
    auto *wageType = addColumn(std::make_unique<TPersColObjGroup>(&grid), 170);
    wageType->SetDataFieldName(u"LOHNARTENNUMMER"_s);
    company->SetCaption(u"Firma"_s);
    wageType->SetCaption(u"Lohnart"_s);
    company->SetSumShowType(mp::sstFooter);
    company->SetAndruckArt(mp::aaNurWert);
    for (int month = 1; month <= 12; ++month) {
        auto *range = addColumn(std::make_unique<TPersColObjRange>(&grid), 100);
        // From and to are equal, so the column covers a single month: month 3 gives 201503 for
        // both.
        range->SetPeriodFrom(201500 + month);
        range->SetPeriodTo(201500 + month);
        // The locale is named explicitly, so the month names stay German whatever the machine's
        // own locale is.
        range->SetCaption(QLocale(QLocale::German).monthName(month, QLocale::ShortFormat) +
                          u" 2015"_s);
    }
    auto *year = addColumn(std::make_unique<TPersColObjRange>(&grid), 115);
    year->SetPeriodFrom(201501);
    year->SetPeriodTo(201512);
    year->SetCaption(u"Jahr 2015"_s);
    // Headers are refreshed after the captions and periods of all columns are set. The loop starts
    // at 1 because column 0 was given no object.
    for (int c = 1; c < grid.ColCount(); ++c)
        grid.RefreshColumnHeader(THalvoniGridChange(grid, u"Spaltenkopf").Write(), c);
    // The list is still empty at this point; RunHalvoniEvaluation is handed it below, before the
    // table is generated and calculated.
    grid.ValueSource = &list;
    grid.SetReportTitle(THalvoniGridChange(grid, u"Eigenschaften").Write(),
                        u"Personalkosten nach Lohnarten 2015"_s);
    grid.SetReportPeriod(THalvoniGridChange(grid, u"Eigenschaften").Write(), 201512);
    grid.SetReportDate(THalvoniGridChange(grid, u"Eigenschaften").Write(),
                       EncodeDate(2015, 12, 31));
    grid.FileName = u"/home/lohn/Berichte/Lohnarten 2015.HVD"_s;
    grid.SetLeftMarginLines(THalvoniGridChange(grid, u"Druckoptionen").Write(), 2);
    grid.SetHeaderLines(THalvoniGridChange(grid, u"Druckoptionen").Write(), 1);

    // The order of these 14 fields is the order of the values in AppendRecord below. FIRMENNUMMER
    // and LOHNARTENNUMMER stand here twice, at places 5 and 7 and again at 13 and 14, so the
    // record repeats firm and wt at its end. A field added here needs its value at the same place
    // there.
    auto ds = std::make_unique<TMemDataSet>(QList<TFieldDef>{{u"ABRECHNUNGSMONAT"_s, ftInteger},
                                                             {u"WAEHRUNGS_SZ"_s, ftString, 1},
                                                             {u"END_BETRAG"_s, ftFloat},
                                                             {u"MENGE"_s, ftFloat},
                                                             {u"FIRMENNUMMER"_s, ftInteger},
                                                             {u"PERSONALNUMMER"_s, ftInteger},
                                                             {u"LOHNARTENNUMMER"_s, ftInteger},
                                                             {u"BETRIEBSSTAETTENNR"_s, ftInteger},
                                                             {u"ABRECHNUNGSKREISNR"_s, ftInteger},
                                                             {u"PWKONTOSTAMMKST"_s, ftInteger},
                                                             {u"PWKONTOSTAMMKTR"_s, ftInteger},
                                                             {u"HERKUNFT_SZ"_s, ftInteger},
                                                             {u"FIRMENNUMMER"_s, ftInteger},
                                                             {u"LOHNARTENNUMMER"_s, ftInteger}});
    for (const auto &[firm, persnr, family, first] : people) {
        Q_UNUSED(family);
        Q_UNUSED(first);
        for (int month = 1; month <= 12; ++month) {
            const int period = 201500 + month;
            // The amount depends on person and month, so neighbouring cells show different
            // figures. Person 7 in January gets 2800 + 248.50 + 12.25 = 3060.75.
            const double base = 2800 + 35.5 * persnr + 12.25 * month;
            // The init captures copy firm and persnr out of the structured binding; period is
            // taken by reference, and add is called within the same round of the loop.
            const auto add = [&, firm = firm, persnr = persnr](int wt, double amount,
                                                               double quantity) {
                ds->AppendRecord({period, u"E"_s, amount, quantity, firm, persnr, wt, 0, 0, 100, 0,
                                  0, firm, wt});
            };
            add(1000, base, 1);
            // Overtime falls in months 3, 6, 9 and 12. Person 7 in March gets 18.75 * (2 + 3) =
            // 93.75 with a quantity of 4 + 3 = 7.
            if (month % 3 == 0)
                add(1100, 18.75 * (persnr % 5 + month), 4 + month % 4);
            // June adds half of the base amount, for person 7 3122 / 2 = 1561. With that a person
            // has 12 + 4 + 1 + 12 = 29 records, and the three persons have 87.
            if (month == 6)
                add(2000, base / 2, 0);
            add(3000, base * 0.21, 0);
        }
    }
    ds->Open();
    TEvaluationSettings settings;
    settings.CompanyRight = [](int) { return true; };
    TEvaluationGroup byCompany;
    byCompany.DataFieldName = u"FIRMENNUMMER"_s;
    TEvaluationGroup byWageType;
    byWageType.DataFieldName = u"LOHNARTENNUMMER"_s;
    // The groups stand in the same order as the first two columns, company before wage type.
    settings.Groups = {byCompany, byWageType};
    // The records are handed out for the History pass alone and other passes get nullptr, so the
    // same movements are not offered twice. ds keeps ownership and outlives the call.
    RunHalvoniEvaluation(settings, list, [&](TMovementPass pass) {
        return pass == TMovementPass::History ? ds.get() : nullptr;
    });
    // The table is generated from the evaluated list first; the recalculation then works on that
    // table.
    GenerateTable(THalvoniGridChange(grid, u"Daten aktualisieren").Write(), list);
    grid.UpdateGridData(THalvoniGridChange(grid, u"Berechnen").Write(), false);
}

// A failed write is reported on standard output and returned, so main can go on with the remaining
// pictures and still end with an error code.
bool save(QWidget *window, const QString &file)
{
    const QImage image = withFrame(window, window->grab().toImage());
    const bool ok = image.save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt reads the platform when the application object is constructed, so this must come first.
    // It replaces a value already set in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(u"Halvoni"_s);
    SetFormatSettings(TFormatSettings::German());
    // The clock is fixed so that repeated runs show the same time: 0.4375 of a day is 10.5 hours,
    // that is 10:30 on 14 January 2016.
    SetNowProvider([] { return EncodeDate(2016, 1, 14) + 0.4375; });
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"."_s;
    QDir().mkpath(dir);

    THalvoniGrid grid;
    ThvList list;
    buildReport(grid, list);
    grid.SetPrinterOrientation(THalvoniGridChange(grid, u"Eigenschaften").Write(), 1);
    // 297 x 210 mm is A4 with the long side across. Size and orientation are set before
    // UpdatePageSize, and all three before the preview is built from the grid.
    grid.PrinterPaperMM = QSizeF(297, 210);
    grid.UpdatePageSize();
    bool ok = true;

    {
        TfPrintPreview preview(nullptr, 0, HalvoniPreviewSource(grid));
        preview.resize(1200, 900);
        preview.SetZoom(1.0);
        preview.show();
        QApplication::processEvents();
        // The &= operator evaluates its right side even when ok is already false, so one failed
        // picture does not suppress the later ones.
        ok &= save(&preview, dir + u"/halvoni_print_preview_a.png"_s);
        // The same preview is reused for the second picture; the printed strip count lets a caller
        // confirm that there is a second strip.
        preview.SetStrip(2);
        QApplication::processEvents();
        ok &= save(&preview, dir + u"/halvoni_print_preview_b.png"_s);
        std::printf("strips %d pages %d\n", preview.StripCount(), preview.PageCount());
    }
    {
        TfHalvoniPrinterSettings options(nullptr, {}, grid);
        options.show();
        QApplication::processEvents();
        ok &= save(&options, dir + u"/halvoni_print_options.png"_s);
    }
    {
        QWidget owner;
        owner.resize(1200, 800);
        TfPwhisData form(&owner, QPoint(120, 160));
        int entry = 0;
        // The search takes the first value row whose PwHisIndex is not negative. The null test
        // stands first because a row may have no object. If no row matches, entry stays 0.
        for (int r = 1; r < grid.RowCount(); ++r)
            if (const TPersRowObject *row = grid.GetRowObject(r);
                row && row->PanelType() == HalvoniPanelDefs::ptValue && row->PwHisIndex() >= 0) {
                entry = row->PwHisIndex();
                break;
            }
        form.LoadEntries(list, entry, 201501, 201506, nullptr);
        form.show();
        QApplication::processEvents();
        ok &= save(&form, dir + u"/halvoni_pwhis_data.png"_s);
    }
    // The windows above live in their own blocks and are already destroyed when the master data is
    // released.
    mp::FreeMasterDataLists();
    return ok ? 0 : 1;
}
