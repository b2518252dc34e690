/*
 * Connects the balance grid to printing: a preview dialog driven by callbacks, and a dialog that
 * edits how a report is printed. The preview gets its page counts and its drawing from the same
 * printable area, converted from millimetres to pixels, so both work on the same proportions at
 * their own resolution. The options dialog loads its controls from the grid once and writes back
 * only after every entry has passed its checks. Changes to the report's settings run inside one
 * undo step and one change scope, while the two single-account switches go to the grid directly.
 */
#include "balancepanel/forms/uBalancePrintForms.h"

#include "balancepanel/forms/uBalanceDialogs.h"
#include "balancepanel/forms/uBalancePanelForms.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelPrint.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/Guard.h"
#include "platform/SysUtils.h"
#include "ui/Printer.h"

#include <QtGui/QPainter>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <array>
#include <utility>

using namespace Qt::Literals::StringLiterals;

void InstallBalancePrinting()
{
    // Only Printing is named here. InstallBalanceFormsHost merges it with the flags of a host of
    // the same type already installed, so a password service switched on earlier stays on.
    InstallBalanceFormsHost({.Printing = true});
}

namespace {

// The printable area of the program's printer in mm, placed on its paper.
QRectF PrintableMM()
{
    // The rectangle keeps its left and top offset on the paper; Draw needs that offset to place
    // the page, while Counts uses the size alone.
    const QRectF area = Printer().Device().pageRect(QPrinter::Millimeter);
    // An empty rectangle from the printer would give a layout of zero size, so a full A4 sheet
    // without an offset stands in for it.
    return area.isEmpty() ? QRectF(0, 0, 210, 297) : area;
}

QSize MMToPixels(const QSizeF &mm, double dpi)
{
    // 25.4 mm make one inch. At 96 dpi, 210 x 297 mm become 793.7 x 1122.5 and round to 794 x 1123
    // pixels.
    return QSize(qRound(mm.width() / 25.4 * dpi), qRound(mm.height() / 25.4 * dpi));
}

} // namespace

// The callbacks hold Grid by reference, so the grid must outlive the returned source. They ask the
// printer anew on each call, so a changed paper or orientation shows at the next call.
TPrintPreviewSource BalancePreviewSource(TBalanceGrid &Grid)
{
    TPrintPreviewSource source;
    source.PaperMM = [] { return Printer().Device().paperRect(QPrinter::Millimeter).size(); };
    // Returns the number of column ranges first, then the number of pages in the given strip.
    source.Counts = [&Grid](int Strip) {
        // the layout at the screen's resolution, as the pages are drawn at zoom 1
        const int dpi = Grid.PixelsPerInch();
        const TBalancePrintLayout layout =
            BalancePrintLayoutFor(Grid, MMToPixels(PrintableMM().size(), dpi), dpi, dpi);
        return std::make_pair(int(layout.Ranges.size()), layout.PageCount(Strip));
    };
    // The size passed in last is left unnamed and unused; the page size is worked out here from
    // the printable area, the canvas resolution and the zoom.
    source.Draw = [&Grid](QPainter &Canvas, double Zoom, int Strip, int Page, QSize) {
        // A painter that is not active on a device has no resolution to ask for, so 96 dpi is
        // assumed.
        const double dpi = Canvas.device() ? Canvas.device()->logicalDpiX() : 96;
        const QRectF area = PrintableMM();
        const QSize size = MMToPixels(area.size(), dpi * Zoom);
        // Shifts the drawing by the unprintable edge of the paper. With 5 mm at the left, 96 dpi
        // and zoom 1.5 that is 28.3, so 28 pixels.
        const QPoint offset(qRound(area.left() / 25.4 * dpi * Zoom),
                            qRound(area.top() / 25.4 * dpi * Zoom));
        int range = Strip;
        int page = Page;
        // a paint event lets nothing through: a failing page shows its message
        RunGuarded(nullptr, u"Druckvorschau"_s,
                   [&] { Grid.Print(&Canvas, range, page, Zoom, offset, size); });
    };
    // Passes no canvas, and an empty offset and size, with zoom 1. Unlike Draw it is not guarded,
    // so an exception from Grid.Print reaches the caller.
    source.Print = [&Grid](int Strip, int Page) {
        int range = Strip;
        int page = Page;
        Grid.Print(nullptr, range, page, 1.0, QPoint(), QSize());
    };
    return source;
}

void ShowBalancePrintPreview(TBalanceGrid &Grid, QWidget *Parent)
{
    // exec returns only when the dialog is closed, so the grid reference held by the source is
    // used within this call.
    TfPrintPreview preview(Parent, BalancePreviewSource(Grid));
    preview.setWindowState(Qt::WindowMaximized);
    preview.exec();
}

// ---- print options ----------------------------------------------------------------------------

namespace {

// The highest level the levels list offers: the deepest row of the report, at least 9.
int deepestLevel(TBalanceGrid &Grid)
{
    // The stored print level is included so that the list has an entry for it even when no row
    // lies that deep: a stored 12 with rows down to 10 gives 12.
    int deepest = qMax(9, Grid.Settings().PrintLevel);
    for (int r = 1; r < Grid.RowCount(); ++r)
        if (const TRowObject *row = Grid.GetRowObject(r))
            deepest = qMax(deepest, row->PanelLevel());
    return deepest;
}

// A whole number as typed (blanks around it allowed).
bool readWhole(const QString &Text, int &Value)
{
    return TryStrToInt(Text.trimmed(), Value);
}

// Same order as edMargins and the settings' Margins: left, top, right, bottom. One index serves
// all three.
const std::array<QString, 4> MarginNames{u"links"_s, u"oben"_s, u"rechts"_s, u"unten"_s};

} // namespace

TfBalancePrintOptions::TfBalancePrintOptions(TBalanceGrid &Grid, QWidget *Parent)
    : QDialog(Parent), fGrid(Grid)
{
    setObjectName(u"TfBalancePrintOptions"_s);
    setWindowTitle(u"Druckoptionen"_s);
    const QRectF paper = Printer().Device().paperRect(QPrinter::Millimeter);
    // Apply checks the margins against this size, which is read once when the dialog opens.
    fPaperMM = paper.isEmpty() ? QSizeF(210, 297) : paper.size();
    auto *layout = new QVBoxLayout(this);

    auto *accounts = new QGroupBox(u"Einzelkonten"_s, this);
    auto *accountsLayout = new QVBoxLayout(accounts);
    cbPrintAccounts = new QCheckBox(u"Einzelkonten unter den Kontenzeilen &drucken"_s, accounts);
    cbPrintAccounts->setObjectName(u"cbPrintAccounts"_s);
    cbPrintNoZero = new QCheckBox(u"Einzelkonten mit 0 in allen Spalten &weglassen"_s, accounts);
    cbPrintNoZero->setObjectName(u"cbPrintNoZero"_s);
    accountsLayout->addWidget(cbPrintAccounts);
    accountsLayout->addWidget(cbPrintNoZero);
    layout->addWidget(accounts);

    auto *form = new QGridLayout;
    cbPrintLevel = new QComboBox(this);
    cbPrintLevel->setObjectName(u"cbPrintLevel"_s);
    // The item data, not the position, is the stored level: -1 means all levels and sits at index
    // 0, so level n sits at index n + 1.
    cbPrintLevel->addItem(u"alle Ebenen"_s, -1);
    for (int level = 0; level <= deepestLevel(Grid); ++level)
        cbPrintLevel->addItem(u"bis Ebene %1"_s.arg(level), level);
    edScale = new QLineEdit(this);
    edScale->setObjectName(u"edScale"_s);
    auto *levelLabel = new QLabel(u"Druck&ebene:"_s, this);
    levelLabel->setBuddy(cbPrintLevel);
    auto *scaleLabel = new QLabel(u"&Maßstab:"_s, this);
    scaleLabel->setBuddy(edScale);
    form->addWidget(levelLabel, 0, 0);
    form->addWidget(cbPrintLevel, 0, 1);
    form->addWidget(scaleLabel, 1, 0);
    form->addWidget(edScale, 1, 1);
    form->addWidget(new QLabel(u"% (50 bis 200)"_s, this), 1, 2);
    layout->addLayout(form);

    auto *footer = new QGroupBox(u"Fußzeile"_s, this);
    auto *footerLayout = new QHBoxLayout(footer);
    cbShowDate = new QCheckBox(u"D&atum"_s, footer);
    cbShowDate->setObjectName(u"cbShowDate"_s);
    cbShowFilename = new QCheckBox(u"Datei&name"_s, footer);
    cbShowFilename->setObjectName(u"cbShowFilename"_s);
    cbShowPage = new QCheckBox(u"&Seitenzahl"_s, footer);
    cbShowPage->setObjectName(u"cbShowPage"_s);
    footerLayout->addWidget(cbShowDate);
    footerLayout->addWidget(cbShowFilename);
    footerLayout->addWidget(cbShowPage);
    layout->addWidget(footer);

    auto *margins = new QGroupBox(u"Seitenränder (mindestens 10 mm)"_s, this);
    auto *marginGrid = new QGridLayout(margins);
    const QString objectNames[4] = {u"edMarginLeft"_s, u"edMarginTop"_s, u"edMarginRight"_s,
                                    u"edMarginBottom"_s};
    const QString captions[4] = {u"&Links:"_s, u"&Oben:"_s, u"&Rechts:"_s, u"&Unten:"_s};
    for (int i = 0; i < 4; ++i) {
        edMargins[i] = new QLineEdit(margins);
        edMargins[i]->setObjectName(objectNames[i]);
        auto *label = new QLabel(captions[i], margins);
        label->setBuddy(edMargins[i]);
        // Two margins per row, each taking three columns for label, field and unit. Index 1 (top)
        // lands in row 0 from column 3, index 2 (right) in row 1 from column 0.
        marginGrid->addWidget(label, i / 2, (i % 2) * 3);
        marginGrid->addWidget(edMargins[i], i / 2, (i % 2) * 3 + 1);
        marginGrid->addWidget(new QLabel(u"mm"_s, margins), i / 2, (i % 2) * 3 + 2);
    }
    layout->addWidget(margins);

    AddOkCancelButtons(this, layout, [this] { return Apply(); });

    // Needs every control to exist already. The toggled signal is connected afterwards, so
    // showValues sets the enabled state of cbPrintNoZero itself.
    showValues();

    // the zero lines belong to the single accounts
    connect(cbPrintAccounts, &QCheckBox::toggled, cbPrintNoZero, &QWidget::setEnabled);
}

void TfBalancePrintOptions::showValues()
{
    cbPrintAccounts->setChecked(fGrid.PrintAccounts());
    cbPrintNoZero->setChecked(fGrid.PrintNoZero());
    cbPrintNoZero->setEnabled(fGrid.PrintAccounts());
    // findData gives -1 for a level not in the list; qMax turns that into index 0, all levels.
    cbPrintLevel->setCurrentIndex(qMax(0, cbPrintLevel->findData(fGrid.Settings().PrintLevel)));
    // The scale is stored as a fraction and shown in percent. Rounding matters: 1.15 * 100 comes
    // out just below 115 in floating point and would be cut to 114.
    edScale->setText(QString::number(qRound(fGrid.Settings().PrintScale * 100)));
    cbShowDate->setChecked(fGrid.Settings().ShowDate);
    cbShowFilename->setChecked(fGrid.Settings().ShowFilename);
    cbShowPage->setChecked(fGrid.Settings().ShowPage);
    for (int i = 0; i < 4; ++i)
        edMargins[i]->setText(QString::number(qRound(fGrid.Settings().Margins[size_t(i)])));
}

// Puts the focus on the faulty field and selects its text before the message appears, so it can be
// retyped at once. The result is always false, which lets Apply return it directly.
bool TfBalancePrintOptions::refuse(QWidget *Control, const QString &Message)
{
    Control->setFocus();
    if (auto *edit = qobject_cast<QLineEdit *>(Control))
        edit->selectAll();
    MessageDlg(Message, mtError, mbOK);
    return false;
}

// Checks scale, then each margin, then the margin sums, and stops at the first refusal. Nothing is
// written to the grid before all of them have passed.
bool TfBalancePrintOptions::Apply()
{
    int scale = 0;
    if (!readWhole(edScale->text(), scale))
        return refuse(edScale,
                      u"Maßstab: \"%1\" ist keine ganze Zahl."_s.arg(edScale->text().trimmed()));
    if (scale < 50 || scale > 200)
        return refuse(edScale, u"Maßstab: %1 % liegt nicht zwischen 50 und 200 %."_s.arg(scale));
    int margins[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (!readWhole(edMargins[i]->text(), margins[i]))
            return refuse(edMargins[i],
                          u"Seitenrand %1: \"%2\" ist keine ganze Zahl."_s.arg(
                              MarginNames[size_t(i)], edMargins[i]->text().trimmed()));
        if (margins[i] < 10)
            return refuse(edMargins[i], u"Seitenrand %1: mindestens 10 mm (eingegeben: %2 mm)."_s
                                            .arg(MarginNames[size_t(i)])
                                            .arg(margins[i]));
    }
    // the margins leave room to print on the paper
    const int width = qRound(fPaperMM.width());
    const int height = qRound(fPaperMM.height());
    // Checks the sum, since each margin alone may be valid: on 210 mm paper, 20 and 30 leave 160
    // mm to print on. The right field gets the focus whichever of the two is large.
    if (width - margins[0] - margins[2] < MinPrintableMM)
        return refuse(
            edMargins[2],
            u"Seitenränder links und rechts: zusammen höchstens %1 mm, damit auf dem "
            u"Papier (%2 mm breit) %3 mm zum Drucken bleiben."_s.arg(width - MinPrintableMM)
                .arg(width)
                .arg(MinPrintableMM));
    if (height - margins[1] - margins[3] < MinPrintableMM)
        return refuse(
            edMargins[3],
            u"Seitenränder oben und unten: zusammen höchstens %1 mm, damit auf dem "
            u"Papier (%2 mm hoch) %3 mm zum Drucken bleiben."_s.arg(height - MinPrintableMM)
                .arg(height)
                .arg(MinPrintableMM));

    const int level = cbPrintLevel->currentData().toInt();
    // the single accounts are settings of the session, not of the file
    fGrid.SetSingleAccountPrint(cbPrintAccounts->isChecked(), cbPrintNoZero->isChecked());
    // Compares with the same rounding showValues used, so a stored margin of 12.4 shown as 12 does
    // not count as a change. Without a difference, no undo step is made.
    const bool stored = level != fGrid.Settings().PrintLevel ||
                        qRound(fGrid.Settings().PrintScale * 100) != scale ||
                        cbShowDate->isChecked() != fGrid.Settings().ShowDate ||
                        cbShowFilename->isChecked() != fGrid.Settings().ShowFilename ||
                        cbShowPage->isChecked() != fGrid.Settings().ShowPage ||
                        margins[0] != qRound(fGrid.Settings().Margins[0]) ||
                        margins[1] != qRound(fGrid.Settings().Margins[1]) ||
                        margins[2] != qRound(fGrid.Settings().Margins[2]) ||
                        margins[3] != qRound(fGrid.Settings().Margins[3]);
    if (!stored)
        return true;
    // one undo step: the state before the options
    TBalanceUndoStep undo(fGrid);
    // The scope may fail to open, hence the test below. Being declared after the undo step, it is
    // destroyed first, so the change ends while the undo step still exists.
    const TBalanceChangeScope change(fGrid, u"Druckoptionen", unForcedSave);
    if (!change)
        throw Exception(u"Druckoptionen: Der Bericht wird gerade berechnet."_s);
    // Starts from a copy so that settings this dialog does not show keep their values, then hands
    // everything over in one call.
    TBalanceReportSettings settings = fGrid.Settings();
    settings.PrintLevel = level;
    settings.PrintScale = scale / 100.0;
    settings.ShowDate = cbShowDate->isChecked();
    settings.ShowFilename = cbShowFilename->isChecked();
    settings.ShowPage = cbShowPage->isChecked();
    settings.Margins = {double(margins[0]), double(margins[1]), double(margins[2]),
                        double(margins[3])};
    fGrid.SetSettings(settings);
    return true;
}

bool ShowBalancePrintOptions(TBalanceGrid &Grid, QWidget *Parent)
{
    TfBalancePrintOptions dialog(Grid, Parent);
    // Apply has already written the values when the dialog is accepted. True does not mean that
    // something changed, since Apply also succeeds with unchanged values.
    return dialog.exec() == QDialog::Accepted;
}
