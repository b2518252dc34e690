/*
 * Shows a report in a window that serves both as designer and as print preview, with tool bars, a
 * property panel and a status line around the report view. The constructor creates the report,
 * builds the widgets and then runs FormCreate, which loads the default file. Button handlers
 * change the report, and the report answers through OnNotification and Design.OnSelect, which
 * bring buttons, panels and the page display up to date. The report itself holds the design mode,
 * while m_startInPreview marks a form opened for viewing and governs the edit bar, the save
 * question and F11. Printing takes its range dialog and its printer from two replaceable hooks.
 */
#include "reportengine/forms/uReportPreview.h"

#include "foundation/uTrace.h"
#include "foundation/utFiles.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/Guard.h"
#include "platform/Workbook.h"
#include "reportengine/QvReportBands.h"
#include "reportengine/forms/QvReportView.h"
#include "reportengine/ucInvoiceUtils.h"
#include "ui/KeyboardNavigation.h"
#include "ui/PrintPreview.h"
#include "ui/Printer.h"
#include "ui/uOOCalc.h"

#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>
#include <QtGui/QActionGroup>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <map>

using namespace Qt::Literals::StringLiterals;

namespace {

// Stands for "no dataset known". FormCreate sets it when the list is empty, and tbInsertBandClick
// compares against it before it makes a detail band.
const QString kNoBaseDataSet = u"???"_s;

// The custom colours as the colour dialog keeps them: lines "ColorA=RRGGBB" (hex of the
// stored BGR value) for the sixteen slots A to P.
QString PreviewColorKey(int slot)
{
    // Slot 0 gives "ColorA", slot 15 gives "ColorP". The range is not checked here; the callers
    // loop over 0 to 15.
    return u"Color"_s + QChar(u'A' + slot);
}

// The slots the text names, by index; other lines are kept as they are.
std::map<int, TColor> PreviewParseCustomColors(const QStringList &lines)
{
    // A slot without a readable line is simply absent from the map, and PickColor then shows it as
    // white.
    std::map<int, TColor> colors;
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        for (int slot = 0; slot < 16; ++slot)
            if (key.compare(PreviewColorKey(slot), Qt::CaseInsensitive) == 0) {
                bool ok = false;
                const uint value = line.mid(eq + 1).trimmed().toUInt(&ok, 16);
                // The first readable line of a slot wins: after "ColorA=0000FF" a second
                // "ColorA=00FF00" is ignored. A line with bad hex leaves the slot open for a later
                // one. The mask keeps the lower 24 bits, so 1FF0000 becomes FF0000.
                if (ok && colors.find(slot) == colors.end())
                    colors[slot] = TColor(value & 0xFFFFFF);
            }
    }
    return colors;
}

// Accepts CRLF and plain LF, keeps blank lines in the middle and drops those at the end. PickColor
// ends each line it writes with CRLF, so without the trimming every round trip would add an empty
// entry. Empty text gives an empty list.
QStringList PreviewSplitLines(const QString &text)
{
    QString t = text;
    t.replace(u"\r\n"_s, u"\n"_s);
    QStringList lines = t.split(u'\n');
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Draws a short text as a 20 by 20 icon on a transparent ground. Three or more UTF-16 units, as in
// "PDF" or "1:1", get 9 pixel type so that they fit; shorter texts get 13.
QIcon PreviewGlyph(const QString &text, bool bold = false)
{
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QFont f(u"DejaVu Sans"_s);
    f.setPixelSize(text.size() > 2 ? 9 : 13);
    f.setBold(bold);
    p.setFont(f);
    p.setPen(QColor(0x20, 0x30, 0x60));
    p.drawText(pm.rect(), Qt::AlignCenter, text);
    return QIcon(pm);
}

enum class TPreviewPicture { Print, Preview, Snap, ToBack, ToFront };

// The pictures the font has no glyph for, drawn.
QIcon PreviewDrawn(TPreviewPicture kind)
{
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x20, 0x30, 0x60);
    p.setPen(QPen(ink, 1.2));
    switch (kind) {
    case TPreviewPicture::Print:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6, 2.5, 8, 5));     // paper going in
        p.setBrush(QColor(0xB8, 0xC4, 0xD8)); // the printer
        p.drawRoundedRect(QRectF(2.5, 7.5, 15, 7), 1.5, 1.5);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6, 12.5, 8, 5)); // the page coming out
        break;
    case TPreviewPicture::Preview:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5, 2.5, 10, 14));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(8.5, 8.5, 6, 6));
        p.setPen(QPen(ink, 2));
        p.drawLine(QPointF(14, 14), QPointF(17.5, 17.5));
        break;
    case TPreviewPicture::Snap:
        p.setBrush(ink);
        // Dots at 4, 10 and 16 in both directions make nine grid points. The square drawn next
        // runs from 4 to 10, so its corners sit exactly on four of them.
        for (int x = 4; x <= 16; x += 6)
            for (int y = 4; y <= 16; y += 6)
                p.drawEllipse(QPointF(x, y), 0.9, 0.9);
        p.setBrush(QColor(0xE0, 0x80, 0x20));
        p.drawRect(QRectF(4, 4, 6, 6));
        break;
    case TPreviewPicture::ToBack:
    case TPreviewPicture::ToFront: {
        // The two frames overlap, and the one drawn last covers the other. The coloured frame is
        // the lower left one in both pictures: drawn last for ToFront, drawn first and partly
        // covered for ToBack.
        const bool front = kind == TPreviewPicture::ToFront;
        const QRectF back(7.5, 2.5, 10, 9);
        const QRectF fore(2.5, 8.5, 10, 9);
        const QColor hot(0xE0, 0x80, 0x20);
        p.setBrush(front ? Qt::white : hot);
        p.drawRect(front ? back : fore);
        p.setBrush(front ? hot : Qt::white);
        p.drawRect(front ? fore : back);
        if (!front) { // the lower one shows through the upper one
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(ink, 1, Qt::DotLine));
            p.drawRect(fore);
        }
        break;
    }
    }
    return QIcon(pm);
}

} // namespace

// Returns a reference to one string that is created with its default on the first call. Assigning
// through the reference changes what later callers get, so a program with another section must set
// it before the first reader asks.
QString &ReportProgramSection()
{
    static QString section = u"MORVEK software AG\\Plexaro"_s;
    return section;
}

// Works like ReportProgramSection but holds a string of its own, so changing one leaves the other
// alone.
QString &ReportClientsSection()
{
    static QString section = u"MORVEK software AG\\Mandanten"_s;
    return section;
}

// Hook for the program's own print range dialog. It is empty until something is assigned, and
// tbPrintClick then uses PreviewQtPrintDialog. The range comes in with its limits and full span
// filled in; returning false cancels the print.
std::function<bool(QWidget *parent, TReportPrintRange &range)> &ReportPrintDialog()
{
    static std::function<bool(QWidget *, TReportPrintRange &)> dialog;
    return dialog;
}

// Hook that supplies the printer for a report. tbPrintClick calls it anew for each print and falls
// back to PreviewProgramPrinter while it is empty.
std::function<TReportPrinter()> &ReportPrinterTarget()
{
    static std::function<TReportPrinter()> target;
    return target;
}

namespace {

// Runs the Qt dialog on the program's own printer device, not on a copy, so settings confirmed
// there apply to that device. When the dialog is cancelled, range stays as it was.
bool PreviewQtPrintDialog(QWidget *parent, TReportPrintRange &range)
{
    QPrinter &printer = Printer().Device();
    QPrintDialog dlg(&printer, parent);
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dlg.setOption(QAbstractPrintDialog::PrintSelection, true);
    dlg.setMinMax(range.MinPage, range.MaxPage);
    dlg.setFromTo(range.FromPage, range.ToPage);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    switch (dlg.printRange()) {
    // Selection and current page are treated alike: tbPrintClick turns prSelection into the page
    // being shown.
    case QAbstractPrintDialog::Selection:
    case QAbstractPrintDialog::CurrentPage:
        range.Kind = TReportPrintRange::prSelection;
        break;
    case QAbstractPrintDialog::PageRange:
        range.Kind = TReportPrintRange::prPageNums;
        range.FromPage = dlg.fromPage();
        range.ToPage = dlg.toPage();
        break;
    // The page numbers need no change here, because for prAllPages the caller prints from MinPage
    // to MaxPage.
    default:
        range.Kind = TReportPrintRange::prAllPages;
        break;
    }
    return true;
}

// Prepares the program's printer and wraps it for the report. If no output is chosen it throws
// EAbort, which ends tbPrintClick before Print is reached.
TReportPrinter PreviewProgramPrinter(const QString &documentTitle)
{
    // the way of every print: the printer, or a PDF file where none is set up, named after
    // the document (a document the caller began has its own title and output)
    if (!Printer().Printing()) {
        // The title has to be set before ChooseOutput, since a PDF file takes its name from it.
        if (!documentTitle.isEmpty())
            Printer().SetTitle(documentTitle);
        if (!Printer().ChooseOutput())
            throw EAbort(u"Drucken abgebrochen"_s);
    }
    TReportPrinter target;
    // The target only points to the program's printer and does not own it.
    target.Device = &Printer().Device();
    // The title is captured by value because the function object is called after this function has
    // returned. A title given here wins over the one the report passes in; that one is used only
    // when ours is empty.
    target.SetTitle = [documentTitle](const QString &title) {
        Printer().Device().setDocName(documentTitle.isEmpty() ? title : documentTitle);
    };
    // A canvas is handed over only if a document is already running; otherwise the pointer is
    // null.
    target.Canvas = Printer().Printing() ? Printer().Canvas() : nullptr;
    return target;
}

} // namespace

// Holds the form's widgets. The pointers do not own them: Qt parents do, though the destructor
// deletes the view early.
struct TfReportPreview::Private
{
    TPreviewScrollBox *ScrollBox1 = nullptr;
    TQvReportView *view = nullptr;
    QWidget *pnlPropertyEditor = nullptr;
    QWidget *pnlProperties = nullptr;
    QToolBar *tbarMain = nullptr;
    QToolBar *tbarEdit = nullptr;
    // Kept as actions because a widget placed in a QToolBar has to be shown and hidden through its
    // action, not directly.
    QAction *previewDivider = nullptr;
    QAction *previewAction = nullptr;
    // The status line labels. Index 1 shows "Entwurf" in design mode and the page number in print
    // view.
    QLabel *panels[3] = {};
    QTimer *TimerPropEditor = nullptr;
    QMenu *pmInsertBand = nullptr;
    TKeybNav *KeybNav1 = nullptr;
    std::map<QString, QToolButton *> buttons;
    bool closing = false;

    // Looks a button up by the name it got in BuildForm and returns null for an unknown one. Many
    // callers use the result without a test, so a renamed button must be renamed at its callers
    // too.
    QToolButton *button(const QString &name) const
    {
        const auto it = buttons.find(name);
        return it == buttons.end() ? nullptr : it->second;
    }
};

// Lets the deferring constructor build the whole form and adds the FormCreate step. A form made
// with TDeferFormCreate has loaded no file until its creator calls FormCreate.
TfReportPreview::TfReportPreview(QWidget *owner, const QString &pDefaultFilename, bool pDesignMode)
    : TfReportPreview(owner, pDefaultFilename, pDesignMode, TDeferFormCreate{})
{
    FormCreate();
}

TfReportPreview::TfReportPreview(QWidget *owner, const QString &pDefaultFilename, bool pDesignMode,
                                 TDeferFormCreate)
    : QDialog(owner), d(std::make_unique<Private>())
{
    DefaultFilename = pDefaultFilename;
    m_startInPreview = !pDesignMode;
    RegisterReportClasses(); // the report file names its item classes
    // Has to exist before BuildForm, which sets its defaults, attaches its callbacks and passes it
    // to the view.
    QvReport1 = new TQvReport(this);
    BuildForm();
    // The button and its tool bar action are both hidden. The action carries the same object name,
    // which is how the loop finds it.
    if (QToolButton *b = d->button(u"tbAddBarCode"_s))
        b->setVisible(false);
    for (QAction *a : d->tbarEdit->actions())
        if (a->objectName() == u"tbAddBarCode"_s)
            a->setVisible(false);
}

TfReportPreview::~TfReportPreview()
{
    // the view goes before the report it shows
    if (QvReport1) {
        // Both callbacks capture this and reach into d. The report is a child of the form and so
        // is destroyed in the base destructor, when d is already gone; it must not be able to call
        // back by then.
        QvReport1->OnNotification = nullptr;
        QvReport1->Design.OnSelect = nullptr;
    }
    // Cleared after the delete because QvReport1Notification and resizeEvent test this pointer
    // before they use the view.
    delete d->view;
    d->view = nullptr;
}

TQvReportView *TfReportPreview::ReportView() const
{
    return d->view;
}

// Sets the report's defaults, then builds the widgets, and attaches the report's callbacks at the
// very end. That order matters: QvReport1Notification looks up buttons and panels without testing
// for null, so it must not run before they exist.
void TfReportPreview::BuildForm()
{
    setObjectName(u"fReportPreview"_s);
    setWindowTitle(u"Ferlanix"_s);
    resize(887, 690);
    setSizeGripEnabled(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    TQvReport &r = *QvReport1;
    r.SetOriginals(1);
    r.SetCopies(0);
    r.SetWidthMM(210);
    r.SetHeightMM(297);
    r.SetTopMargin(10);
    r.SetLeftMargin(10);
    r.SetRightMargin(10);
    r.SetBottomMargin(10);
    r.SetPrinterType(ptStandard);
    r.SetPrintOriginal(true);
    r.SetPrinterFontSizeDeviation(2);
    r.SetGridProp(1);
    r.SetGridVisible(true);
    r.SetGridSnap(true);
    r.Design.ShowNamesAndFrames = true;
    r.SetZoom(1);
    r.SetDesignMode(true);
    r.SetInsElementMode(iemNone);
    r.CurrentPage = -1;
    r.Font.Name = u"Arial"_s;
    r.DrillDownEnabled = false;
    // The report gets the address of the form's list, not a copy, so datasets added to m_dataSets
    // later are visible to it as well.
    r.DataSets = &m_dataSets;
    // Comes after the setters so that the defaults do not count as a change when FormCloseQuery
    // asks.
    r.SetModified(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // the edit bar below the main bar: side by side they would not fit the window
    auto *bars = new QVBoxLayout;
    bars->setSpacing(0);
    d->tbarMain = new QToolBar(this);
    d->tbarMain->setObjectName(u"tbarMain"_s);
    d->tbarEdit = new QToolBar(this);
    d->tbarEdit->setObjectName(u"tbarEdit"_s);
    for (QToolBar *bar : {d->tbarMain, d->tbarEdit}) {
        bar->setIconSize(QSize(20, 20));
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        bars->addWidget(bar);
    }
    layout->addLayout(bars);

    QStyle *st = style();
    // Makes one button, puts it on the bar and files it under its name in d->buttons. The action
    // gets the same name, so code that walks bar->actions() can find it. The handler runs inside
    // RunGuarded with the hint as its label; an empty handler connects nothing.
    const auto add = [this](QToolBar *bar, const QString &name, const QString &hint,
                            const QIcon &icon, std::function<void()> handler,
                            bool checkable = false) {
        auto *b = new QToolButton(bar);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setIcon(icon);
        b->setAutoRaise(true);
        b->setCheckable(checkable);
        QAction *a = bar->addWidget(b);
        a->setObjectName(name);
        if (handler)
            connect(b, &QToolButton::clicked, this,
                    [this, hint, handler] { RunGuarded(this, hint, handler); });
        d->buttons[name] = b;
        return b;
    };

    // main tool bar
    QToolBar *m = d->tbarMain;
    add(m, u"tbNew"_s, u"Neuer Bericht"_s, st->standardIcon(QStyle::SP_FileIcon),
        [this] { tbNewClick(); });
    add(m, u"tbOpen"_s, u"Bericht öffnen"_s, st->standardIcon(QStyle::SP_DialogOpenButton),
        [this] { tbOpenClick(); });
    add(m, u"tbSave"_s, u"Bericht speichern"_s, st->standardIcon(QStyle::SP_DialogSaveButton),
        [this] { tbSaveClick(); });
    m->addSeparator();
    // Starts disabled, like the paging buttons further down, because the report begins in design
    // mode. QvReport1Notification enables them on the change to print view.
    add(m, u"tbOLEtoExcel"_s, u"Datentransfer nach Excel"_s, PreviewGlyph(u"XLS"_s, true), [this] {
        tbOLEtoExcelClick();
    })->setEnabled(false);
    add(m, u"tbPrintSetup"_s, u"Druckereinstellungen"_s, PreviewGlyph(u"⚙"_s),
        [this] { tbPrintSetupClick(); });
    add(m, u"tbPrint"_s, u"Bericht drucken"_s, PreviewDrawn(TPreviewPicture::Print),
        [this] { tbPrintClick(true); });
    QToolButton *pdf = add(m, u"tbPDF"_s, QString(), PreviewGlyph(u"PDF"_s), {});
    pdf->setEnabled(false);
    for (QAction *a : m->actions())
        if (a->objectName() == u"tbPDF"_s)
            a->setVisible(false);
    d->previewDivider = m->addSeparator();
    add(
        m, u"tbPreview"_s, u"Druckansicht / Designansicht umschalten [F11]"_s,
        PreviewDrawn(TPreviewPicture::Preview), [this] { tbPreviewClick(true); }, true);
    // The helper returns the button, so its action must be searched by name. FormCreate uses this
    // pointer to take the button off the bar.
    for (QAction *a : m->actions())
        if (a->objectName() == u"tbPreview"_s)
            d->previewAction = a;
    m->addSeparator();
    add(m, u"tbZoomIn"_s, u"Ansicht vergrößern"_s, PreviewGlyph(u"+"_s, true),
        [this] { tbZoomInClick(); });
    add(m, u"tbZoom100"_s, u"Seite in Standardgröße anzeigen"_s, PreviewGlyph(u"1:1"_s, true),
        [this] { tbZoom100Click(); });
    add(m, u"tbZoomOut"_s, u"Ansicht verkleinern"_s, PreviewGlyph(u"−"_s, true),
        [this] { tbZoomOutClick(); });
    m->addSeparator();
    add(m, u"tbFirstPage"_s, u"Erste Seite anzeigen"_s,
        st->standardIcon(QStyle::SP_MediaSkipBackward), [this] { tbFirstPageClick(); })
        ->setEnabled(false);
    add(m, u"tbPreviousPage"_s, u"Zur vorhergehenden Seite wechseln"_s,
        st->standardIcon(QStyle::SP_MediaSeekBackward), [this] { tbPreviousPageClick(); })
        ->setEnabled(false);
    add(m, u"tbNextPage"_s, u"Zur folgenden Seite wechseln"_s,
        st->standardIcon(QStyle::SP_MediaSeekForward), [this] { tbNextPageClick(); })
        ->setEnabled(false);
    add(m, u"tbLastPage"_s, u"Letzte Seite anzeigen"_s,
        st->standardIcon(QStyle::SP_MediaSkipForward), [this] { tbLastPageClick(); })
        ->setEnabled(false);

    // edit tool bar
    QToolBar *e = d->tbarEdit;
    add(
        e, u"tbGrid"_s, u"Raster anzeigen"_s, PreviewGlyph(u"#"_s, true),
        [this] {
            // Qt toggles a checkable button before it emits clicked, so isChecked already gives
            // the new state here.
            QvReport1->SetGridVisible(d->button(u"tbGrid"_s)->isChecked());
            QvReport1->Invalidate();
        },
        true);
    // Checked from the start to match SetGridSnap(true) above. setChecked does not emit clicked,
    // so the handler does not run while the form is being built.
    add(
        e, u"tbGridSnap"_s, u"Am Raster ausrichten"_s, PreviewDrawn(TPreviewPicture::Snap),
        [this] {
            QvReport1->SetGridSnap(d->button(u"tbGridSnap"_s)->isChecked());
            QvReport1->Invalidate();
        },
        true)
        ->setChecked(true);
    add(
        e, u"tbShowFrames"_s, u"Ziehrahmen und Schriften im Designer anzeigen"_s,
        PreviewGlyph(u"▭"_s),
        [this] {
            QvReport1->Design.ShowNamesAndFrames = d->button(u"tbShowFrames"_s)->isChecked();
            QvReport1->Invalidate();
        },
        true)
        ->setChecked(true);
    add(e, u"tbUndo"_s, u"Letzte Änderungen rückgängig machen"_s, PreviewGlyph(u"↶"_s, true),
        [this] { tbUndoClick(); })
        ->setEnabled(false);
    e->addSeparator();
    QToolButton *insertBand = add(e, u"tbInsertBand"_s, u"Band einfügen"_s, PreviewGlyph(u"☰"_s),
                                  [this] { tbInsertBandClick(); });
    d->pmInsertBand = new QMenu(this);
    d->pmInsertBand->setObjectName(u"pmInsertBand"_s);
    // An action group is exclusive by default, so ticking one band type removes the tick from the
    // previous one.
    auto *bandGroup = new QActionGroup(d->pmInsertBand);
    // The tag is the value tbInsertBandClick switches on: 1 page header, 2 page footer, 3 detail,
    // 6 group header, 7 group footer. The entries with 4 and 5 are disabled, and the switch
    // creates no band for them.
    const struct
    {
        const char16_t *name;
        int tag;
        const char16_t *caption;
        bool enabled;
    } bandItems[] = {
        {u"Kopfband1", 1, u"Seitenkopf", true},     {u"Berichtskopf1", 4, u"Berichtskopf", false},
        {u"Gruppenkopf1", 6, u"Gruppenkopf", true}, {u"Detailband1", 3, u"Detailband", true},
        {u"Gruppenfu1", 7, u"Gruppenfuß", true},    {u"Berichtsfu1", 5, u"Berichtsfuß", false},
        {u"Seitenfu1", 2, u"Seitenfuß", true},
    };
    for (const auto &item : bandItems) {
        QAction *a = d->pmInsertBand->addAction(QString::fromUtf16(item.caption));
        a->setObjectName(QString::fromUtf16(item.name));
        a->setCheckable(true);
        a->setEnabled(item.enabled);
        a->setProperty("tag", item.tag);
        bandGroup->addAction(a);
        // Copied because the connected lambda outlives this local table; capturing item by
        // reference would leave it dangling.
        const int tag = item.tag;
        connect(a, &QAction::triggered, this, [this, tag] {
            RunGuarded(this, u"Band einfügen"_s, [this, tag] { InsertBandMenuClick(tag); });
        });
    }
    insertBand->setMenu(d->pmInsertBand);
    // A click on the button itself inserts the type chosen last, while the arrow beside it opens
    // the menu.
    insertBand->setPopupMode(QToolButton::MenuButtonPopup);
    add(e, u"tbDelete"_s, u"Löschen des markieren Bandes / Feldes [Entf]"_s,
        st->standardIcon(QStyle::SP_TrashIcon), [this] { tbDeleteClick(); });
    e->addSeparator();
    // The tag is the insert mode passed to SetInsElementMode when the tool is clicked.
    const struct
    {
        const char16_t *name;
        const char16_t *hint;
        const char16_t *glyph;
        int tag;
    } tools[] = {
        {u"tbInsElementNone", u"Element wählen", u"➚", iemNone},
        {u"tbAddText", u"Textfeld einfügen", u"Abc", iemLabel},
        {u"tbAddData", u"Datenfeld einfügen", u"[F]", iemField},
        {u"tbAddSys", u"Seitennummer, Datum etc. einfügen", u"S.1", iemSystemData},
        {u"tbAddSum", u"Summenfeld hinzufügen", u"Σ", iemSum},
        {u"tbAddGraphic", u"Grafik hinzufügen", u"▨", iemGraphic},
        {u"tbPictureDB", u"Datenfeld mit Grafik einfügen", u"[▨]", iemGraphicField},
        {u"tbAddBarCode", u"Datenfeld als Barcode einfügen", u"|||", iemBarCode},
    };
    QList<QToolButton *> toolButtons;
    for (const auto &t : tools) {
        const int tag = t.tag;
        QToolButton *b = add(
            e, QString::fromUtf16(t.name), QString::fromUtf16(t.hint),
            PreviewGlyph(QString::fromUtf16(t.glyph), true),
            [this, tag] { QvReport1->SetInsElementMode(tag); }, true);
        // Exclusive among the auto-exclusive buttons of this bar. The grid, snap and frame buttons
        // do not have the property, so they toggle independently of the chosen tool.
        b->setAutoExclusive(true);
        b->setProperty("tag", tag);
        toolButtons << b;
    }
    // Matches the iemNone mode set on the report above.
    toolButtons.first()->setChecked(true);
    e->addSeparator();
    add(e, u"ToolButton17"_s, u"Linienfarbe einstellen"_s, PreviewGlyph(u"✎"_s),
        [this] { LineColorClick(); });
    add(e, u"tbSetFillColor"_s, u"Hintergrundfarbe einstellen"_s, PreviewGlyph(u"▆"_s),
        [this] { FillColorClick(); });
    add(e, u"tfSetFont"_s, u"Schriftart einstellen"_s, PreviewGlyph(u"A"_s, true),
        [this] { FontClick(); });
    add(e, u"tb1StepToBack"_s, u"Element weiter nach hinten stellen"_s,
        PreviewDrawn(TPreviewPicture::ToBack), [this] { ZOrderClick(-1); });
    add(e, u"tb1StepToFront"_s, u"Element weiter in den Vordergrund bringen"_s,
        PreviewDrawn(TPreviewPicture::ToFront), [this] { ZOrderClick(1); });

    // the property panel beside the report
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(u"Splitter1"_s);
    splitter->setChildrenCollapsible(false);
    d->pnlPropertyEditor = new QWidget(splitter);
    d->pnlPropertyEditor->setObjectName(u"pnlPropertyEditor"_s);
    d->pnlPropertyEditor->setMinimumWidth(120);
    auto *pe = new QVBoxLayout(d->pnlPropertyEditor);
    pe->setContentsMargins(0, 0, 0, 7);
    pe->setSpacing(2);
    auto *title = new QLabel(u"Eigenschaften"_s, d->pnlPropertyEditor);
    title->setObjectName(u"pnlPropertyTitle"_s);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setFrameShape(QFrame::Panel);
    title->setFrameShadow(QFrame::Raised);
    title->setAlignment(Qt::AlignCenter);
    title->setMinimumHeight(22);
    pe->addWidget(title);
    d->pnlProperties = new QWidget(d->pnlPropertyEditor);
    d->pnlProperties->setObjectName(u"pnlProperties"_s);
    pe->addWidget(d->pnlProperties, 1);

    // the program's preview box; one notch of the wheel scrolls two increments
    d->ScrollBox1 = new TPreviewScrollBox(splitter);
    d->ScrollBox1->setObjectName(u"ScrollBox1"_s);
    d->ScrollBox1->SetWheelSteps(2);
    d->view = new TQvReportView(QvReport1, d->ScrollBox1);
    d->ScrollBox1->setWidget(d->view);
    d->view->SetPropertyPanel(d->pnlProperties);
    // Lets the form see the view's key presses first; eventFilter uses this to hold back F11.
    d->view->installEventFilter(this);
    // The order of these calls puts the panel on the left and the report on the right. With
    // stretch factors 0 and 1 the report takes the extra width when the window grows.
    splitter->addWidget(d->pnlPropertyEditor);
    splitter->addWidget(d->ScrollBox1);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    // The two widths add up to the 887 pixels the window starts with: 249 for the panel and 638
    // for the report.
    splitter->setSizes({249, 887 - 249});
    layout->addWidget(splitter, 1);

    auto *status = new QStatusBar(this);
    status->setObjectName(u"StatusBar1"_s);
    status->setSizeGripEnabled(false);
    const struct
    {
        const char16_t *text;
        int width;
        Qt::Alignment align;
    } panels[] = {
        {u"Seite", 30, Qt::AlignLeft}, {u"", 50, Qt::AlignRight}, {u"", 50, Qt::AlignLeft}};
    for (int i = 0; i < 3; ++i) {
        auto *label = new QLabel(QString::fromUtf16(panels[i].text), status);
        label->setObjectName(u"StatusPanel"_s + QString::number(i));
        label->setMinimumWidth(panels[i].width);
        label->setAlignment(panels[i].align | Qt::AlignVCenter);
        status->addWidget(label);
        d->panels[i] = label;
    }
    layout->addWidget(status);

    d->TimerPropEditor = new QTimer(this);
    d->TimerPropEditor->setObjectName(u"TimerPropEditor"_s);
    // Calling start on a running QTimer restarts it, so a burst of notifications leads to one
    // rebuild of the editors 100 ms after the last. The timer repeats by nature, so
    // TimerPropEditorTimer has to stop it.
    d->TimerPropEditor->setInterval(100);
    connect(d->TimerPropEditor, &QTimer::timeout, this, [this] {
        RunGuarded(this, u"TfReportPreview.TimerPropEditorTimer"_s,
                   [this] { TimerPropEditorTimer(); });
    });

    d->KeybNav1 = new TKeybNav(this);
    d->KeybNav1->SetActive(true);
    d->KeybNav1->SetCaptureESC(true);
    d->KeybNav1->SetCloseOnOutsideMouseclick(false);
    d->KeybNav1->SetCloseOnTaskSwitch(false);

    // From here on, changes to the report reach the form.
    QvReport1->OnNotification = [this](TQvReport *, TQvReportEvent event, int value) {
        QvReport1Notification(event, value);
    };
    QvReport1->Design.OnSelect = [this](TQvReportListItem *item, bool selected) {
        QvReport1Select(item, selected);
    };
    // SetGridVisible(true) ran before the callback was attached, so the button is brought into
    // line by hand.
    d->button(u"tbGrid"_s)->setChecked(QvReport1->GridVisible());
}

// Brings the finished form into its start state: view mode, base dataset, file names, loaded
// report. It relies on BuildForm having run.
void TfReportPreview::FormCreate()
{
    if (m_startInPreview) {
        d->pnlPropertyEditor->setVisible(false);
        d->tbarEdit->setVisible(false);
        // Emits toggled but not clicked, so tbPreviewClick is not run by this.
        d->button(u"tbPreview"_s)->setChecked(true);
        if (d->previewAction)
            d->previewAction->setVisible(false);
        if (d->previewDivider)
            d->previewDivider->setVisible(false);
        QvReport1->SetCurrentPage(1);
        QvReport1->Invalidate();
    }
    // Looks at the datasets that are in the list at this moment; the first name becomes the
    // default for new detail bands. With an empty list the marker stays, and inserting a detail
    // band shows a message instead.
    BaseDataSetName = kNoBaseDataSet;
    if (m_dataSets.Count() > 0)
        BaseDataSetName = m_dataSets.Names().first();
    m_openFileName = QString();
    if (!DefaultFilename.isEmpty()) {
        // Both names are set before the load, so they keep the requested file even if loading
        // fails.
        m_saveFileName = DefaultFilename;
        m_openFileName = DefaultFilename;
        // a damaged file is refused with its message; the form opens all the same
        RunGuarded(this, u"TfReportPreview.FormCreate"_s,
                   [this] { QvReport1->LoadFromFile(DefaultFilename); });
        // a name without folder was read from the program's folder: it is saved there too
        if (!QvReport1->ReportFilename.isEmpty()) {
            m_saveFileName = QvReport1->ReportFilename;
            m_openFileName = QvReport1->ReportFilename;
        }
        // Set after the load, so the mode the form was opened for holds whatever the file brought
        // with it.
        QvReport1->SetDesignMode(!m_startInPreview);
    }
    // Called directly so that buttons, panel and edit bar match the mode even if the report had no
    // change to announce.
    QvReport1Notification(qvreDesignModeChanged, QvReport1->DesignMode());
    ShowPage();
}

void TfReportPreview::ShowPage()
{
    d->panels[1]->setText(QvReport1->DesignMode() ? u"Entwurf"_s
                                                  : QString::number(QvReport1->CurrentPage));
}

// ---- print view and paging -----------------------------------------------------------------

void TfReportPreview::tbPreviewClick(bool withSender)
{
    // With withSender true the call comes from the button, which has already toggled itself, and
    // its state decides. With false it comes from code and always leads to print view.
    QToolButton *preview = d->button(u"tbPreview"_s);
    if (!withSender) {
        // Keeps the button's signals quiet while its state is corrected from code.
        const QSignalBlocker block(preview);
        preview->setChecked(true);
    }
    // A checked button means print view, so design mode is its opposite. Without a sender the
    // bracket is true in any case, and design mode goes off.
    QvReport1->SetDesignMode(!(preview->isChecked() || !withSender));
    QvReport1->SetCurrentPage(1);
    if (withSender)
        QvReport1->Invalidate();
    if (QvReport1->DesignMode()) {
        d->panels[1]->setText(u"Entwurf"_s);
        d->ScrollBox1->verticalScrollBar()->setValue(0);
        // Once the form is a designer, FormCloseQuery asks about changes again and eventFilter
        // lets F11 through.
        m_startInPreview = false;
    } else {
        d->panels[1]->setText(u"1"_s);
    }
}

void TfReportPreview::tbFirstPageClick()
{
    QvReport1->SetCurrentPage(1);
    ShowPage();
}

void TfReportPreview::tbPreviousPageClick()
{
    QvReport1->SetCurrentPage(QvReport1->CurrentPage - 1);
    ShowPage();
}

void TfReportPreview::tbNextPageClick()
{
    // Stops at the end: with five pages, a click on page 5 stays on 5.
    QvReport1->SetCurrentPage(std::min(QvReport1->CurrentPage + 1, QvReport1->GetPageCount()));
    ShowPage();
}

void TfReportPreview::tbLastPageClick()
{
    QvReport1->SetCurrentPage(QvReport1->GetPageCount());
    ShowPage();
}

void TfReportPreview::tbZoomInClick()
{
    QvReport1->SetZoom(QvReport1->Zoom() - 0.1);
}

void TfReportPreview::tbZoom100Click()
{
    QvReport1->SetZoom(1);
}

void TfReportPreview::tbZoomOutClick()
{
    QvReport1->SetZoom(QvReport1->Zoom() + 0.1);
}

// ---- printing
// ------------------------------------------------------------------------------------

void TfReportPreview::tbPrintClick(bool withSender)
{
    // Asks for a page range only when the form is visible and the call comes from the button. A
    // hidden form, or a call without a sender, prints the full range without asking.
    const bool hidden = !isVisible();
    const bool wasDesigning = QvReport1->DesignMode();
    // A hidden form prints from print view, so its range counts the pages printed.
    if (hidden)
        QvReport1->SetDesignMode(false);
    // Puts design mode back on every way out, including the exception PreviewProgramPrinter throws
    // when no output is chosen.
    const auto restore = qScopeGuard([&] {
        if (hidden && wasDesigning)
            QvReport1->SetDesignMode(true);
    });
    TReportPrintRange range;
    range.MinPage = 1;
    // In design mode the range offered is the single page 1. In print view it runs to the page
    // count, raised to 1 if the report has no pages, so that the limits never cross.
    range.MaxPage = QvReport1->DesignMode() ? 1 : std::max(QvReport1->GetPageCount(), 1);
    range.FromPage = range.MinPage;
    range.ToPage = range.MaxPage;
    int from = range.MinPage;
    int to = range.MaxPage;
    if (!hidden && withSender) {
        auto &dialog = ReportPrintDialog();
        // An installed hook takes the place of the Qt dialog; either one returning false ends the
        // print here.
        if (!(dialog ? dialog(this, range) : PreviewQtPrintDialog(this, range)))
            return;
        switch (range.Kind) {
        case TReportPrintRange::prAllPages:
            from = range.MinPage;
            to = range.MaxPage;
            break;
        case TReportPrintRange::prSelection:
            // CurrentPage may still be the -1 set in BuildForm, so it is raised to page 1.
            from = to = std::max(QvReport1->CurrentPage, 1);
            break;
        case TReportPrintRange::prPageNums:
            from = range.FromPage;
            to = range.ToPage;
            break;
        }
    }
    auto &target = ReportPrinterTarget();
    QvReport1->Printer = target ? target() : PreviewProgramPrinter(DocumentTitle());
    QvReport1->Print(from, to, true, false);
}

// Takes the first title that is not empty: the one set through SetDocumentTitle, then the report's
// own, then the window title. A report title made of blanks counts as empty because it is trimmed
// first.
QString TfReportPreview::DocumentTitle() const
{
    if (!m_documentTitle.isEmpty())
        return m_documentTitle;
    const QString title = QvReport1->Title().trimmed();
    return title.isEmpty() ? windowTitle() : title;
}

// An empty title brings back the fallbacks in DocumentTitle.
void TfReportPreview::SetDocumentTitle(const QString &title)
{
    m_documentTitle = title;
}

void TfReportPreview::tbPrintSetupClick()
{
    PromptPrinterSetup();
}

void TfReportPreview::tbOLEtoExcelClick()
{
    THojaCalc calc(thcExcel, false);
    // Without a document there is nothing to fill, and the click ends without effect.
    if (!calc.Document())
        return;
    QvReport1->OLEtoExcel(*calc.Document());
    // The spreadsheet is shown after it has been filled. If the transfer throws, this line is not
    // reached.
    calc.SetVisible(true);
}

// ---- files
// ---------------------------------------------------------------------------------------

bool TfReportPreview::SaveTo(const QString &fileName)
{
    // An empty name opens the save dialog. False means that dialog was cancelled; a failed write
    // shows up as an exception, not as false.
    QString name = fileName;
    if (name.isEmpty()) {
        TFileDialogRequest request;
        request.title = u"Bericht speichern"_s;
        request.filter = u"Reportdatei|*.mrd"_s;
        request.defaultExt = u"mrd"_s;
        request.initialDir = GetProgramFolder();
        name = PromptSaveFileName(request);
        if (name.isEmpty())
            return false;
    }
    QvReport1->SaveToFile(name);
    // Taken over after SaveToFile has returned, so an exception from it leaves both names as
    // SaveTo found them.
    m_saveFileName = name;
    m_openFileName = name;
    return true;
}

// Tells whether the current report may be given up: true when there is nothing to save, after a
// successful save, or when the user declines. tbNewClick, tbOpenClick and done ask it before they
// go on. A form opened for viewing is never asked.
bool TfReportPreview::FormCloseQuery()
{
    if (!QvReport1->Modified() || m_startInPreview)
        return true;
    switch (MessageDlg(u"Der Report wurde verändert. Wollen Sie die Änderungen jetzt in ["_s +
                           m_saveFileName + u"] speichern?"_s,
                       mtConfirmation, mbYesNoCancel)) {
    case mrYes: {
        // A report never saved gets its name from the save dialog; cancelling it keeps
        // the form open.
        bool saved = false;
        // If the save throws, saved stays false, and the changes are kept on screen just as after
        // a cancelled dialog.
        RunGuarded(this, u"Bericht speichern"_s, [&] { saved = SaveTo(m_saveFileName); });
        return saved;
    }
    case mrNo:
        return true;
    // Covers Cancel and any other result of the box, so whatever is not a clear answer keeps the
    // report.
    default:
        return false;
    }
}

void TfReportPreview::tbNewClick()
{
    if (!FormCloseQuery())
        return;
    QvReport1->Clear();
    QvReport1->SetModified(false);
}

void TfReportPreview::tbOpenClick()
{
    TFileDialogRequest request;
    request.title = u"Bericht öffnen"_s;
    request.filter = u"Reportdatei|*.mrd"_s;
    request.defaultExt = u"mrd"_s;
    request.initialDir = GetProgramFolder();
    request.fileName = m_openFileName;
    const QString name = PromptOpenFileName(request);
    // The file is chosen before the save question, so backing out of the dialog asks nothing
    // further. The new names must be assigned after FormCloseQuery, because a Yes there saves the
    // old report under m_saveFileName.
    if (name.isEmpty() || !FormCloseQuery())
        return;
    m_saveFileName = name;
    m_openFileName = name;
    // Remembered and set again after the load, so opening a file does not switch between designer
    // and print view.
    const bool designing = QvReport1->DesignMode();
    QvReport1->LoadFromFile(name);
    QvReport1->SetDesignMode(designing);
    QvReport1->SetModified(false);
}

void TfReportPreview::tbSaveClick()
{
    TFileDialogRequest request;
    request.title = u"Bericht speichern"_s;
    request.filter = u"Reportdatei|*.mrd"_s;
    request.defaultExt = u"mrd"_s;
    request.initialDir = GetProgramFolder();
    // This button asks for a name on each click and suggests the last one. SaveTo then gets a name
    // that is not empty and opens no second dialog.
    request.fileName = m_saveFileName;
    const QString name = PromptSaveFileName(request);
    if (name.isEmpty())
        return;
    m_openFileName = name;
    SaveTo(name);
}

// QDialog's accept and reject both end in done, so the save question belongs here. Returning
// without the base call keeps the window open.
void TfReportPreview::done(int result)
{
    if (!d->closing) {
        bool canClose = true;
        // canClose starts as true, so an exception inside the query does not lock the user in the
        // form.
        RunGuarded(this, u"TfReportPreview.FormCloseQuery"_s, [&] { canClose = FormCloseQuery(); });
        if (!canClose)
            return;
    }
    // Otherwise a pending tick could still rebuild the property editors after the form has closed.
    d->TimerPropEditor->stop();
    QDialog::done(result);
}

// ---- bands
// ----------------------------------------------------------------------------------------

void TfReportPreview::tbInsertBandClick()
{
    // Inserts a band of the type in InsertBandType and makes it the selection. The type is set by
    // InsertBandMenuClick, which then calls this method.
    std::unique_ptr<TQvReportBand> band;
    TQvReportBands &bands = QvReport1->BandList();
    switch (InsertBandType) {
    case 0:
        // showMenu returns only after the menu has closed, and by then the chosen entry has come
        // back here through InsertBandMenuClick and inserted its band. Going on after it would be
        // wrong, hence the return.
        d->button(u"tbInsertBand"_s)->showMenu();
        return;
    case 1:
        band = std::make_unique<TQvReportPageHeaderBand>(&bands);
        break;
    case 2:
        band = std::make_unique<TQvReportPageFooterBand>(&bands);
        break;
    case 3: {
        // A detail band is bound to a dataset, so without one no band is made and the selection
        // stays as it is.
        if (BaseDataSetName == kNoBaseDataSet) {
            ShowMessage(u"Die Eigenschaft BaseDataSetName ist nicht gefüllt!"_s);
            return;
        }
        auto detail = std::make_unique<TQvReportDetailBand>(&bands);
        detail->SetDataSetName(BaseDataSetName);
        detail->SetSortOrder(QString());
        band = std::move(detail);
        break;
    }
    case 6:
        band = std::make_unique<TQvReportGroupHeaderBand>(&bands);
        break;
    case 7:
        band = std::make_unique<TQvReportGroupFooterBand>(&bands);
        break;
    default:
        return;
    }
    // Done first so that the new band ends up as the only selected item.
    QvReport1->ClearSelection();
    // The list takes the band over; band is empty after the move, so the work goes on with the
    // returned pointer.
    TQvReportListItem *added = bands.Add(std::move(band));
    added->SetSelected(true);
    QvReport1->Invalidate();
}

void TfReportPreview::InsertBandMenuClick(int tag)
{
    // Remembers the chosen type for later clicks on the button, shows it in the tool tip and
    // inserts the first band at once.
    QString caption;
    for (QAction *a : d->pmInsertBand->actions())
        if (a->property("tag").toInt() == tag) {
            caption = a->text();
            a->setChecked(true);
        }
    d->button(u"tbInsertBand"_s)->setToolTip(u"Band einfügen: Typ \""_s + caption + u'"');
    InsertBandType = tag;
    tbInsertBandClick();
}

void TfReportPreview::tbDeleteClick()
{
    QvReport1->DeleteSelection();
}

void TfReportPreview::tbUndoClick()
{
    QvReport1->Undo();
}

// ---- colours, font, order
// ------------------------------------------------------------------------

void TfReportPreview::PickColor(bool pen)
{
    // Edits the line colour when pen is true, otherwise the fill colour. The dialog starts from
    // the selected item's colour; with nothing selected there is nothing to do.
    TQvReportListItem *sel = QvReport1->Selected();
    if (!sel)
        return;
    QColorDialog dlg(this);
    dlg.setObjectName(u"ColorDialog1"_s);
    // Qt's own dialog offers the slots filled through setCustomColor; a native dialog need not do
    // so.
    dlg.setOption(QColorDialog::DontUseNativeDialog);
    const QStringList lines = PreviewSplitLines(QvReport1->CustomColors);
    const std::map<int, TColor> given = PreviewParseCustomColors(lines);
    std::array<QColor, 16> shown;
    for (int slot = 0; slot < 16; ++slot) {
        const auto it = given.find(slot);
        shown[slot] = ColorToQColor(it == given.end() ? clWhite : it->second);
        // Qt keeps the custom colours once for the whole program, not per dialog. All sixteen are
        // set each time, so none is left over from another report.
        QColorDialog::setCustomColor(slot, shown[slot]);
    }
    dlg.setCurrentColor(ColorToQColor(pen ? sel->Pen().Color : sel->Brush().Color));
    const bool ok = dlg.exec() == QDialog::Accepted;

    // The custom colours go back whether the dialog was confirmed or not; slots the user
    // left alone keep their lines as they were.
    QStringList out = lines;
    for (int slot = 0; slot < 16; ++slot) {
        // Compared with what was put in, so a slot is rewritten only if the user changed it. An
        // untouched slot without a line does not get one with white.
        const QColor now = QColorDialog::customColor(slot);
        if (now.rgb() == shown[slot].rgb())
            continue;
        // Writes six upper-case hex digits in the stored BGR order, padded with zeros: pure red in
        // slot 0 becomes "ColorA=0000FF".
        const QString line = PreviewColorKey(slot) + u'=' +
                             QStringLiteral("%1")
                                 .arg(uint(QColorToColor(now)) & 0xFFFFFF, 6, 16, QChar(u'0'))
                                 .toUpper();
        bool replaced = false;
        // Overwrites the first line of the slot, the one PreviewParseCustomColors reads first; a
        // slot that had no line is added at the end.
        for (QString &l : out)
            if (l.section(u'=', 0, 0)
                    .trimmed()
                    .compare(PreviewColorKey(slot), Qt::CaseInsensitive) == 0) {
                l = line;
                replaced = true;
                break;
            }
        if (!replaced)
            out << line;
    }
    // The report's text is touched only if some line differs, so just opening the dialog leaves it
    // as it was, line ends included.
    if (out != lines) {
        QString text;
        for (const QString &l : out)
            text += l + u"\r\n"_s;
        QvReport1->CustomColors = text;
    }
    if (!ok)
        return;
    const TColor chosen = QColorToColor(dlg.selectedColor());
    if (pen) {
        // Starts from the item's present pen, so its other settings are kept. A band takes the pen
        // itself; for other items the owner list applies it to the selection. An item that is no
        // band and has no owner list stays as it is.
        TQvPen p = sel->Pen();
        p.Color = chosen;
        if (qobject_cast<TQvReportBand *>(sel))
            sel->SetPen(p);
        else if (sel->OwnerList())
            sel->OwnerList()->SelectionSetPen(p);
    } else {
        TQvBrush b = sel->Brush();
        b.Color = chosen;
        if (qobject_cast<TQvReportBand *>(sel))
            sel->SetBrush(b);
        else if (sel->OwnerList())
            sel->OwnerList()->SelectionSetBrush(b);
    }
    QvReport1->Invalidate();
}

void TfReportPreview::LineColorClick()
{
    PickColor(true);
}

void TfReportPreview::FillColorClick()
{
    PickColor(false);
}

void TfReportPreview::FontClick()
{
    TQvReportListItem *sel = QvReport1->Selected();
    if (!sel)
        return;
    const TQvFont old = sel->Font();
    QFont start(old.Name);
    // QFont accepts only point sizes above zero, so a smaller stored size is raised to 1 for the
    // dialog.
    start.setPointSize(std::max(old.Size, 1));
    // Style is a bit set: 1 bold, 2 italic, 4 underline, 8 strike-out. Bold with underline is
    // therefore 5, and the same bits are put together again after the dialog.
    start.setBold(old.Style & 1);
    start.setItalic(old.Style & 2);
    start.setUnderline(old.Style & 4);
    start.setStrikeOut(old.Style & 8);
    QFontDialog dlg(start, this);
    dlg.setObjectName(u"FontDialog1"_s);
    dlg.setOption(QFontDialog::DontUseNativeDialog);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const QFont f = dlg.selectedFont();
    TQvFont font = old;
    font.Name = f.family();
    // pointSize returns -1 for a font whose size is given in pixels; the old size is kept then.
    font.Size = f.pointSize() > 0 ? f.pointSize() : old.Size;
    font.Style = (f.bold() ? 1u : 0u) | (f.italic() ? 2u : 0u) | (f.underline() ? 4u : 0u) |
                 (f.strikeOut() ? 8u : 0u);
    if (qobject_cast<TQvReportBand *>(sel))
        sel->SetFont(font);
    else if (sel->OwnerList())
        sel->OwnerList()->SelectionSetFont(font);
    QvReport1->Invalidate();
}

// Moves the selection by ofs in the drawing order: the buttons pass -1 for one step back and 1 for
// one step forward. An item without an owner list has no order to change.
void TfReportPreview::ZOrderClick(int ofs)
{
    TQvReportListItem *sel = QvReport1->Selected();
    if (!sel || !sel->OwnerList())
        return;
    sel->OwnerList()->SelectionSetZOrder(ofs);
    QvReport1->Invalidate();
}

// ---- notifications and the property panel -------------------------------------------------------

void TfReportPreview::TimerPropEditorTimer()
{
    // Stopped before the editors are built, so that a notification raised while building can start
    // the timer again and is not lost.
    d->TimerPropEditor->stop();
    QvReport1->EditProperties();
}

// A newly selected item gets its editors after the timer's delay, and a deselected one loses them
// at once. A call without an item rebuilds the panel straight away.
void TfReportPreview::QvReport1Select(TQvReportListItem *item, bool selected)
{
    if (item && selected)
        d->TimerPropEditor->start();
    else if (item)
        item->RemovePropertyEditor();
    else
        QvReport1->EditProperties();
}

// Carries the report's state over to the widgets. What value means depends on the event: a page
// number, or zero and non-zero for off and on.
void TfReportPreview::QvReport1Notification(TQvReportEvent event, int value)
{
    switch (event) {
    // When the report falls back to plain selecting, the arrow button is checked and the other
    // tools go up with it. setChecked emits no clicked, so the mode is not set a second time.
    case qvreStateChanged:
        if (QvReport1->InsElementMode() == iemNone)
            d->button(u"tbInsElementNone"_s)->setChecked(true);
        break;
    case qvreUndoStateChanged:
        d->button(u"tbUndo"_s)->setEnabled(value != 0);
        break;
    case qvreDesignModeChanged: {
        const bool design = value != 0;
        for (const char16_t *name :
             {u"tbFirstPage", u"tbPreviousPage", u"tbNextPage", u"tbLastPage", u"tbOLEtoExcel"})
            d->button(QString::fromUtf16(name))->setEnabled(!design);
        d->pnlPropertyEditor->setEnabled(design);
        d->pnlPropertyEditor->setVisible(design);
        d->tbarEdit->setEnabled(design);
        // In a designer the edit bar stays visible but disabled during print view. A form opened
        // for viewing keeps it hidden.
        if (!m_startInPreview)
            d->tbarEdit->setVisible(true);
        {
            QToolButton *preview = d->button(u"tbPreview"_s);
            // The button follows the report here, so its own signals are held back.
            const QSignalBlocker block(preview);
            preview->setChecked(!design);
        }
        // Showing or hiding the property panel changes the room the report has, so the view is
        // placed anew.
        if (d->view)
            d->view->UpdatePlacement();
        ShowPage();
        break;
    }
    case qvreGridVisibleChanged:
        d->button(u"tbGrid"_s)->setChecked(value != 0);
        break;
    case qvreGridSnapChanged:
        d->button(u"tbGridSnap"_s)->setChecked(value != 0);
        break;
    case qvreCurrentPageChanged:
        // In design mode the panel reads "Entwurf", and a page number must not overwrite it.
        if (!QvReport1->DesignMode())
            d->panels[1]->setText(QString::number(value));
        break;
    case qvrePropertyListChanged:
    case qvrePropertyChanged:
        // Each further change pushes the rebuild back by another 100 ms, so several changes in a
        // row are handled together.
        d->TimerPropEditor->start();
        break;
    }
}

// ---- events
// ---------------------------------------------------------------------------------------

void TfReportPreview::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // There is no view before BuildForm has made it, nor after the destructor has deleted it.
    if (d->view)
        d->view->UpdatePlacement();
}

// Returning true swallows the key before the view gets it. Other keys, and F11 in a designer, go
// on as usual. The event type is tested before the cast, which is valid only for key events.
bool TfReportPreview::eventFilter(QObject *watched, QEvent *event)
{
    // A form for print view only never becomes the designer, not even through F11.
    if (watched == d->view && event->type() == QEvent::KeyPress && m_startInPreview &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_F11)
        return true;
    return QDialog::eventFilter(watched, event);
}
