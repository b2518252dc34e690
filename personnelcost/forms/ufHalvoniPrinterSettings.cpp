/*
 * Prints a report grid and runs the dialog for its print options. The dialog shows the grid's
 * values once, and from then on writes each change straight to the grid through a
 * THalvoniGridChange, so closing it undoes nothing. Paper size and orientation pass between the
 * shared printer and the grid in TakeHalvoniPrinterPage, which runs before the dialog opens, after
 * printer setup and before each report print. User actions run inside RunGuarded.
 */
#include "personnelcost/forms/ufHalvoniPrinterSettings.h"

#include "personnelcost/forms/uPrintPreview.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPrint.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/PlatformHooks.h"
#include "platform/SysUtils.h"
#include "ui/Printer.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QFocusEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// The grid decides the orientation and the printer the paper size. The orientation has to be set
// first because fullRect gives the page as currently turned, and UpdatePageSize comes last so that
// it works with the new paper.
void TakeHalvoniPrinterPage(THalvoniGrid &Grid)
{
    TPrinter &printer = Printer();
    printer.SetLandscape(Grid.PrinterOrientation() == 1);
    Grid.PrinterPaperMM = printer.Device().pageLayout().fullRect(QPageLayout::Millimeter).size();
    Grid.UpdatePageSize();
}

// Prints inside one printer job. A negative Strip also sets the last argument of PrintHalvoniGrid
// to true.
bool PrintHalvoniReport(THalvoniGrid &Grid, int Strip, int Page)
{
    return RunGuarded(nullptr, u"Drucken"_s, [&] {
        TakeHalvoniPrinterPage(Grid);
        // a report without columns has nothing to print: no empty job
        if (ComputeHalvoniPrintLayout(Grid, Grid.PrinterPaperMM).StripCount() == 0)
            return;
        TPrinter &printer = Printer();
        printer.SetTitle(Platform::ApplicationTitle());
        // BeginDoc comes after the layout test, so a report without strips leaves before a job is
        // open, and after the title, so that the job carries it.
        printer.BeginDoc();
        try {
            THalvoniPrintTarget target = HalvoniPrintTarget(*printer.Canvas(), printer.Device());
            target.NewPage = [&printer] { printer.NewPage(); };
            PrintHalvoniGrid(Grid, target, Strip, Page, Strip < 0);
        } catch (...) {
            // Ends the open job before the exception travels on to RunGuarded; EndDoc is reached
            // only when printing succeeded.
            printer.Abort();
            throw;
        }
        printer.EndDoc();
    });
}

// The dialog keeps a reference to Grid, which must outlive it. An empty PrintProc is allowed;
// print then uses PrintHalvoniReport.
TfHalvoniPrinterSettings::TfHalvoniPrinterSettings(QWidget *AOwner, std::function<void()> PrintProc,
                                                   THalvoniGrid &Grid)
    : QDialog(AOwner), fPrintProc(std::move(PrintProc)), fGrid(Grid)
{
    setObjectName(u"fHalvoniPrinterSettings"_s);
    setWindowTitle(u"Druckoptionen"_s);
    // Kept as a callable member and tested before use, so the preview can be replaced or left
    // empty.
    ShowPreview = [](QWidget *parent, THalvoniGrid &grid) {
        ShowHalvoniPrintPreview(parent, grid);
    };

    auto *layout = new QVBoxLayout(this);

    auto *repeat = new QGroupBox(u"Wiederholen"_s, this);
    auto *repeatGrid = new QGridLayout(repeat);
    fHeaderLines = new QSpinBox(repeat);
    fHeaderLines->setObjectName(u"edHeaderLines"_s);
    // At least one row stays outside the repeated header: 10 rows allow 0 to 9. The max keeps the
    // range valid for an empty grid.
    fHeaderLines->setRange(0, std::max(0, Grid.RowCount() - 1));
    fLeftMarginLines = new QSpinBox(repeat);
    fLeftMarginLines->setObjectName(u"edLeftMarginLines"_s);
    // Two columns fewer than the grid has: 6 columns allow 0 to 4, and a grid with one column
    // allows only 0.
    fLeftMarginLines->setRange(0, std::max(0, Grid.ColCount() - 2));
    repeatGrid->addWidget(new QLabel(u"Kopfzeilen:"_s, repeat), 0, 0);
    repeatGrid->addWidget(fHeaderLines, 0, 1);
    repeatGrid->addWidget(new QLabel(u"Spalten links:"_s, repeat), 1, 0);
    repeatGrid->addWidget(fLeftMarginLines, 1, 1);
    layout->addWidget(repeat);

    auto *margins = new QGroupBox(u"Seitenränder:"_s, this);
    auto *marginGrid = new QGridLayout(margins);
    const QString marginNames[4] = {u"edMarginLeft"_s, u"edMarginTop"_s, u"edMarginRight"_s,
                                    u"edMarginBottom"_s};
    const QString marginCaptions[4] = {u"Links:"_s, u"Oben:"_s, u"Rechts:"_s, u"Unten:"_s};
    for (int i = 0; i < 4; ++i) {
        fMargins[i] = new QSpinBox(margins);
        fMargins[i]->setObjectName(marginNames[i]);
        fMargins[i]->setRange(0, 100);
        fMargins[i]->setSuffix(u" mm"_s);
        // Two label and box pairs per row: index 3 gives row 1, with the label in column 2 and the
        // box in column 3. The index order left, top, right, bottom is also relied on by
        // SetMargins and showValues.
        marginGrid->addWidget(new QLabel(marginCaptions[i], margins), i / 2, (i % 2) * 2);
        marginGrid->addWidget(fMargins[i], i / 2, (i % 2) * 2 + 1);
    }
    layout->addWidget(margins);

    auto *form = new QGridLayout();
    fLevelIndent = new QComboBox(this);
    fLevelIndent->setObjectName(u"cbLevelIndent"_s);
    for (int v = 0; v <= 40; v += 5)
        fLevelIndent->addItem(QString::number(v));
    fZoom = new QComboBox(this);
    fZoom->setObjectName(u"cbZoom"_s);
    fZoom->setEditable(true);
    // A typed zoom is used but not added to the list, which keeps the fixed steps from 200 down to
    // 50.
    fZoom->setInsertPolicy(QComboBox::NoInsert);
    for (int v = 200; v >= 50; v -= 25)
        fZoom->addItem(QString::number(v));
    fCopies = new QLineEdit(this);
    fCopies->setObjectName(u"edCopies"_s);
    fFilename = new QCheckBox(u"Dateiname"_s, this);
    fFilename->setObjectName(u"cbFilename"_s);
    form->addWidget(new QLabel(u"Einrückung:"_s, this), 0, 0);
    form->addWidget(fLevelIndent, 0, 1);
    form->addWidget(new QLabel(u"Zoomfaktor:"_s, this), 1, 0);
    form->addWidget(fZoom, 1, 1);
    form->addWidget(new QLabel(u"%"_s, this), 1, 2);
    form->addWidget(new QLabel(u"Anzahl:"_s, this), 2, 0);
    form->addWidget(fCopies, 2, 1);
    form->addWidget(fFilename, 3, 0, 1, 2);
    layout->addLayout(form);

    auto *view = new QGroupBox(u"Darstellung"_s, this);
    auto *viewLayout = new QHBoxLayout(view);
    fTree = new QRadioButton(u"Baumansicht"_s, view);
    fTree->setObjectName(u"rbTree"_s);
    fTable = new QRadioButton(u"Tabellenansicht"_s, view);
    fTable->setObjectName(u"rbTable"_s);
    viewLayout->addWidget(fTree);
    viewLayout->addWidget(fTable);
    layout->addWidget(view);

    // kept for the report's settings; the print does not use them
    fPrintAccounts = new QCheckBox(u"Konten drucken"_s, this);
    fPrintAccounts->setObjectName(u"cbPrintAccounts"_s);
    fPrintAccounts->hide();
    fPrintNoZero = new QCheckBox(u"Keine Nullzeilen"_s, this);
    fPrintNoZero->setObjectName(u"cbPrintNoZero"_s);
    fPrintNoZero->hide();

    auto *buttons = new QHBoxLayout();
    const auto button = [&](const QString &name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        // In a QDialog, Return can press an auto-default button. Switching this off lets Return
        // confirm a field without starting a print or closing the dialog.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    QPushButton *setup = button(u"btnSetup"_s, u"Einstellungen"_s);
    QPushButton *preview = button(u"btnPreview"_s, u"Vorschau"_s);
    QPushButton *printButton = button(u"btnPrint"_s, u"Drucken"_s);
    QPushButton *close = button(u"btnClose"_s, u"Schließen"_s);
    layout->addLayout(buttons);

    // Must run before the connections below; otherwise filling the fields would write to the grid,
    // with half of the margins still at their initial values.
    showValues();

    connect(fHeaderLines, &QSpinBox::valueChanged, this,
            [this](int v) { write([&](const auto &w) { fGrid.SetHeaderLines(w, v); }); });
    connect(fLeftMarginLines, &QSpinBox::valueChanged, this,
            [this](int v) { write([&](const auto &w) { fGrid.SetLeftMarginLines(w, v); }); });
    // a margin goes to the grid as it is typed; leaving the box shows what the grid kept
    // (at least 10 mm)
    for (QSpinBox *margin : fMargins) {
        connect(margin, &QSpinBox::valueChanged, this, [this] {
            // All four margins are written together, whichever box changed.
            write([this](const auto &w) {
                fGrid.SetMargins(w, TGridRect{fMargins[0]->value(), fMargins[1]->value(),
                                              fMargins[2]->value(), fMargins[3]->value()});
            });
        });
        connect(margin, &QSpinBox::editingFinished, this, [this] {
            const int values[4] = {fGrid.MarginLeft(), fGrid.MarginTop(), fGrid.MarginRight(),
                                   fGrid.MarginBottom()};
            for (int i = 0; i < 4; ++i) {
                // Signals are blocked because each setValue would otherwise write all four boxes
                // back, including those not yet refreshed from the grid.
                const QSignalBlocker blocker(fMargins[i]);
                fMargins[i]->setValue(values[i]);
            }
        });
    }
    connect(fLevelIndent, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        write([&](const auto &w) { fGrid.SetLevelIndent(w, text.toInt()); });
    });
    // activated fires only on a user's choice from the list, so the setEditText in ApplyZoom does
    // not call it again. Typed text arrives through the event filter on the line edit instead.
    connect(fZoom, &QComboBox::activated, this, [this] { ApplyZoom(); });
    fZoom->lineEdit()->installEventFilter(this);
    connect(fFilename, &QCheckBox::toggled, this,
            [this](bool on) { write([&](const auto &w) { fGrid.SetPrintFilename(w, on); }); });
    // The tree button alone is enough: both buttons share a parent and exclude each other, so
    // choosing the table switches this one off and writes false.
    connect(fTree, &QRadioButton::toggled, this,
            [this](bool on) { write([&](const auto &w) { fGrid.SetShowOutline(w, on); }); });
    connect(fPrintAccounts, &QCheckBox::toggled, this,
            [this](bool on) { write([&](const auto &w) { fGrid.SetPrintAccounts(w, on); }); });
    connect(fPrintNoZero, &QCheckBox::toggled, this,
            [this](bool on) { write([&](const auto &w) { fGrid.SetPrintNoZero(w, on); }); });

    connect(setup, &QPushButton::clicked, this,
            [this] { RunGuarded(this, u"Einstellungen"_s, [this] { printerSetup(); }); });
    connect(preview, &QPushButton::clicked, this, [this] {
        RunGuarded(this, u"Vorschau"_s, [this] {
            if (ShowPreview)
                ShowPreview(this, fGrid);
        });
    });
    connect(printButton, &QPushButton::clicked, this,
            [this] { RunGuarded(this, u"Drucken"_s, [this] { print(); }); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

// Every option change passes through here. The change object lives for the duration of Apply and
// supplies the write token the grid's setters take. If it tests false, Apply is not called and the
// grid keeps its value.
void TfHalvoniPrinterSettings::write(const std::function<void(const THalvoniGridWrite &)> &Apply)
{
    if (const THalvoniGridChange change(fGrid, u"Druckoptionen"); change)
        Apply(change.Write());
}

void TfHalvoniPrinterSettings::showValues()
{
    fHeaderLines->setValue(fGrid.HeaderLines());
    // A grid value above the allowed maximum is shown as the maximum: 5 with a limit of 4 appears
    // as 4. In the constructor this does not alter the grid, as nothing is connected yet.
    fLeftMarginLines->setValue(std::min(fGrid.LeftMarginLines(), fLeftMarginLines->maximum()));
    const int margins[4] = {fGrid.MarginLeft(), fGrid.MarginTop(), fGrid.MarginRight(),
                            fGrid.MarginBottom()};
    for (int i = 0; i < 4; ++i)
        fMargins[i]->setValue(margins[i]);
    const int indent = fLevelIndent->findText(QString::number(fGrid.LevelIndent()));
    if (indent >= 0)
        fLevelIndent->setCurrentIndex(indent);
    else
        fLevelIndent->setEditText(QString::number(fGrid.LevelIndent()));
    // The scale is a factor and the field a percentage: 1.25 shows as 125.
    fZoom->setEditText(Format(u"%.0f"_s, {fGrid.PrintScale() * 100}));
    // The number of copies is not a grid setting and starts at 1 for each dialog.
    fCopies->setText(u"1"_s);
    fFilename->setChecked(fGrid.PrintFilename());
    (fGrid.ShowOutline() ? fTree : fTable)->setChecked(true);
    fPrintAccounts->setChecked(fGrid.PrintAccounts());
    fPrintNoZero->setChecked(fGrid.PrintNoZero());
}

// Returns false only for text that is no whole number; it then beeps and leaves both field and
// grid alone. Otherwise 125 is passed on as 1.25, and the field is refilled from the grid to show
// the value it kept.
bool TfHalvoniPrinterSettings::ApplyZoom()
{
    bool ok = false;
    const int percent = fZoom->currentText().trimmed().toInt(&ok);
    if (!ok) {
        Beep();
        return false;
    }
    write([&](const auto &w) { fGrid.SetPrintScale(w, percent / 100.0); });
    fZoom->setEditText(Format(u"%.0f"_s, {fGrid.PrintScale() * 100}));
    return true;
}

// Watches the line edit inside the zoom box, for leaving the field and for Return.
bool TfHalvoniPrinterSettings::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == fZoom->lineEdit() && event->type() == QEvent::FocusOut) {
        // a text that is no whole number keeps the focus, unless the user is closing
        QWidget *next = QApplication::focusWidget();
        // During FocusOut the application already reports the widget that receives the focus. The
        // close button is known by its object name, so renaming it there requires a change here.
        const bool closing = next && next->objectName() == u"btnClose"_s;
        // ApplyZoom stands first so that a valid zoom is stored even on the way to the close
        // button. The focus is fetched back through the event queue because the current focus
        // change is still being processed.
        if (!ApplyZoom() && !closing)
            QMetaObject::invokeMethod(
                fZoom, [this] { fZoom->setFocus(); }, Qt::QueuedConnection);
    } else if (watched == fZoom->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return takes the zoom; a whole number then walks on as Return does in every field
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return !ApplyZoom();
    }
    return QDialog::eventFilter(watched, event);
}

// The orientation is stored only if the setup was confirmed and the grid allows the change. The
// page is taken over in either case, which sets the printer to the grid's orientation again if the
// change was not stored.
void HalvoniPrinterSetup(THalvoniGrid &Grid)
{
    if (PromptPrinterSetup()) {
        if (const THalvoniGridChange change(Grid, u"Einstellungen"); change)
            Grid.SetPrinterOrientation(change.Write(), Printer().Landscape() ? 1 : 0);
    }
    TakeHalvoniPrinterPage(Grid);
}

void TfHalvoniPrinterSettings::printerSetup()
{
    HalvoniPrinterSetup(fGrid);
}

// The count must be a whole number of at least 1. Otherwise the field goes back to 1 and receives
// the focus, and nothing is printed until the user presses the button again.
void TfHalvoniPrinterSettings::print()
{
    bool ok = false;
    const int copies = fCopies->text().trimmed().toInt(&ok);
    if (!ok || copies < 1) {
        fCopies->setText(u"1"_s);
        fCopies->setFocus();
        Beep();
        return;
    }
    // Set on the shared printer before either print path starts, so it also holds for a print
    // procedure given by the caller.
    Printer().Device().setCopyCount(copies);
    if (fPrintProc)
        fPrintProc();
    else
        PrintHalvoniReport(fGrid);
}

// The page is taken over first, so that the grid's page size matches the printer when the dialog
// opens. exec blocks until the dialog is closed, which keeps Grid and the local dialog alive
// together.
void ShowHalvoniPrintOptions(QWidget *Parent, THalvoniGrid &Grid, std::function<void()> PrintProc)
{
    TakeHalvoniPrinterPage(Grid);
    TfHalvoniPrinterSettings dialog(Parent, std::move(PrintProc), Grid);
    dialog.exec();
}
