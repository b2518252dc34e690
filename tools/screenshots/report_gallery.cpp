// Renders the voucher print on the demo client's data, and a report printed as PDF, offscreen
// into PNG files:
//   report_gallery <folder> [name ...]
//   voucher-preview    a split invoice in the print preview
//   voucher-designer   the same voucher in the designer, a field of the lines selected with
//                      its property panel
//   richedit           the rich-text editor with a modified text, the cursor far in a long
//                      line (its status line)
//   notes-pdf          a report printed as PDF (kept beside the picture, its first page
//                      through poppler's pdftoppm): rows that grow with a wrapped note, an
//                      amount with a decimal caption
#include "fixtures/SuiteDatabase.h"
#include "foundation/SharedTableNames.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uRegistry.h"
#include "invoicebook/CompanyMasterData.h"
#include "invoicebook/Startup.h"
#include "invoicebook/forms/ufBelegdruck.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uSharedFunc.h"
#include "makedemo/DemoInvoices.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekKST32.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "masterdata/uMorvekMWST32.h"
#include "masterdata/uMorvekZahlkond32.h"
#include "platform/DataSet.h"
#include "platform/Database.h"
#include "platform/FormatSettings.h"
#include "reportengine/PDFsupport.h"
#include "reportengine/QvReport.h"
#include "reportengine/QvReportBands.h"
#include "reportengine/QvReportFields.h"
#include "reportengine/ReportDataSets.h"
#include "reportengine/forms/ufRichEdit.h"
#include "screenshots/GalleryRun.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

// Renders up to four pictures, chosen by name on the command line or all of them when no name is
// given. The notes report is built from rows in memory and can end the run early. The other scenes
// come after a shared setup of temporary registry, SQLite demo database, master data and company
// lists, whose steps build on each other. Each form scene shows its window, lets settle run the
// events, grabs the window and saves it. Failures collect in one flag that becomes the exit code,
// so one bad picture does not stop the rest.
bool saveReportImage(const QImage &image, const QString &folder, const QString &name)
{
    return SavePicture(image, QDir(folder).filePath(name + u".png"_s));
}

// An incoming invoice of company 1 with three lines.
int pickSplitInvoice(TDatabase &db)
{
    // Head records have KopfsatzLfdNr 0 and their lines carry the head's LfdNr in that field, so
    // the subquery counts the lines of each head. Sorting by LfdNr makes the lowest match win,
    // which gives the same invoice for the same data.
    TQuery q(&db);
    q.SQL().Add(u"SELECT H.LfdNr FROM  LMRechnungen H WHERE H.Firmennummer = 1 AND "
                u"H.KopfsatzLfdNr = 0 AND H.Buchungsschluessel = 4 AND "
                u"(SELECT count(*) FROM  LMRechnungen L WHERE L.KopfsatzLfdNr = H.LfdNr) = 3 "
                u"ORDER BY H.LfdNr"_s);
    // The table names have to be mapped before Open sends the statement, and main must have set
    // those names before calling this function.
    MapDataSetTableNames(q);
    q.Open();
    // No match gives -1, which main takes as a reason to stop.
    return q.Eof() ? -1 : q.Fields(0).AsInteger();
}

// A list of notes: a row grows with its wrapped note (AutoHeight), beside it the amount with
// the caption "Betrag %.1f". Written as PDF into folder, its first page as a picture.
bool renderNotesPdf(const QString &folder)
{
    // The data set and the registry of data sets are declared before the report, so they are
    // destroyed after it and the report's pointer to them stays valid.
    TMemDataSet notes;
    notes.AddField(u"Pos"_s, ftString, 10);
    notes.AddField(u"Notiz"_s, ftString, 200);
    notes.AddField(u"Betrag"_s, ftFloat);
    notes.Open();
    // The notes differ in length on purpose: this one is too long for its column, while the next
    // is a single word, so rows of different height appear together.
    notes.AppendRecord({u"1"_s,
                        u"Lieferung Schrauben und Muttern für die Halle Nord, Teillieferung "
                        u"laut Auftrag vom 3. November"_s,
                        1234.5});
    notes.AppendRecord({u"2"_s, u"kurz"_s, 12.5});
    notes.AppendRecord(
        {u"3"_s, u"Rückfrage beim Lieferanten wegen der Menge noch offen"_s, -99.75});
    notes.AppendRecord({u"4"_s, u"Skonto abgezogen"_s, 7.0});
    TReportDataSets dataSets;
    // This name is the link between data and layout: the detail band finds its rows through the
    // same text in SetDataSetName.
    dataSets.Register(&notes, u"qryNotizen"_s);

    TQvReport report;
    report.DataSets = &dataSets;
    report.TQvReportBase::Font.Name = u"DejaVu Sans"_s;
    TQvReportBands &bands = report.BandList();
    // The band list takes ownership of each new band; the returned pointer is a view of it, cast
    // back to the type just created.
    auto *head = static_cast<TQvReportPageHeaderBand *>(
        bands.Add(std::make_unique<TQvReportPageHeaderBand>(&bands)));
    head->SetfHeight(12);
    auto *detail = static_cast<TQvReportDetailBand *>(
        bands.Add(std::make_unique<TQvReportDetailBand>(&bands)));
    detail->SetfHeight(6);
    detail->SetDataSetName(u"qryNotizen"_s);
    // Set on the band here and on the note field below, so that the field can grow with its text
    // and the row with the field.
    detail->SetAutoHeight(true);
    bands.Renumber();
    // Places an element and hands it over to the band, which owns it from then on. The columns
    // leave gaps of 2: the first ends at 0 + 12 = 12 and the next starts at 14; that one ends at
    // 84 and the last starts at 86.
    const auto add = [](TQvReportBand *band, std::unique_ptr<TQvReportElement> e, double left,
                        double width) {
        e->SetfWidth(width);
        e->SetfHeight(5);
        e->SetLeft(left);
        e->SetFrame(15); // a frame around each cell shows where it ends
        e->SetFrameOfs(0.6);
        return static_cast<TQvReportElement *>(band->Elements().Add(std::move(e)));
    };
    // The caption cells start at 5 and are 5 high, so they end at 10, inside the header band's
    // height of 12.
    const auto label = [&](const QString &caption, double left, double width) {
        auto l = std::make_unique<TQvReportLabel>(&head->Elements());
        l->SetCaption(caption);
        add(head, std::move(l), left, width)->SetTop(5);
    };
    label(u"Pos."_s, 0, 12);
    label(u"Notiz"_s, 14, 70);
    label(u"Betrag"_s, 86, 40);
    // The cast back to a field is valid because the element passed to add was created as one.
    // Callers use the result to set what differs per column.
    const auto field = [&](const QString &name, double left, double width) {
        auto f = std::make_unique<TQvReportField>(&detail->Elements());
        f->SetFieldName(name);
        return static_cast<TQvReportField *>(add(detail, std::move(f), left, width));
    };
    field(u"Pos"_s, 0, 12);
    field(u"Notiz"_s, 14, 70)->SetAutoHeight(true);
    TQvReportField *amount = field(u"Betrag"_s, 86, 40);
    // The format has one decimal place, while the value -99.75 in the rows has two.
    amount->SetCaption(u"Betrag %.1f"_s);
    amount->SetAlignmentH(taRightJustify);
    // The report was put together in code; design mode is switched off before it is printed.
    report.SetDesignMode(false);

    const QString pdfFile = QDir(folder).filePath(u"notes.pdf"_s);
    TPDFFile pdf;
    pdf.Filename = pdfFile;
    // MakePDF fills the PDF object and Write puts it on disk. Both must be done before pdftoppm is
    // started, as that reads the file.
    report.MakePDF(pdf);
    pdf.Write();
    std::printf("%s\n", qPrintable(pdfFile));
    QProcess ppm;
    // The first and last page are both 1, so one page is converted, at 110 dpi. With -singlefile
    // no page number is added to the name, and pdftoppm appends .png itself, which gives the
    // notes-pdf.png printed below.
    ppm.start(u"pdftoppm"_s, {u"-png"_s, u"-r"_s, u"110"_s, u"-f"_s, u"1"_s, u"-l"_s, u"1"_s,
                              u"-singlefile"_s, pdfFile, QDir(folder).filePath(u"notes-pdf"_s)});
    // False covers a program that could not be started as well as one still running after 60
    // seconds. The PDF is already written and stays in the folder.
    if (!ppm.waitForFinished(60000) || ppm.exitCode() != 0) {
        std::fprintf(stderr, "pdftoppm (poppler-utils) could not turn %s into a picture\n",
                     qPrintable(pdfFile));
        return false;
    }
    std::printf("%s\n", qPrintable(QDir(folder).filePath(u"notes-pdf.png"_s)));
    return true;
}

// Lets the form lay itself out and its timers run (the property panel follows the
// selection after a short delay).
void settle(int ms)
{
    // Waits at least ms milliseconds while handling events in slices of up to 20 ms. A plain sleep
    // would block the timers this wait is meant for.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "Aufruf: report_gallery <Ordner> [Name ...]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QStringList wanted;
    for (int i = 2; i < argc; ++i)
        wanted << QString::fromLocal8Bit(argv[i]);
    QDir().mkpath(out);
    // Set before any report or form is created, so amounts and dates are formatted the German way
    // in all pictures.
    SetFormatSettings(TFormatSettings::German());
    RegisterReportClasses();

    bool ok = true;
    // An empty list of names counts as a wish for everything.
    const auto want = [&](const QString &name) {
        return wanted.isEmpty() || wanted.contains(name);
    };
    if (want(u"notes-pdf"_s)) {
        // The call stands before ok in the condition, so an earlier failure cannot short-circuit
        // it away. The scenes below keep the same order.
        ok = renderNotesPdf(out) && ok;
        // The shortcut applies when this is the sole name given. Together with another name, or
        // with no name at all, the run goes on to the database.
        if (wanted == QStringList{u"notes-pdf"_s})
            return ok ? 0 : 1; // needs no demo client
    }

    // Declared before the database, so the connection is destroyed before the folder with its file
    // is deleted.
    QTemporaryDir temp;
    TRegistrySetup setup;
    setup.ProgramName = u"Lumerant"_s;
    setup.ProgramDir = temp.path();
    setup.ConfigDir = temp.path();
    setup.AppDataDir = temp.path();
    InitRegistry(setup);

    const SuiteDb::TSuiteDatabase builder;
    TDatabase db;
    db.SetDatabaseName(u"dbMORVEK"_s);
    SuiteDb::OpenSqlite(db, temp.filePath(u"Kardo.db"_s));
    // Build comes first because the demo invoices are added to the database it sets up.
    builder.Build(db, dtTransoft);
    DemoClient::AddDemoInvoices(db, dtTransoft, builder, {{1, 120}});
    SetCurrentDatasourceType(dtTransoft);
    SetCurrentMandant(1);
    SetCurrentRights({berStart, berEdit, berChef});
    // Has to precede pickSplitInvoice, whose query is mapped to these names. The shared names
    // still empty after it are filled by the next call.
    SetInvoiceBookTableNames(dtTransoft);
    FillEmptySharedTableNames(dtTransoft);
    // The company unit must be initialised before GetCompanies() is asked for company 1 below.
    InitFirmen32(LumerantSection(), varFiBu, &db);
    InitMWST32(LumerantSection(), varFiBu, &db);
    InitZahlkond32(LumerantSection(), varFiBu, &db);
    InitKontenstamm32(LumerantSection(), varFiBu, &db);
    InitKST32(LumerantSection(), varFiBu, &db);
    TProgramSettings settings;
    settings.Vorerfassung = true;
    settings.AlleBuchungsarten = true;
    SetProgramSettings(settings);
    InstallBelegdruck();

    TFirmenListItem *firma = GetCompanies()->ItemOf(1);
    if (!firma) {
        std::fprintf(stderr, "Firma 1 fehlt\n");
        return 1;
    }
    // Repeats the two options already set in the program settings, because the loader takes its
    // own settings object.
    TCompanyLoadSettings load;
    load.Vorerfassung = true;
    load.AlleBuchungsarten = true;
    // The loader expects a callback for its steps; nothing is displayed here, so it gets an empty
    // one.
    const TCompanyStep step = [](const QString &, const QString &) {};
    LoadCompanyMasterData(*firma, db, load, step, {});
    const int lfdNr = pickSplitInvoice(db);
    if (lfdNr < 0) {
        std::fprintf(stderr, "keine Rechnung mit drei Zeilen\n");
        return 1;
    }
    // The path is fixed at compile time, so the report layout is read from the source tree and
    // that tree must exist where the tool runs.
    const QString reportFile = QStringLiteral(MORVEK_SOURCE_DIR "/invoicebook/Beleg.mrd");

    if (want(u"voucher-preview"_s)) {
        TfBelegdruck form(nullptr, reportFile, false, lfdNr, db, firma);
        form.show();
        settle(300);
        ok = saveReportImage(withFrame(&form, form.grab().toImage()), out, u"voucher-preview"_s) &&
             ok;
        // Clears the changed mark before closing, so the form does not close with a report that
        // counts as modified.
        form.Report().SetModified(false);
        form.close();
    }
    if (want(u"voucher-designer"_s)) {
        TfBelegdruck form(nullptr, reportFile, true, lfdNr, db, firma);
        form.show();
        settle(100);
        // The form is created with true as its third argument, unlike the preview scene, and must
        // be laid out before the button is pressed.
        form.findChild<QToolButton *>(u"tbPreview"_s)->click(); // to the designer
        // the net amount of the lines
        TQvReportBand *lines = form.Report().BandList().ItemByName(u"Buchungen"_s);
        // If the band or the field is not found, the picture is still taken, just without a
        // selection.
        if (lines) {
            for (int i = 0; i < lines->Elements().Count(); ++i) {
                // Elements of other types give null and are skipped. The first field named Betrag
                // is selected along with its band, then the search ends.
                auto *f = qobject_cast<TQvReportField *>(lines->Elements().Items(i));
                if (f && f->PlainFieldName() == u"Betrag"_s) {
                    lines->SetSelected(true);
                    f->SetSelected(true);
                    break;
                }
            }
        }
        // Longer than the waits before it, since the property panel reacts to the selection with a
        // delay.
        settle(400);
        ok = saveReportImage(withFrame(&form, form.grab().toImage()), out, u"voucher-designer"_s) &&
             ok;
        form.Report().SetModified(false);
        form.close();
    }
    if (want(u"richedit"_s)) {
        TfRichEdit form;
        form.resize(640, 420);
        form.show();
        settle(100);
        QTextEdit *editor = form.Editor();
        editor->setFocus();
        QStringList lines;
        for (int i = 1; i <= 12; ++i)
            lines << u"Zeile %1 der Bemerkung zur Rechnung, mit Umlauten: Größe, Übergabe."_s.arg(
                i);
        editor->setPlainText(lines.join(u'\n'));
        // textCursor returns a copy, so the moves below have no effect on the editor until
        // setTextCursor hands it back.
        QTextCursor cursor = editor->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.movePosition(QTextCursor::StartOfBlock);
        cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 34);
        editor->setTextCursor(cursor);
        editor->insertPlainText(u"x"_s); // modified
        settle(100);
        ok = saveReportImage(withFrame(&form, form.grab().toImage()), out, u"richedit"_s) && ok;
        // The insertion marked the document as changed; the mark is removed before the form
        // closes.
        form.Document()->setModified(false);
        form.close();
    }
    return ok ? 0 : 1;
}
