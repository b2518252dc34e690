/*
 * Collects the export criteria in a dialog, reads the matching records and hands them to a
 * spreadsheet or a tab-separated text file. Both export buttons take the same path:
 * criteriaRefused names the first bad field, PrepareQry stores the choices and fills m_data, and
 * the handler then writes m_data out and empties it. PrepareQry has to succeed before m_data is
 * used, since it clears the rows of the previous run. The choices survive the dialog through
 * LoadExportSettings and SaveExportSettings, which also carry the name of the last text file.
 */
#include "invoicebook/forms/ufExport.h"

#include "foundation/UtStrin.h"
#include "foundation/uDate.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uTrace.h"
#include "invoicebook/uFiBuUebergabe.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "platform/Guard.h"
#include "platform/ProgressSink.h"
#include "platform/SysUtils.h"
#include "platform/Workbook.h"
#include "ui/uOOCalc.h"
#include "ui/uTEdit.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kExportNoRecords =
    u"Es wurden keine Datensätze gefunden, die zu den aktuellen Kriterien passen."_s;

QLineEdit *exportEdit(QWidget *parent, const char16_t *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromUtf16(name));
    return edit;
}

} // namespace

// Takes the company number and the KORESatzart flag out of firma as copies, so later exports don't
// go back to the list item. The controls are built first, then filled from the stored settings,
// and connected last, so filling them triggers none of the handlers.
TfExport::TfExport(QWidget *parent, TDatabase &db, const TFirmenListItem &firma,
                   const QStringList &zuordnungItems, int zuordnungIndex)
    : QDialog(parent), m_db(db), m_firma(firma.Firmennummer), m_kstMitSatzart(firma.KORESatzart)
{
    setObjectName(u"fExport"_s);
    setWindowTitle(u"Datenexport"_s);

    edPeriodeVon = exportEdit(this, u"edPeriodeVon");
    edPeriodeBis = exportEdit(this, u"edPeriodeBis");
    edDatVon = exportEdit(this, u"edDatVon");
    edDatBis = exportEdit(this, u"edDatBis");
    auto *ranges = new QFormLayout;
    auto *periods = new QHBoxLayout;
    periods->addWidget(edPeriodeVon);
    periods->addWidget(new QLabel(u"bis"_s, this));
    periods->addWidget(edPeriodeBis);
    ranges->addRow(u"Periode von"_s, periods);
    auto *dates = new QHBoxLayout;
    dates->addWidget(edDatVon);
    dates->addWidget(new QLabel(u"bis"_s, this));
    dates->addWidget(edDatBis);
    ranges->addRow(u"Belegdatum von"_s, dates);

    auto *statusBox = new QGroupBox(u"Status"_s, this);
    statusBox->setObjectName(u"rgStatus"_s);
    // The button ids are the positions in ExportStatusCaptions and are also what is stored as
    // Status: the second caption gets id 1, the name rgStatus1 and the stored value 1. Reordering
    // the captions would change the meaning of stored settings.
    rgStatus = new QButtonGroup(this);
    auto *statusLayout = new QVBoxLayout(statusBox);
    const QStringList captions = ExportStatusCaptions();
    for (int i = 0; i < captions.size(); ++i) {
        auto *radio = new QRadioButton(captions.at(i), statusBox);
        radio->setObjectName(u"rgStatus%1"_s.arg(i));
        rgStatus->addButton(radio, i);
        statusLayout->addWidget(radio);
    }

    cbBezeichner = new QComboBox(this);
    cbBezeichner->setObjectName(u"cbBezeichner"_s);
    cbBezeichner->addItems(zuordnungItems);
    cbBezeichner->setCurrentIndex(zuordnungIndex);
    ranges->addRow(u"Zuordnung"_s, cbBezeichner);

    cbFieldnames = new QCheckBox(u"Feldnamen in erster Zeile mit übertragen?"_s, this);
    cbFieldnames->setObjectName(u"cbFieldnames"_s);
    cbAufteilung = new QCheckBox(u"Aufteilungssätze mit übertragen?"_s, this);
    cbAufteilung->setObjectName(u"cbAufteilung"_s);
    cbBem = new QCheckBox(u"Bemerkungen übertragen (nur Excel)?"_s, this);
    cbBem->setObjectName(u"cbBem"_s);

    BitBtn1 = new QPushButton(u"Excel"_s, this);
    BitBtn1->setObjectName(u"BitBtn1"_s);
    BitBtn1->setToolTip(u"nach Excel via OLE"_s);
    BitBtn3 = new QPushButton(u"ASCII"_s, this);
    BitBtn3->setObjectName(u"BitBtn3"_s);
    BitBtn3->setToolTip(u"als ASCII Datei, Tab getrennt"_s);
    auto *close = new QPushButton(u"Schließen"_s, this);
    close->setObjectName(u"BitBtn2"_s);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn3);
    buttons->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(ranges);
    layout->addWidget(statusBox);
    layout->addWidget(cbFieldnames);
    layout->addWidget(cbAufteilung);
    layout->addWidget(cbBem);
    layout->addLayout(buttons);

    // The remembered choices; the periods, while none is stored, of the company's year.
    const TExportSettings s = LoadExportSettings(&firma);
    edPeriodeVon->setText(PeriodToStr12(s.PerVon));
    edPeriodeBis->setText(PeriodToStr12(s.PerBis));
    edDatVon->setText(s.DatVon);
    edDatBis->setText(s.DatBis);
    // button() returns null for an unknown id, so the stored Status must be one of the ids
    // assigned above.
    rgStatus->button(s.Status)->setChecked(true);
    cbFieldnames->setChecked(s.Header);
    cbAufteilung->setChecked(s.Aufteil);
    cbBem->setChecked(s.Bemerkung);
    // The signals are not connected yet, so both handlers are run by hand to bring the dependent
    // controls in line. This has to follow the setChecked calls: a preselected Zuordnung must
    // still be able to clear a stored Aufteilung tick.
    cbBezeichnerChange();
    cbBemClick();

    for (QLineEdit *edit : {edPeriodeVon, edPeriodeBis}) {
        // textEdited fires for typing but not for setText, so the rewriting in periodLeft and
        // dateLeft does not run the separator helpers again. The lambdas copy the pointer because
        // the loop variable is gone when they run.
        connect(edit, &QLineEdit::textEdited, this, [edit] { AutoPeriodSeparator(edit); });
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { periodLeft(edit); });
    }
    for (QLineEdit *edit : {edDatVon, edDatBis}) {
        connect(edit, &QLineEdit::textEdited, this, [edit] { AutoDateSeparator(edit); });
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { dateLeft(edit); });
    }
    connect(cbBezeichner, &QComboBox::currentIndexChanged, this, &TfExport::cbBezeichnerChange);
    connect(cbBem, &QCheckBox::toggled, this, &TfExport::cbBemClick);
    connect(BitBtn1, &QPushButton::clicked, this,
            [this] { RunGuarded(this, u"Export"_s, [this] { BitBtn1Click(); }); });
    connect(BitBtn3, &QPushButton::clicked, this,
            [this] { RunGuarded(this, u"Export"_s, [this] { BitBtn3Click(); }); });
    // Closing stores nothing; the settings are written when an export is started.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

TfExport::~TfExport() = default;

// Split records can be chosen only while no single Zuordnung is selected. Index 0 is the entry for
// all, and -1, an empty combo box, counts the same. Going back to index 0 enables the box again
// but does not restore a tick that was cleared.
void TfExport::cbBezeichnerChange()
{
    const bool all = cbBezeichner->currentIndex() <= 0;
    cbAufteilung->setEnabled(all);
    if (!all)
        cbAufteilung->setChecked(false);
}

// Remarks go to the spreadsheet only, so ticking them locks the ASCII button.
void TfExport::cbBemClick()
{
    BitBtn3->setEnabled(!cbBem->isChecked());
}

// Rewrites a readable period in its standard form; unreadable text stays as typed, so that
// criteriaRefused can quote it.
void TfExport::periodLeft(QLineEdit *edit)
{
    int period = 0;
    if (TryStrToPeriod12(edit->text(), period))
        edit->setText(PeriodToStr12(period));
}

// A result of zero stands for text that is not a date, which is left untouched for the later
// check.
void TfExport::dateLeft(QLineEdit *edit)
{
    if (const TDateTime d = ParseDateTimeOrZero(edit->text()); d > 0)
        edit->setText(FormatDateTime(FormatSettings().ShortDateFormat, d));
}

// Starts from the stored settings so that values without a control here, such as File, are kept
// when the result is saved. A period that cannot be read leaves the stored one in place.
TExportSettings TfExport::currentSettings() const
{
    TExportSettings s = LoadExportSettings();
    int period = 0;
    if (TryStrToPeriod12(edPeriodeVon->text(), period))
        s.PerVon = period;
    if (TryStrToPeriod12(edPeriodeBis->text(), period))
        s.PerBis = period;
    s.DatVon = edDatVon->text();
    s.DatBis = edDatBis->text();
    // checkedId() is -1 when no button is checked, which becomes status 0.
    s.Status = std::max(0, rgStatus->checkedId());
    s.Header = cbFieldnames->isChecked();
    s.Aufteil = cbAufteilung->isChecked();
    s.Bemerkung = cbBem->isChecked();
    return s;
}

// Returns true only if m_data holds at least one row. False covers a refused field, a database
// error and an empty result alike; in each case m_data is left without rows.
bool TfExport::PrepareQry()
{
    m_data = TExportData();
    if (!CheckPeriodEdit(edPeriodeVon, false) || !CheckPeriodEdit(edPeriodeBis, false) ||
        !CheckDateEdit(edDatVon, 1) || !CheckDateEdit(edDatBis, 1))
        return false;
    const TExportSettings s = currentSettings();
    TExportCriteria c;
    c.Firma = m_firma;
    c.PerVon = s.PerVon;
    c.PerBis = s.PerBis;
    c.DatVon = DateToIntDate(ParseDateTimeOrZero(s.DatVon));
    c.DatBis = DateToIntDate(ParseDateTimeOrZero(s.DatBis));
    c.Status = s.Status;
    c.Aufteil = s.Aufteil;
    c.Bemerkung = s.Bemerkung;
    // Index 0 means no restriction and leaves Zuordnung at its default; any later entry is passed
    // on by its text.
    if (cbBezeichner->currentIndex() > 0)
        c.Zuordnung = cbBezeichner->currentText();
    // Saved before the query runs, so the choices are remembered even when nothing is found.
    SaveExportSettings(s, false);
    try {
        m_data = ReadExportData(m_db, c);
    } catch (const EDatabaseError &e) {
        TraceMsg(tkErrorSQL, 0, u"TfExport.PrepareQry: "_s + e.Message(), ExportSQL(c));
        return false;
    }
    return !m_data.Rows.isEmpty();
}

void TfExport::noRecords()
{
    MessageDlg(kExportNoRecords, mtInformation, mbOK);
}

// Uses the same checks as PrepareQry, but tells the user what is wrong. It stops at the first
// refused field in the order of the table, so one click gives at most one message. Text of blanks
// alone is treated as empty and gets the request for input instead of being quoted.
bool TfExport::criteriaRefused()
{
    struct Field
    {
        QLineEdit *edit;
        const char16_t *name;
        bool date;
    };
    const Field fields[] = {{edPeriodeVon, u"Periode von", false},
                            {edPeriodeBis, u"Periode bis", false},
                            {edDatVon, u"Belegdatum von", true},
                            {edDatBis, u"Belegdatum bis", true}};
    for (const Field &f : fields) {
        if (f.date ? CheckDateEdit(f.edit, 1) : CheckPeriodEdit(f.edit, false))
            continue;
        const QString name = QString::fromUtf16(f.name);
        const QString text = Trim(f.edit->text());
        if (text.isEmpty())
            MessageDlg(name + (f.date ? u": Bitte geben Sie ein Datum ein."_s
                                      : u": Bitte geben Sie eine Periode ein."_s),
                       mtWarning, mbOK);
        else
            MessageDlg(name + u": \u201e"_s + text +
                           (f.date ? u"\u201c ist kein gültiges Datum."_s
                                   : u"\u201c ist keine gültige Periode (MM.JJJJ)."_s),
                       mtWarning, mbOK);
        return true;
    }
    return false;
}

// The records are read before the spreadsheet program is started, so an empty result never opens
// it.
void TfExport::BitBtn1Click()
{
    if (criteriaRefused())
        return;
    if (!PrepareQry()) {
        noRecords();
        return;
    }
    std::unique_ptr<THojaCalc> calc;
    try {
        calc = std::make_unique<THojaCalc>(thcExcel, false);
        // The object can exist without a loaded program or a document. Throwing here sends that
        // case to the same trace and message as a failed start, and guarantees the Document()
        // calls below a document.
        if (!calc->ProgLoaded() || !calc->Document())
            throw Exception(u"kein Tabellenprogramm"_s);
    } catch (const Exception &e) {
        TraceMsg(tkOther, 0, u"CreateOleObject('Excel.Application'): "_s + e.Message());
        MessageDlg(u"Excel konnte nicht geöffnet werden.\r\nBitte prüfen Sie ob Excel korrekt "
                   u"installiert ist."_s,
                   mtError, mbOK);
        return;
    }
    calc->Document()->RenameSheet(0, u"Export"_s);
    TExportSheetOptions options;
    options.Header = cbFieldnames->isChecked();
    options.Bemerkung = cbBem->isChecked();
    options.KSTMitSatzart = m_kstMitSatzart;
    const std::unique_ptr<Platform::IProgressSink> progress = Platform::CreateProgressSink();
    FillExportSheet(calc->Document()->Sheet(0), m_data, options, progress.get());
    // Shown only after the sheet is filled; until then the program runs with the visibility it was
    // created with, false.
    calc->SetVisible(true);
    m_data = TExportData();
}

void TfExport::BitBtn3Click()
{
    if (criteriaRefused())
        return;
    if (!PrepareQry()) {
        noRecords();
        return;
    }
    // Loaded after PrepareQry has saved, so this holds the choices just made together with the
    // last file name.
    TExportSettings s = LoadExportSettings();
    TFileDialogRequest request;
    request.filter = u"TAB getrennt ASCII|*.txt"_s;
    request.defaultExt = u"txt"_s;
    request.fileName = s.File;
    // a name without its folder is offered in the client's folder, as every export does
    if (QFileInfo(s.File).isRelative())
        request.initialDir = UebergabeVerzeichnis(CurrentMandant());
    const QString fileName = PromptSaveFileName(request);
    // Cancelling keeps the previous File; the rows already read stay in m_data until the next
    // PrepareQry clears them.
    if (fileName.isEmpty())
        return;
    s.File = fileName;
    // The chosen name is stored before writing, so it is offered again even if the write fails.
    SaveExportSettings(s, true);
    WriteExportText(m_data, cbFieldnames->isChecked(), fileName);
    m_data = TExportData();
}

// Runs the dialog modally and returns when it is closed; its result is not used, as the exports
// happen inside the dialog.
void ShowExport(QWidget *parent, TDatabase &db, const TFirmenListItem &firma,
                const QStringList &zuordnungItems, int zuordnungIndex)
{
    TfExport dialog(parent, db, firma, zuordnungItems, zuordnungIndex);
    dialog.exec();
}
