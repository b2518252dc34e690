#pragma once

// The report control's widget: it shows a TQvReport (the design view or the current page of
// the print view) and is its designer surface. The document decides everything; the view
// paints it through PaintToCanvas, sizes and places itself from the report's Placement, and
// hands mouse, key and wheel events to the report's designer operations.
//
// A host form creates the view on the report it owns and, for the designer, gives it the
// panel the inspector is built on:
//
//     auto *view = new TQvReportView(report, scrollArea);
//     scrollArea->setWidget(view);          // centred while smaller than the area
//     view->SetPropertyPanel(pnlProperties);
//
// The view owns nothing but a guarded pointer to the report. It installs the report's
// OnResize, OnInvalidate and OnSetFocus hooks (and takes them back when it goes); the host keeps
// the report's other events (OnNotification, OnSelect, OnElementDblClick ...). Inside a QScrollArea
// the area positions the view; in any other parent the view moves itself to the report's placement
// and follows the parent's resizing.

#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtWidgets/QWidget>

#include <memory>

class TQvReport;

class TQvReportView : public QWidget
{
    Q_OBJECT

public:
    explicit TQvReportView(TQvReport *report, QWidget *parent = nullptr);
    ~TQvReportView() override;

    // Null once the report is gone.
    TQvReport *Report() const;

    // The panel the report builds the inspector of its selection into (its PropertyPanel);
    // installs the property editor's hooks when nobody has. Null removes the panel.
    void SetPropertyPanel(QWidget *panel);
    QWidget *PropertyPanel() const;
    // Builds the inspector of the present selection on the panel (design mode only).
    void EditProperties();

    // Size and place again from the report (zoom, page size, the parent's client size).
    void UpdatePlacement();
    // Takes the focus; a scroll area around the view keeps its scroll position.
    void TakeFocus();

    // The rectangles (device pixels) the last drill-down double click outlined; they go
    // with the next repaint the report asks for.
    QList<QRect> DrillDownOutlines() const;

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
