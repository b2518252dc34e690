/*
 * Passes Qt events to the report and takes its callbacks in return. Mouse, key and wheel handlers
 * call the report inside RunGuarded, while the three hooks set in the constructor let the report
 * ask for a repaint, a new placement or the focus. UpdatePlacement writes the screen resolution
 * into the report, asks it for its bounds and applies them; it runs at construction, from the
 * resize hook, after a change of parent and when the parent is resized. The report may die before
 * the view, so the handlers test the guarded pointer first.
 */
#include "reportengine/forms/QvReportView.h"

#include "foundation/uTrace.h"
#include "platform/Exception.h"
#include "platform/ExceptionText.h"
#include "platform/Guard.h"
#include "reportengine/QvReport.h"
#include "reportengine/forms/uPropertyEditor.h"

#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

struct TQvReportView::Private
{
    QPointer<TQvReport> report;
    QPointer<QWidget> panel;
    // The parent that carries this view's event filter. It is remembered apart from parentWidget()
    // so that the filter can be taken off the old parent after the view has moved to a new one.
    QPointer<QWidget> watchedParent;
    QList<QRect> outlines;

    // The scroll area whose viewport holds the view, else null.
    QScrollArea *ScrollArea(const QWidget *view) const
    {
        // A scroll area holds its widget inside the viewport, so the area is the grandparent. The
        // last test rejects a view that sits in some other child of the area.
        QWidget *viewport = view->parentWidget();
        auto *area = viewport ? qobject_cast<QScrollArea *>(viewport->parentWidget()) : nullptr;
        return area && area->viewport() == viewport ? area : nullptr;
    }
};

TQvReportView::TQvReportView(TQvReport *report, QWidget *parent)
    : QWidget(parent), d(std::make_unique<Private>())
{
    d->report = report;
    setObjectName(QStringLiteral("QvReport1"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    if (report) {
        // The outlines go only when the report itself asks for a repaint; the plain update() calls
        // of the mouse handlers leave them standing.
        report->OnInvalidate = [this](TQvReport *) {
            d->outlines.clear();
            update();
        };
        report->OnResize = [this](TQvReport *) { UpdatePlacement(); };
        report->OnSetFocus = [this](TQvReport *) { TakeFocus(); };
    }
    UpdatePlacement();
}

TQvReportView::~TQvReportView()
{
    if (d->watchedParent)
        d->watchedParent->removeEventFilter(this);
    // The hooks capture this view, so a report that lives on must not keep them.
    if (d->report) {
        d->report->OnInvalidate = nullptr;
        d->report->OnResize = nullptr;
        d->report->OnSetFocus = nullptr;
    }
}

TQvReport *TQvReportView::Report() const
{
    return d->report;
}

void TQvReportView::SetPropertyPanel(QWidget *panel)
{
    d->panel = panel;
    if (!d->report)
        return;
    d->report->Design.PropertyPanel = panel;
    if (!panel)
        return;
    if (!PropertyEditorHooks().MakeEditor)
        InstallPropertyEditorHooks();
    // a panel that goes first leaves the report without one
    connect(panel, &QObject::destroyed, d->report.data(), [report = d->report](QObject *gone) {
        // By the time this panel is destroyed the report may have been given another one, which
        // has to stay.
        if (report && report->Design.PropertyPanel == gone)
            report->Design.PropertyPanel = nullptr;
    });
}

QWidget *TQvReportView::PropertyPanel() const
{
    return d->panel;
}

void TQvReportView::EditProperties()
{
    if (TQvReport *report = d->report)
        RunGuarded(this, QStringLiteral("Eigenschaften"), [report] { report->EditProperties(); });
}

void TQvReportView::UpdatePlacement()
{
    TQvReport *report = d->report;
    // While the report is loading nothing happens here, not even the watching of the parent; a
    // later call has to make up for it.
    if (!report || report->IsLoading())
        return;
    QWidget *parent = parentWidget();
    // The filter moves along with the view: off the former parent, onto the new one. A call with
    // an unchanged parent does not install it again.
    if (parent != d->watchedParent) {
        if (d->watchedParent)
            d->watchedParent->removeEventFilter(this);
        d->watchedParent = parent;
        if (parent)
            parent->installEventFilter(this);
    }
    const int dpiX = logicalDpiX();
    const int dpiY = logicalDpiY();
    // The drill-down outlines are later converted with ScreenCaps, so it has to hold the same
    // resolution the placement is computed for.
    report->ScreenCaps.LogPixelsX = dpiX;
    report->ScreenCaps.LogPixelsY = dpiY;
    report->ScreenCaps.PhysicalOffsetX = 0;
    report->ScreenCaps.PhysicalOffsetY = 0;
    QScrollArea *area = d->ScrollArea(this);
    QPoint scroll;
    if (area)
        scroll = QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
    // Inside a scroll area the parent is the viewport, so this is the visible part. Without a
    // parent the size is Qt's invalid one, -1 by -1.
    const QSize client = parent ? parent->size() : QSize();
    const TQvReportPlacement placement = report->Placement(dpiX, dpiY, client, scroll);
    report->ScreenToCanvasX = placement.ScreenToCanvasX;
    if (area) {
        // the area centres a smaller widget and scrolls a larger one itself
        area->setAlignment(Qt::AlignCenter);
        resize(placement.Bounds.size());
    } else {
        setGeometry(placement.Bounds);
    }
    update();
}

void TQvReportView::TakeFocus()
{
    if (hasFocus())
        return;
    QScrollArea *area = d->ScrollArea(this);
    if (!area) {
        setFocus(Qt::OtherFocusReason);
        return;
    }
    // Both scroll values are read before the focus changes and written back after it, which undoes
    // any scrolling the focus change causes.
    const int h = area->horizontalScrollBar()->value();
    const int v = area->verticalScrollBar()->value();
    setFocus(Qt::OtherFocusReason);
    area->horizontalScrollBar()->setValue(h);
    area->verticalScrollBar()->setValue(v);
}

QList<QRect> TQvReportView::DrillDownOutlines() const
{
    return d->outlines;
}

QSize TQvReportView::sizeHint() const
{
    // UpdatePlacement has already given the view its size, so the hint asks for no other.
    return size();
}

void TQvReportView::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    TQvReport *report = d->report;
    if (!report) {
        painter.fillRect(rect(), palette().window());
        return;
    }
    // A failing paint must not raise a message box from every repaint: it is traced.
    try {
        report->PaintToCanvas(painter);
    } catch (const Exception &e) {
        TraceMsg(tkError, 0, QStringLiteral("TQvReport.Paint(): ") + e.Message(), e.Location());
    } catch (const std::exception &e) {
        TraceMsg(tkError, 0, QStringLiteral("TQvReport.Paint(): ") + ExceptionText(e));
    }
    // Drawn after the page and outside the try block, so the drag outline appears on top and even
    // when painting the page failed.
    report->PaintDragOutline(painter);
    if (!d->outlines.isEmpty()) {
        painter.save();
        painter.setPen(QPen(Qt::gray, 2));
        painter.setBrush(Qt::NoBrush);
        for (const QRect &r : std::as_const(d->outlines))
            painter.drawRect(r);
        painter.restore();
    }
}

void TQvReportView::mousePressEvent(QMouseEvent *event)
{
    // Taking the focus comes before MouseDown. A line edit of the inspector that loses it emits
    // editingFinished and writes its text to its entry before the click can change the selection.
    TakeFocus();
    TQvReport *report = d->report;
    if (!report || event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const QPoint pos = event->position().toPoint();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    RunGuarded(this, QStringLiteral("Maus"), [&] { report->MouseDown(pos, modifiers); });
    update();
    event->accept();
}

void TQvReportView::mouseMoveEvent(QMouseEvent *event)
{
    TQvReport *report = d->report;
    if (!report)
        return;
    const QPoint pos = event->position().toPoint();
    // During a drag with the left button down the view repaints only when the report says
    // something moved, and the cursor stays as it is. Otherwise the move is a hover: the result is
    // dropped and the cursor follows what lies under the mouse.
    if (report->Dragging() && event->buttons().testFlag(Qt::LeftButton)) {
        bool moved = false;
        RunGuarded(this, QStringLiteral("Maus"),
                   [&] { moved = report->MouseMove(pos, event->modifiers()); });
        if (moved)
            update();
    } else {
        RunGuarded(this, QStringLiteral("Maus"), [&] {
            report->MouseMove(pos, event->modifiers());
            setCursor(report->CursorAt(pos));
        });
    }
    event->accept();
}

void TQvReportView::mouseReleaseEvent(QMouseEvent *event)
{
    TQvReport *report = d->report;
    if (report && event->button() == Qt::LeftButton) {
        const QPoint pos = event->position().toPoint();
        const Qt::KeyboardModifiers modifiers = event->modifiers();
        RunGuarded(this, QStringLiteral("Maus"), [&] { report->MouseUp(pos, modifiers); });
        update();
    } else if (event->button() == Qt::RightButton) {
        TakeFocus();
    }
    event->accept();
}

void TQvReportView::mouseDoubleClickEvent(QMouseEvent *event)
{
    TQvReport *report = d->report;
    if (!report || event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const QPoint pos = event->position().toPoint();
    RunGuarded(this, QStringLiteral("Doppelklick"), [&] {
        const QList<TQvCoordListItem *> hits = report->DoubleClick(pos);
        for (const TQvCoordListItem *entry : hits) {
            // QRect's right() and bottom() are inclusive: left 10 and width 100 give 109. The
            // corners are converted one by one in place, and setCoords takes inclusive corners
            // again.
            QPoint tl = entry->ScreenRect.topLeft();
            QPoint br(entry->ScreenRect.right(), entry->ScreenRect.bottom());
            LogicalToScreen(report->ScreenCaps, tl, report->Zoom());
            LogicalToScreen(report->ScreenCaps, br, report->Zoom());
            QRect r;
            r.setCoords(tl.x(), tl.y(), br.x(), br.y());
            d->outlines.append(r);
        }
    });
    update();
    event->accept();
}

void TQvReportView::keyPressEvent(QKeyEvent *event)
{
    TQvReport *report = d->report;
    // Stays false without a report or when the call fails before the assignment; the key then goes
    // to QWidget, which lets the parent have it.
    bool handled = false;
    if (report)
        RunGuarded(this, QStringLiteral("Taste"),
                   [&] { handled = report->KeyDown(event->key(), event->modifiers()); });
    if (handled)
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void TQvReportView::wheelEvent(QWheelEvent *event)
{
    TQvReport *report = d->report;
    bool handled = false;
    if (report)
        RunGuarded(this, QStringLiteral("Zoom"), [&] {
            handled = report->MouseWheel(event->angleDelta().y(), event->modifiers());
        });
    if (handled)
        event->accept();
    else
        event->ignore(); // the scroll area around scrolls
}

bool TQvReportView::event(QEvent *event)
{
    // Qt sends ParentChange once the new parent is set, so UpdatePlacement already finds it
    // through parentWidget().
    const bool result = QWidget::event(event);
    // put into a scroll area (or another parent): placed anew there
    if (event->type() == QEvent::ParentChange)
        UpdatePlacement();
    return result;
}

bool TQvReportView::eventFilter(QObject *watched, QEvent *event)
{
    // The filter only listens: the base class returns false, so the parent still handles its own
    // resize.
    if (watched == d->watchedParent && event->type() == QEvent::Resize)
        UpdatePlacement();
    return QWidget::eventFilter(watched, event);
}
