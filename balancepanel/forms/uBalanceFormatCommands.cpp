/*
 * Adds formatting commands to a balance grid's main window: a menu, and a tool bar that reuses the
 * menu's actions, plus the dialogs some commands open. A command passes mayEdit, takes its cells
 * from SelectedCells or the current cell, and hands changeCells a test and a writer, so the grid
 * is touched only when something would differ. The frame buttons mirror the grid: UpdateFrameState
 * rereads it after changes, and the view's paint events catch moves and undos made elsewhere. The
 * format painter is a mode instead, begun by its button and ended by a drop, a second click or the
 * loss of its source row.
 */
#include "balancepanel/forms/uBalanceFormatCommands.h"

#include "balancepanel/forms/uBalanceDialogs.h"
#include "balancepanel/forms/uBalanceGridView.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "platform/Exception.h"
#include "platform/Guard.h"
#include "platform/SysUtils.h"

#include <QtCore/QEvent>
#include <QtCore/QScopeGuard>
#include <QtGui/QActionGroup>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// Side of the square pictures in pixels. The brush and the traffic light use fixed coordinates
// laid out for 16, so another size needs them redrawn too.
constexpr int IconSize = 16;

// A tool bar picture drawn by Draw on a transparent square.
QIcon drawnIcon(const std::function<void(QPainter &)> &Draw)
{
    QPixmap pixmap(IconSize, IconSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    Draw(p);
    // The painter has to let go of the pixmap before the icon takes it over.
    p.end();
    return QIcon(pixmap);
}

// A frame button's picture: a light 2 x 2 cell raster with the kind's lines drawn black.
QIcon frameIcon(TBalanceFormatCommands::TFrameKind Kind)
{
    using K = TBalanceFormatCommands;
    return drawnIcon([&](QPainter &p) {
        // With 16 pixels this gives lo 2, mid 8 and hi 13, so the raster runs from 2 to 13 with
        // its cross at 8.
        const int lo = 2, mid = IconSize / 2, hi = IconSize - 3;
        p.setPen(QPen(QColor(0xA0, 0xA0, 0xA0), 1, Qt::DotLine));
        p.drawRect(lo, lo, hi - lo, hi - lo);
        p.drawLine(mid, lo, mid, hi);
        p.drawLine(lo, mid, hi, mid);
        // The raster is finished here; the kind's lines go over it in a thicker pen. Flat caps
        // keep them from running past the raster's corners.
        p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::FlatCap));
        const auto top = [&] { p.drawLine(lo, lo, hi, lo); };
        const auto bottom = [&] { p.drawLine(lo, hi, hi, hi); };
        const auto left = [&] { p.drawLine(lo, lo, lo, hi); };
        const auto right = [&] { p.drawLine(hi, lo, hi, hi); };
        switch (Kind) {
        case K::fkOutline:
            top();
            bottom();
            left();
            right();
            break;
        case K::fkInner:
            p.drawLine(mid, lo, mid, hi);
            p.drawLine(lo, mid, hi, mid);
            break;
        case K::fkTop:
            top();
            break;
        case K::fkBottom:
            bottom();
            break;
        case K::fkLeft:
            left();
            break;
        case K::fkRight:
            right();
            break;
        // No black line at all: the bare dotted raster is the picture for removing frames.
        case K::fkNone:
            break;
        }
    });
}

// The background colour's picture: a paint bucket's square in the colour.
QIcon colourIcon(const QColor &Colour)
{
    return drawnIcon([&](QPainter &p) {
        p.setPen(Qt::black);
        p.setBrush(Colour);
        // A one pixel outline adds to the rectangle's size, so a width of 11 from 2 reaches pixel
        // 13 and leaves a margin on both sides.
        p.drawRect(2, 2, IconSize - 5, IconSize - 5);
    });
}

// The note's picture: a yellow sheet with lines and a red corner.
QIcon noteIcon()
{
    return drawnIcon([&](QPainter &p) {
        p.setPen(QColor(0x80, 0x80, 0x00));
        p.setBrush(QColor(0xFF, 0xF5, 0x9D));
        p.drawRect(1, 1, IconSize - 3, IconSize - 3);
        p.setPen(QColor(0x60, 0x60, 0x60));
        // Gives three lines of writing, at y 5, 8 and 11; the next, 14, would lie on the sheet's
        // lower edge.
        for (int y = 5; y < IconSize - 3; y += 3)
            p.drawLine(4, y, IconSize - 5, y);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::red);
        p.drawPolygon(
            QPolygon({QPoint(IconSize - 6, 1), QPoint(IconSize - 1, 1), QPoint(IconSize - 1, 6)}));
    });
}

// The format painter's picture: a brush, handle up and bristles down.
QIcon brushIcon()
{
    return drawnIcon([&](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x8B, 0x5A, 0x2B), 3, Qt::SolidLine, Qt::RoundCap));
        // The handle is drawn first so that the metal band and the bristles cover its lower end.
        p.drawLine(QPointF(12.5, 1.5), QPointF(8.5, 7.5));
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(0xC0, 0xC0, 0xC0));
        p.drawRect(QRectF(5.5, 7.5, 6, 2.5));
        p.setBrush(QColor(0xE0, 0xB0, 0x30));
        QPainterPath bristles;
        bristles.moveTo(5.5, 10);
        bristles.lineTo(11.5, 10);
        bristles.lineTo(10.5, 15);
        bristles.lineTo(3.5, 15);
        bristles.closeSubpath();
        p.drawPath(bristles);
    });
}

// The thresholds' picture: a small traffic light.
QIcon trafficLightIcon()
{
    return drawnIcon([&](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x30, 0x30, 0x30));
        p.drawRoundedRect(QRectF(4, 0, 8, 16), 2, 2);
        const QColor lights[] = {Qt::red, QColor(0xFF, 0xD0, 0x00), QColor(0x00, 0xB0, 0x00)};
        // The lamps start at y 1, 6 and 11 and are 4.5 high, which leaves half a pixel between
        // them and ends the last at 15.5, inside the 16 pixel housing.
        for (int i = 0; i < 3; ++i) {
            p.setBrush(lights[i]);
            p.drawEllipse(QRectF(5.5, 1 + i * 5, 5, 4.5));
        }
    });
}

// Object names of the frame actions, indexed by the kind's value. The entries must stay in the
// order of the enumeration, as must those of frameText. The table is static because a reference
// into it is returned.
const QString &frameName(TBalanceFormatCommands::TFrameKind Kind)
{
    static const QString names[] = {u"acFrameOutline"_s, u"acFrameInner"_s, u"acFrameTop"_s,
                                    u"acFrameBottom"_s,  u"acFrameLeft"_s,  u"acFrameRight"_s,
                                    u"acFrameNone"_s};
    return names[Kind];
}

const QString &frameText(TBalanceFormatCommands::TFrameKind Kind)
{
    static const QString texts[] = {u"Rahmen &außen"_s, u"Alle &Innenlinien"_s, u"Rahmen &oben"_s,
                                    u"Rahmen &unten"_s, u"Rahmen &links"_s,     u"Rahmen &rechts"_s,
                                    u"&Kein Rahmen"_s};
    return texts[Kind];
}

// The edges GetFrameState visits for a kind.
int frameEdges(TBalanceFormatCommands::TFrameKind Kind)
{
    using K = TBalanceFormatCommands;
    // These bits are a numbering of their own: 1 top, 2 left, 4 bottom, 8 right, 0x10 and 0x20 the
    // inner lines. The side numbers of forEdges are different (0 top, 1 bottom, 2 left, 3 right),
    // so the two must not be mixed.
    switch (Kind) {
    case K::fkOutline:
        return 1 | 2 | 4 | 8;
    case K::fkInner:
        return 0x10 | 0x20;
    case K::fkTop:
        return 1;
    case K::fkBottom:
        return 4;
    case K::fkLeft:
        return 2;
    case K::fkRight:
        return 8;
    case K::fkNone:
        break;
    }
    return 0;
}

QString numberText(double Value)
{
    // Negative zero also compares equal to 0, so it is shown as a plain 0 without a sign.
    return Value == 0 ? u"0"_s : FloatToStr(Value);
}

} // namespace

// ---- the commands ----------------------------------------------------------------------------

TBalanceFormatCommands::TBalanceFormatCommands(QMainWindow *Window, TBalanceGrid &Grid,
                                               TBalanceGridView *View)
    : QObject(Window), fWindow(Window), fGrid(Grid), fView(View)
{
    setObjectName(u"BalanceFormatCommands"_s);
    // The colour question is a replaceable function, so a caller can put another one in place of
    // the dialog. An empty result means that the user cancelled, which the dialog reports as an
    // invalid colour.
    ColorPicker = [](const QColor &Initial, QWidget *Parent) -> std::optional<QColor> {
        const QColor colour = QColorDialog::getColor(Initial, Parent, u"Hintergrundfarbe"_s,
                                                     QColorDialog::DontUseNativeDialog);
        if (!colour.isValid())
            return std::nullopt;
        return colour;
    };
}

// Builds menu and tool bar and ties them to the view. The menu comes first because the tool bar
// shows the menu's own actions. Without a view the commands still work on the grid; only the
// refreshing by selection and painting and the drop of a copied format fall away.
void TBalanceFormatCommands::Install(QAction *Before)
{
    createMenu();
    if (Before)
        fWindow->menuBar()->insertMenu(Before, mFormat);
    else
        fWindow->menuBar()->addMenu(mFormat);
    createToolBar();
    fWindow->addToolBar(Qt::TopToolBarArea, tbFormat);
    if (fView) {
        connect(fView, &TBalanceGridView::SelectionChanged, this,
                &TBalanceFormatCommands::UpdateFrameState);
        // Paint events of a scrolling view arrive at its viewport, so the filter has to sit there
        // and not on the view itself.
        fView->viewport()->installEventFilter(this);
        connect(fView, &TBalanceGridView::CopyFormatDropped, this, [this] {
            RunGuarded(fWindow, u"Format übertragen"_s, [&] {
                // a source row of a report no longer shown paints nothing
                if (!fPainterSource) {
                    EndFormatPainter();
                    return;
                }
                {
                    // one undo step, which tells the view
                    const TBalanceUndoStep undo(fGrid);
                    // The inner block closes the undo step before the painter is ended and the
                    // listeners are told.
                    fGrid.ApplyCopyFormat();
                }
                EndFormatPainter();
                changed();
            });
        });
    }
    UpdateFrameState();
}

// Makes a menu action whose command runs in its own undo step and under RunGuarded. The name is
// more than a label: createToolBar finds actions by it and the number format menu reads the
// format's index from it.
QAction *TBalanceFormatCommands::addCommand(QMenu *menu, const QString &name, const QString &text,
                                            const QKeySequence &key, std::function<void()> command)
{
    auto *action = menu->addAction(text);
    action->setObjectName(name);
    if (!key.isEmpty())
        action->setShortcut(key);
    connect(action, &QAction::triggered, this, [this, text, command = std::move(command)] {
        // each command an undo step of its own, however soon it follows one of its kind
        const TBalanceUndoStep undo(fGrid);
        // The menu text doubles as the command's title, without accelerator and dots: "&Notiz..."
        // becomes "Notiz". A copy is changed, so the captured text stays whole for the next call.
        RunGuarded(fWindow, QString(text).remove(u'&').remove(u"..."_s), command);
    });
    return action;
}

void TBalanceFormatCommands::createMenu()
{
    mFormat = new QMenu(u"&Format"_s, fWindow);
    mFormat->setObjectName(u"mFormat"_s);
    connect(mFormat, &QMenu::aboutToShow, this, &TBalanceFormatCommands::UpdateFrameState);

    mFrames = mFormat->addMenu(u"&Rahmen"_s);
    mFrames->setObjectName(u"mRahmen"_s);
    // Walks the enumeration by number, so the kinds must be consecutive, with fkOutline first and
    // fkNone last.
    for (int k = fkOutline; k <= fkNone; ++k) {
        const auto kind = TFrameKind(k);
        if (kind == fkNone)
            mFrames->addSeparator();
        QAction *action = mFrames->addAction(frameIcon(kind), frameText(kind));
        action->setObjectName(frameName(kind));
        action->setToolTip(QString(frameText(kind)).remove(u'&'));
        action->setCheckable(kind != fkNone);
        // a checked button takes its lines away again, as in the usual spreadsheets
        connect(action, &QAction::triggered, this, [this, kind, text = frameText(kind)] {
            if (fUpdatingState)
                return;
            const TBalanceUndoStep undo(fGrid);
            RunGuarded(fWindow, QString(text).remove(u'&'), [&] {
                // The grid decides, not the button's check mark, which the click has already
                // flipped. If only some of the kind's lines are set, the click sets them all, and
                // the next click takes them away.
                const bool set = kind != fkNone && !FrameKindSet(kind);
                SetFrames(kind, set ? FrameCode : 0);
            });
            // Puts the check mark back in line with the grid even when nothing was written, for
            // example because editing was refused.
            UpdateFrameState();
        });
        fFrameActions[k] = action;
    }

    mNumberFormat = mFormat->addMenu(u"&Zahlenformat"_s);
    mNumberFormat->setObjectName(u"mZahlenformat"_s);
    auto *group = new QActionGroup(mNumberFormat);
    for (int i = 0; i < NumberFormatCount; ++i) {
        QAction *action =
            addCommand(mNumberFormat, u"acNumberFormat%1"_s.arg(i), NumberFormatText(i),
                       QKeySequence(), [this, i] { SetNumberFormat(i); });
        action->setCheckable(true);
        group->addAction(action);
    }
    // The check mark is worked out afresh at each opening, from the current cell and not from the
    // whole selection. The tool button opens this same menu and so gets the same refresh.
    connect(mNumberFormat, &QMenu::aboutToShow, this, [this, group] {
        const TGridRect cells = SelectedCells();
        // With no usable cell the index is -1, and since no action is named acNumberFormat-1, none
        // matches.
        const int current = cells.Left < 0 ? -1 : fGrid.GetNumberFormat(fGrid.Col(), fGrid.Row());
        for (QAction *a : group->actions())
            a->setChecked(a->objectName() == u"acNumberFormat%1"_s.arg(current));
    });

    QAction *colour = addCommand(mFormat, u"acBackColor"_s, u"&Hintergrundfarbe..."_s,
                                 QKeySequence(), [this] { ChooseBackColor(); });
    colour->setIcon(colourIcon(QColor(0xFF, 0xFF, 0x80)));
    // Taking the colour away is the same as writing white; there is no separate mark for a cell
    // without a colour here.
    addCommand(mFormat, u"acBackColorNone"_s, u"&Keine Hintergrundfarbe"_s, QKeySequence(),
               [this] { SetBackColor(clWhite); });
    mFormat->addSeparator();
    QAction *note = addCommand(mFormat, u"acNote"_s, u"&Notiz..."_s, QKeySequence(u"Shift+F2"_s),
                               [this] { EditNote(); });
    note->setIcon(noteIcon());
    QAction *lights = addCommand(mFormat, u"acThresholds"_s, u"&Ampelschwellen..."_s,
                                 QKeySequence(), [this] { EditThresholds(); });
    lights->setIcon(trafficLightIcon());
    addCommand(mFormat, u"acReferenceRow"_s, u"&Bezugszeile..."_s, QKeySequence(),
               [this] { ChooseReferenceRow(); });
    mFormat->addSeparator();
    acCopyFormat = mFormat->addAction(brushIcon(), u"Format &übertragen"_s);
    acCopyFormat->setObjectName(u"acCopyFormat"_s);
    acCopyFormat->setCheckable(true);
    acCopyFormat->setToolTip(
        u"Format übertragen: die Zeilenformatierung der aktuellen Zelle auf die nächste "
        u"angeklickte Auswahl übertragen (Esc beendet)"_s);
    // Connected directly and not through addCommand, because the handler needs the new checked
    // state. Starting the painter changes no cell, so no undo step is opened here; the drop opens
    // one.
    connect(acCopyFormat, &QAction::triggered, this, [this](bool checked) {
        RunGuarded(fWindow, u"Format übertragen"_s, [&] {
            if (checked)
                StartFormatPainter();
            else
                EndFormatPainter();
        });
    });
}

// Needs the actions that createMenu made. Sharing them keeps check marks and enabled state the
// same in menu and tool bar.
void TBalanceFormatCommands::createToolBar()
{
    tbFormat = new QToolBar(u"Format"_s, fWindow);
    tbFormat->setObjectName(u"tbFormat"_s);
    tbFormat->setIconSize(QSize(IconSize, IconSize));
    for (int k = fkOutline; k <= fkNone; ++k)
        tbFormat->addAction(fFrameActions[k]);
    tbFormat->addSeparator();
    auto *numberFormat = new QToolButton(tbFormat);
    numberFormat->setObjectName(u"btNumberFormat"_s);
    numberFormat->setText(u"0,00"_s);
    numberFormat->setToolTip(u"Zahlenformat"_s);
    numberFormat->setMenu(mNumberFormat);
    numberFormat->setPopupMode(QToolButton::InstantPopup);
    numberFormat->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The tool bar wraps the button in an action of its own; that action gets a name different
    // from the button's.
    tbFormat->addWidget(numberFormat)->setObjectName(u"acNumberFormatButton"_s);
    // Finds the actions below the menu by object name, so renaming one in createMenu silently
    // drops its button here.
    for (const QString &name : {u"acBackColor"_s, u"acNote"_s, u"acThresholds"_s})
        if (auto *action = mFormat->findChild<QAction *>(name))
            tbFormat->addAction(action);
    tbFormat->addSeparator();
    tbFormat->addAction(acCopyFormat);
    // every button's tip without the menu's accelerator
    for (QAction *action : tbFormat->actions())
        if (action->toolTip().contains(u'&'))
            action->setToolTip(action->toolTip().remove(u'&'));
}

// The cells a command works on: the selection, or the current cell if nothing is selected, cut
// down to the cells proper. Column 0 and row 0 never belong to it. Callers must test Left < 0, the
// mark of an empty result, before they use the rectangle.
TGridRect TBalanceFormatCommands::SelectedCells() const
{
    TGridRect rect = fGrid.Selection();
    if (fGrid.ViewState().SelectionEmpty())
        rect = TGridRect{fGrid.Col(), fGrid.Row(), fGrid.Col(), fGrid.Row()};
    // Example: a selection of columns 0 to 5 in a grid with ColCount 4 becomes columns 1 to 3.
    rect.Left = qMax(rect.Left, 1);
    rect.Top = qMax(rect.Top, 1);
    rect.Right = qMin(rect.Right, fGrid.ColCount() - 1);
    rect.Bottom = qMin(rect.Bottom, fGrid.RowCount() - 1);
    // Nothing is left after the cut, for example when only column 0 was selected: Left is 1 and
    // Right 0.
    if (rect.Left > rect.Right || rect.Top > rect.Bottom)
        return TGridRect{};
    return rect;
}

// True when the grid reports all lines of the kind as set in the selected cells. fkNone has no
// lines and is never set, which is why its action is not checkable.
bool TBalanceFormatCommands::FrameKindSet(TFrameKind Kind) const
{
    const TGridRect cells = SelectedCells();
    if (cells.Left < 0 || Kind == fkNone)
        return false;
    // GetFrameState fills all three, but only allSet matters here.
    int first = 0;
    bool uniform = false;
    bool allSet = false;
    fGrid.GetFrameState(cells, frameEdges(Kind), first, uniform, allSet);
    return allSet;
}

void TBalanceFormatCommands::UpdateFrameState()
{
    const TGridRect sel = fGrid.Selection();
    // Remembers what the check marks were worked out from. eventFilter builds the same eight
    // numbers and compares them, so both places must list them in the same order.
    fShownState = {sel.Left,    sel.Top,     sel.Right,         sel.Bottom,
                   fGrid.Col(), fGrid.Row(), fGrid.UndoCount(), fGrid.RedoCount()};
    // Keeps the old value and restores it at the end, so a refresh inside another one does not
    // clear the flag too early.
    const bool updating = std::exchange(fUpdatingState, true);
    // Stops before fkNone, which has no check mark. An entry may still be null if the menu has not
    // been built.
    for (int k = fkOutline; k < fkNone; ++k)
        if (fFrameActions[k])
            fFrameActions[k]->setChecked(FrameKindSet(TFrameKind(k)));
    fUpdatingState = updating;
}

// Uses the viewport's painting as a sign that the grid may have changed. The event itself goes on
// to the viewport untouched.
bool TBalanceFormatCommands::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::Paint) {
        // The painter's source row is gone while a copy is still running, so there is nothing left
        // to transfer and the mode is ended.
        if (fGrid.ViewState().CopyingFormat() && !fPainterSource)
            EndFormatPainter();
        const TGridRect sel = fGrid.Selection();
        const std::array<int, 8> state = {sel.Left,          sel.Top,          sel.Right,
                                          sel.Bottom,        fGrid.Col(),      fGrid.Row(),
                                          fGrid.UndoCount(), fGrid.RedoCount()};
        // Painting is frequent and asking for the frame states costs a walk through the cells, so
        // this happens only if selection, current cell or the undo and redo counts have moved.
        // Undoing a frame, say, changes both counts and so refreshes the buttons.
        if (state != fShownState)
            UpdateFrameState();
    }
    return QObject::eventFilter(Watched, Event);
}

void TBalanceFormatCommands::changed()
{
    UpdateFrameState();
    if (OnChanged)
        OnChanged();
}

// The common path of the writing commands. Differs is asked first and must only read; if it says
// no, neither a change is opened nor OnChanged called. Apply does the writing.
void TBalanceFormatCommands::changeCells(const std::function<bool()> &Differs,
                                         const std::function<void()> &Apply)
{
    if (!Differs())
        return;
    {
        // one change for the whole command: one undo step, however soon after the last of its
        // kind; the setters write under it
        const TBalanceChangeScope change(fGrid, u"Format", unForcedSave);
        // The grid did not grant the change: nothing is written and nobody is told.
        if (!change)
            return;
        Apply();
    }
    // Called after the block, so the change is closed before the buttons are refreshed and
    // OnChanged runs.
    changed();
}

void TBalanceFormatCommands::forEdges(const TGridRect &Rect, TFrameKind Kind,
                                      const std::function<void(int, int, int)> &Visit) const
{
    const bool all = Kind == fkNone;
    if (all || Kind == fkOutline || Kind == fkTop)
        for (int c = Rect.Left; c <= Rect.Right; ++c)
            Visit(c, Rect.Top, 0);
    if (all || Kind == fkOutline || Kind == fkBottom)
        for (int c = Rect.Left; c <= Rect.Right; ++c)
            Visit(c, Rect.Bottom, 1);
    if (all || Kind == fkOutline || Kind == fkLeft)
        for (int r = Rect.Top; r <= Rect.Bottom; ++r)
            Visit(Rect.Left, r, 2);
    if (all || Kind == fkOutline || Kind == fkRight)
        for (int r = Rect.Top; r <= Rect.Bottom; ++r)
            Visit(Rect.Right, r, 3);
    // An inner line is named by the cell above it or to its left, as that cell's bottom or right
    // side. The last row and column are left out because those sides belong to the outline. A
    // single cell therefore has no inner lines.
    if (all || Kind == fkInner) {
        for (int r = Rect.Top; r < Rect.Bottom; ++r)
            for (int c = Rect.Left; c <= Rect.Right; ++c)
                Visit(c, r, 1);
        for (int c = Rect.Left; c < Rect.Right; ++c)
            for (int r = Rect.Top; r <= Rect.Bottom; ++r)
                Visit(c, r, 3);
    }
}

bool TBalanceFormatCommands::mayEdit(const QString &Command) const
{
    // Without a callback editing is allowed; with one, it decides by the command's name.
    return !MayEdit || MayEdit(Command);
}

void TBalanceFormatCommands::SetFrames(TFrameKind Kind, int Code)
{
    if (!mayEdit(u"Rahmen"_s))
        return;
    const TGridRect cells = SelectedCells();
    if (cells.Left < 0)
        return;
    // fkNone removes lines whatever Code says; otherwise the code is held between 0, no line, and
    // MaxFrameCode.
    const int code = Kind == fkNone ? 0 : qBound(0, Code, MaxFrameCode);
    // Reads the side that the writer below sets; both must use the side numbers of forEdges.
    const auto get = [this](int c, int r, int side) {
        switch (side) {
        case 0:
            return fGrid.GetFrameTop(c, r);
        case 1:
            return fGrid.GetFrameBottom(c, r);
        case 2:
            return fGrid.GetFrameLeft(c, r);
        default:
            return fGrid.GetFrameRight(c, r);
        }
    };
    changeCells(
        [&] {
            bool differs = false;
            // forEdges cannot be stopped early, but once a difference is found the remaining
            // visits no longer read the grid.
            forEdges(cells, Kind,
                     [&](int c, int r, int side) { differs = differs || get(c, r, side) != code; });
            return differs;
        },
        [&] {
            forEdges(cells, Kind, [&](int c, int r, int side) {
                switch (side) {
                case 0:
                    fGrid.SetFrameTop(c, r, code);
                    break;
                case 1:
                    fGrid.SetFrameBottom(c, r, code);
                    break;
                case 2:
                    fGrid.SetFrameLeft(c, r, code);
                    break;
                default:
                    fGrid.SetFrameRight(c, r, code);
                    break;
                }
            });
        });
}

namespace {

// Calls Visit(col, row) for every cell of Rect; true when Test holds for one of them.
template <typename F> bool anyCell(const TGridRect &Rect, F Test)
{
    // Goes row by row and stops at the first hit, so the test is not called for the cells after
    // it.
    for (int r = Rect.Top; r <= Rect.Bottom; ++r)
        for (int c = Rect.Left; c <= Rect.Right; ++c)
            if (Test(c, r))
                return true;
    return false;
}

template <typename F> void eachCell(const TGridRect &Rect, F Visit)
{
    // The test never holds, so the walk runs through to the last cell.
    anyCell(Rect, [&](int c, int r) {
        Visit(c, r);
        return false;
    });
}

// A row as the user reads it: its caption; a heading row by the column headings it shows;
// else the text of its first cell.
QString rowText(TBalanceGrid &Grid, int Row)
{
    const TRowObject *row = Grid.GetRowObject(Row);
    QString text = row ? row->CaptionWithVariables().simplified() : QString();
    // Only a heading row without a caption of its own gets here. Columns with an empty heading are
    // skipped, so headings A, empty and B read as "A | B".
    if (text.isEmpty() && row && row->PanelType() == BalanceRowDefs::ptColHeader) {
        QStringList headings;
        for (int c = 1; c < Grid.ColCount(); ++c)
            if (const TColObject *column = Grid.GetColObject(c)) {
                const QString heading = column->GetCaptionWithVariables().simplified();
                if (!heading.isEmpty())
                    headings << heading;
            }
        text = headings.join(u" | "_s);
    }
    // The last resort also covers rows without a row object. The result can still be empty, and
    // callers then fall back to the row number.
    if (text.isEmpty())
        text = Grid.Cells(1, Row).simplified();
    return text;
}

// A cell named as the user finds it: by its row's and its column's captions, the numbers
// only where a caption is missing.
QString cellText(TBalanceGrid &Grid, int Col, int Row)
{
    const QString row = rowText(Grid, Row);
    const TColObject *column = Grid.GetColObject(Col);
    const QString heading = column ? column->GetCaptionWithVariables().simplified() : QString();
    // Both parts go in with a single arg call, so a caption that happens to contain "%2" is not
    // taken for a place to fill.
    return u"%1, %2"_s.arg(row.isEmpty() ? u"Zeile %1"_s.arg(Row) : u"Zeile „%1“"_s.arg(row),
                           heading.isEmpty() ? u"Spalte %1"_s.arg(Col)
                                             : u"Spalte „%1“"_s.arg(heading));
}

} // namespace

void TBalanceFormatCommands::SetNumberFormat(int Index)
{
    if (!mayEdit(u"Zahlenformat"_s))
        return;
    const TGridRect cells = SelectedCells();
    // The index is checked and not clamped: an unknown format changes nothing.
    if (cells.Left < 0 || Index < 0 || Index >= NumberFormatCount)
        return;
    changeCells(
        [&] {
            return anyCell(cells,
                           [&](int c, int r) { return fGrid.GetNumberFormat(c, r) != Index; });
        },
        [&] {
            // The cell's text is stored apart from its value, so after setting the format the text
            // is made anew from the value. Cells without a value keep their text.
            eachCell(cells, [&](int c, int r) {
                fGrid.SetNumberFormat(c, r, Index);
                // a value shows in its new format at once
                if (const TCellObject *cell = fGrid.GetCellObject(c, r); cell->HasValue)
                    fGrid.SetCells(c, r, TBalanceGrid::FormatValue(*cell, fGrid.Cells(c, r)));
            });
        });
}

void TBalanceFormatCommands::SetBackColor(TColor Color)
{
    if (!mayEdit(u"Hintergrundfarbe"_s))
        return;
    const TGridRect cells = SelectedCells();
    if (cells.Left < 0)
        return;
    changeCells(
        [&] {
            return anyCell(cells, [&](int c, int r) { return fGrid.GetBackColor(c, r) != Color; });
        },
        [&] { eachCell(cells, [&](int c, int r) { fGrid.SetBackColor(c, r, Color); }); });
}

void TBalanceFormatCommands::ChooseBackColor()
{
    // Asked before the dialog opens, so the user does not choose a colour in vain; SetBackColor
    // asks again for its direct callers.
    if (!mayEdit(u"Hintergrundfarbe"_s))
        return;
    if (SelectedCells().Left < 0 || !ColorPicker)
        return;
    // The dialog starts with the current cell's colour, though the chosen one goes to the whole
    // selection.
    const QColor initial = ColorToQColor(fGrid.GetBackColor(fGrid.Col(), fGrid.Row()));
    const std::optional<QColor> colour = ColorPicker(initial, fWindow);
    if (colour && colour->isValid())
        SetBackColor(QColorToColor(*colour));
}

// Edits the note of the current cell only, whatever is selected. It therefore checks the cell's
// position itself and does not go through SelectedCells.
void TBalanceFormatCommands::EditNote()
{
    if (!mayEdit(u"Notiz"_s))
        return;
    const int col = fGrid.Col();
    const int row = fGrid.Row();
    if (col < 1 || row < 1 || col >= fGrid.ColCount() || row >= fGrid.RowCount())
        return;
    TfCellNote dialog(u"Notiz zur Zelle in %1:"_s.arg(cellText(fGrid, col, row)),
                      fGrid.GetNote(col, row), fWindow);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString note = dialog.Note();
    // An unchanged note leaves no undo step, even after OK.
    changeCells([&] { return fGrid.GetNote(col, row) != note; },
                [&] { fGrid.SetNote(col, row, note); });
}

void TBalanceFormatCommands::EditThresholds()
{
    if (!mayEdit(u"Ampelschwellen"_s))
        return;
    const TGridRect cells = SelectedCells();
    if (cells.Left < 0)
        return;
    // The fields start with the current cell's levels, but OK writes both levels to all selected
    // cells, also where these had others.
    TfCellThresholds dialog(fGrid.GetYellowThreshold(fGrid.Col(), fGrid.Row()),
                            fGrid.GetRedThreshold(fGrid.Col(), fGrid.Row()),
                            ThresholdUnitText(fGrid, fGrid.Col(), fGrid.Row()), fWindow);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const double yellow = dialog.Yellow();
    const double red = dialog.Red();
    changeCells(
        [&] {
            // A cell differs if either level does. The comparison is exact, as both sides are
            // stored values and not results of a calculation.
            return anyCell(cells, [&](int c, int r) {
                return fGrid.GetYellowThreshold(c, r) != yellow ||
                       fGrid.GetRedThreshold(c, r) != red;
            });
        },
        [&] {
            eachCell(cells, [&](int c, int r) {
                fGrid.SetYellowThreshold(c, r, yellow);
                fGrid.SetRedThreshold(c, r, red);
            });
        });
}

// Lets the user choose the row to which the percent cells of the selection refer. Only percent
// columns are written: with columns 2 to 4 selected and only 3 a percent column, 2 and 4 stay as
// they are.
void TBalanceFormatCommands::ChooseReferenceRow()
{
    if (!mayEdit(u"Bezugszeile"_s))
        return;
    const TGridRect cells = SelectedCells();
    QList<int> percentColumns;
    if (cells.Left >= 0)
        for (int c = cells.Left; c <= cells.Right; ++c)
            if (qobject_cast<TColObjPercent *>(fGrid.GetColObject(c)))
                percentColumns << c;
    // Reported by an exception, which ends in the RunGuarded call around the menu command. It also
    // covers an empty selection, whose column list was never filled.
    if (percentColumns.isEmpty()) {
        throw Exception(u"Bezugszeile: Die Auswahl liegt in keiner Prozentspalte. Nur die Zellen "
                        u"einer Prozentspalte beziehen sich auf eine Zeile."_s);
    }
    QList<std::pair<int, QString>> rows;
    // Rows without a row object are not offered, since they have no ID that could be stored.
    for (int r = 1; r < fGrid.RowCount(); ++r) {
        if (fGrid.GetRowObject(r))
            rows.append({r, rowText(fGrid, r)});
    }
    // A cell stores the object ID of its reference row, not the row's number; 0 means none. The
    // first percent cell of the selection supplies the choice shown at the start.
    const int currentID = fGrid.GetBarGroup(percentColumns.first(), cells.Top);
    // An ID whose row is not found, reported below 0, is shown as no reference.
    const int currentRow =
        currentID == 0 ? 0 : qMax(0, TRowObject::FindRowByObjectID(&fGrid, currentID));
    TfReferenceRow dialog(rows, currentRow, fWindow);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const int chosen = dialog.ChosenRow();
    // Back from row number to object ID. The entry for no row has number 0 and gives ID 0, which
    // clears the reference.
    TRowObject *reference = chosen > 0 ? fGrid.GetRowObject(chosen) : nullptr;
    const int id = reference ? reference->GetObjectID() : 0;
    changeCells(
        [&] {
            for (int c : percentColumns)
                for (int r = cells.Top; r <= cells.Bottom; ++r)
                    if (fGrid.GetBarGroup(c, r) != id)
                        return true;
            return false;
        },
        [&] {
            for (int c : percentColumns)
                for (int r = cells.Top; r <= cells.Bottom; ++r)
                    fGrid.SetBarGroup(c, r, id);
        });
}

// Begins the format painter from the current cell's row. The click has already checked the button,
// so each refusal has to uncheck it again.
void TBalanceFormatCommands::StartFormatPainter()
{
    if (!mayEdit(u"Format übertragen"_s)) {
        acCopyFormat->setChecked(false);
        return;
    }
    if (SelectedCells().Left < 0) {
        acCopyFormat->setChecked(false);
        return;
    }
    acCopyFormat->setChecked(true);
    fGrid.BeginCopyFormat(acCopyFormat);
    // Must be set before the next paint, because eventFilter ends a running copy that has no
    // source.
    fPainterSource = fGrid.GetRowObject(fGrid.Row());
    if (fView) {
        fView->BeginCopyFormat();
        fView->setFocus(Qt::OtherFocusReason);
    }
}

// Ends the mode from wherever it stands: after a drop, by the button, or from eventFilter. It may
// be called when no copy is running, since the grid is asked first.
void TBalanceFormatCommands::EndFormatPainter()
{
    if (fView)
        fView->EndCopyFormat();
    if (fGrid.ViewState().CopyingFormat())
        fGrid.EndCopyFormat();
    // Setting the check mark from code does not send triggered, so this does not come back here
    // through the button's handler.
    acCopyFormat->setChecked(false);
}

// The menu text of a number format, with a sample value shown in that format in brackets.
QString TBalanceFormatCommands::NumberFormatText(int Index)
{
    // The position is the format's index as stored in the cells, so new formats go at the end. The
    // menu shows this order too, which is why 3 and 4 decimals stand behind the hidden value.
    static const QString names[NumberFormatCount] = {
        u"&Standard"_s,
        u"Zahl mit &2 Dezimalstellen"_s,
        u"Zahl mit &1 Dezimalstelle"_s,
        u"Zahl &ohne Dezimalstellen"_s,
        u"&Prozent mit 2 Dezimalstellen"_s,
        u"Prozent mit 1 &Dezimalstelle"_s,
        u"Prozent o&hne Dezimalstellen"_s,
        u"Wert &ausblenden"_s,
        u"Zahl mit &3 Dezimalstellen"_s,
        u"Zahl mit &4 Dezimalstellen"_s,
        u"&Tausend mit 2 Dezimalstellen"_s,
        u"Tausend &mit 1 Dezimalstelle"_s,
        u"Tausend ohne Dezimalstellen"_s,
    };
    const QString &name = names[qBound(0, Index, NumberFormatCount - 1)];
    TCellObject sample;
    sample.NumberFormat = quint8(Index);
    sample.SetValue(1234.5678);
    const QString example = TBalanceGrid::FormatValue(sample, QString());
    // A format that shows nothing for the sample gets its name alone, without empty brackets.
    return example.isEmpty() ? name : u"%1 (%2)"_s.arg(name, example);
}

// Tells the user in which unit to type the levels, since they are compared with the value and not
// with the rounded or shortened display.
QString TBalanceFormatCommands::ThresholdUnitText(TBalanceGrid &Grid, int Col, int Row)
{
    const int format = Grid.GetNumberFormat(Col, Row);
    // Formats 4 to 6 are the percent ones in NumberFormatText. This test comes first, so a percent
    // column is explained as percent even if its cell has a thousands format.
    if (qobject_cast<TColObjPercent *>(Grid.GetColObject(Col)) || (format >= 4 && format <= 6))
        return u"Die Schwellen sind Prozentwerte: 12,5 steht für 12,5 %."_s;
    const QString currency = Grid.BaseCurrency().trimmed();
    const QString amounts =
        currency.isEmpty() ? u"volle Beträge"_s : u"volle Beträge in %1"_s.arg(currency);
    if (NumberFormatInfo(format).Thousands)
        return u"Die Schwellen sind %1, nicht Tausend wie die Zelle sie zeigt: "
               u"für 40 Tausend 40000 eingeben."_s.arg(amounts);
    return u"Die Schwellen sind %1, ohne Rundung der Anzeige."_s.arg(amounts);
}

// ---- the dialogs ----------------------------------------------------------------------------

TfCellNote::TfCellNote(const QString &Caption, const QString &Note, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"TfCellNote"_s);
    setWindowTitle(u"Notiz"_s);
    auto *label = new QLabel(Caption, this);
    label->setObjectName(u"lbNote"_s);
    memNote = new QPlainTextEdit(this);
    memNote->setObjectName(u"memNote"_s);
    memNote->setPlainText(Note);
    // Tab moves on to the buttons; otherwise it would put a tab character into the note and the
    // keyboard could not leave the field that way.
    memNote->setTabChangesFocus(true);
    memNote->setMinimumSize(320, 120);
    label->setBuddy(memNote);
    auto *hint = new QLabel(u"Eine leere Notiz wird gelöscht."_s, this);
    hint->setObjectName(u"lbHint"_s);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(memNote);
    layout->addWidget(hint);
    // Return makes a new line in the note, not OK
    AddOkCancelButtons(this, layout, [] { return true; })->setDefault(false);
}

QString TfCellNote::Note() const
{
    // trailing blank lines are no part of the note
    QString note = memNote->toPlainText();
    // Spaces and tabs at the end go as well: a text of "abc" followed by a space and two line
    // breaks gives "abc". A note of nothing but white space becomes empty.
    while (!note.isEmpty() && note.back().isSpace())
        note.chop(1);
    return note;
}

TfCellThresholds::TfCellThresholds(double Yellow, double Red, const QString &Unit, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"TfCellThresholds"_s);
    setWindowTitle(u"Ampelschwellen"_s);
    edYellow = new QLineEdit(numberText(Yellow), this);
    edYellow->setObjectName(u"edYellow"_s);
    edRed = new QLineEdit(numberText(Red), this);
    edRed->setObjectName(u"edRed"_s);
    auto *form = new QFormLayout;
    form->addRow(u"&Gelb ab:"_s, edYellow);
    form->addRow(u"&Rot ab:"_s, edRed);
    auto *hint = new QLabel(u"Rot über Gelb: Werte ab der Schwelle leuchten gelb bzw. rot.\n"
                            u"Rot unter Gelb: Werte bis zur Schwelle leuchten gelb bzw. rot.\n"
                            u"Beide Werte 0 schalten die Ampel aus."_s,
                            this);
    hint->setObjectName(u"lbHint"_s);
    auto *unit = new QLabel(Unit, this);
    unit->setObjectName(u"lbUnit"_s);
    unit->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(unit);
    layout->addLayout(form);
    layout->addWidget(hint);
    // OK runs Take, which either stores both levels or throws.
    AddOkCancelButtons(this, layout, [this] { return Take(); });
}

// Reads and checks both fields. Yellow 0 with red 5 is refused at yellow, 10 with 0 at red, and 5
// with 5 at red; 0 with 0 passes and turns the light off, and 10 with 5 passes as the falling
// direction.
bool TfCellThresholds::Take()
{
    // a refused field keeps the focus; the message names it and says why
    const auto refuse = [](QLineEdit *edit, const QString &message) {
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
        throw Exception(message);
    };
    // Returns only with a usable number, as refuse throws. An empty field counts as 0, and
    // infinite or undefined numbers are refused like text. Yellow is read first, so if both fields
    // are wrong it is the one named.
    const auto read = [&](QLineEdit *edit, const QString &field) {
        const QString text = edit->text().trimmed();
        double value = 0;
        if (!text.isEmpty() && !(TryStrToFloat(text, value) && std::isfinite(value)))
            refuse(edit, u"%1: \"%2\" ist keine Zahl."_s.arg(field, text));
        return value;
    };
    const double yellow = read(edYellow, u"Gelb ab"_s);
    const double red = read(edRed, u"Rot ab"_s);
    // the light shows only with both levels, and red and yellow need a gap between them
    if (yellow == 0 && red != 0)
        refuse(edYellow, u"Gelb ab: Die Ampel braucht beide Schwellen; ohne diese bleibt sie aus. "
                         u"Tragen Sie einen Wert ungleich 0 ein oder setzen Sie beide auf 0."_s);
    if (red == 0 && yellow != 0)
        refuse(edRed, u"Rot ab: Die Ampel braucht beide Schwellen; ohne diese bleibt sie aus. "
                      u"Tragen Sie einen Wert ungleich 0 ein oder setzen Sie beide auf 0."_s);
    if (yellow != 0 && yellow == red)
        refuse(edRed, u"Rot ab: Die Schwelle ist gleich der gelben; Gelb würde nie leuchten."_s);
    // Reached only when both fields have passed, so a refused entry never leaves one new and one
    // old level behind.
    fYellow = yellow;
    fRed = red;
    return true;
}

TfReferenceRow::TfReferenceRow(const QList<std::pair<int, QString>> &Rows, int Current,
                               QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"TfReferenceRow"_s);
    setWindowTitle(u"Bezugszeile"_s);
    auto *label = new QLabel(u"Die Prozentwerte der Auswahl beziehen sich auf die &Zeile:"_s, this);
    cbRow = new QComboBox(this);
    cbRow->setObjectName(u"cbRow"_s);
    cbRow->setMinimumContentsLength(30);
    // The width follows the minimum length and not the longest caption, so a long row text does
    // not stretch the dialog.
    cbRow->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    label->setBuddy(cbRow);
    // Each entry carries its row number as data, with 0 for none. As the first entry it becomes
    // the current one, and it stays so if Current is 0 or not among the rows.
    cbRow->addItem(u"(keine)"_s, 0);
    for (const auto &[row, caption] : Rows) {
        cbRow->addItem(caption.isEmpty() ? u"Zeile %1"_s.arg(row)
                                         : u"%1 (Zeile %2)"_s.arg(caption).arg(row),
                       row);
        if (row == Current)
            cbRow->setCurrentIndex(cbRow->count() - 1);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(cbRow);
    AddOkCancelButtons(this, layout, [] { return true; });
}

int TfReferenceRow::ChosenRow() const
{
    // Gives the number kept with the entry, not its position in the list; the two differ when rows
    // were left out.
    return cbRow->currentData().toInt();
}
