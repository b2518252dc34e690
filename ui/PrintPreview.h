#pragma once

// The print preview of the programs: one page of a printout at a time, on a white page of
// the paper's size at a zoom, inside a dark scroll box that centres it.
//
// A printout is cut into strips (column ranges that did not fit the paper's width, named
// by letters a, b, ...) and each strip into pages; a printout without strips has one.
// The preview knows nothing of what it shows: it asks its source for the counts and lets
// it paint the page shown, and only that one, whenever the page area is painted.
//
// TPreviewScrollBox is the scroll box alone, for a window that shows its own page widget
// (the report designer's print view).
//
// TfPrintPreview ("Druckvorschau"): the tool bar moves between strips ("Vorhergehende
// Seite" / "Nächste Seite") and the pages of a strip, zooms by 1.2, sets up the printer
// and prints the whole printout or only the page shown. The status bar shows
// "Seite <page> <strip letter>".

#include <QtCore/QSizeF>
#include <QtWidgets/QDialog>
#include <QtWidgets/QScrollArea>

#include <functional>
#include <utility>

class QLabel;
class QPainter;
class QSpinBox;
class QToolButton;

struct TPrintPreviewSource
{
    // The paper in mm with its orientation (empty: A4 portrait).
    std::function<QSizeF()> PaperMM;
    // The number of strips and the pages of strip Strip (1-based).
    std::function<std::pair<int, int>(int Strip)> Counts;
    // Paints page Page of strip Strip (1-based) onto the painter of the white page area at
    // the zoom (1.0: actual size at the screen's resolution); PageSize is the area's size.
    std::function<void(QPainter &Canvas, double Zoom, int Strip, int Page, QSize PageSize)> Draw;
    // The printer set-up (empty: the plain printer dialog).
    std::function<void()> PrinterSetup;
    // Prints on the printer: every page (-1, -1) or the one given.
    std::function<void(int Strip, int Page)> Print;
};

// The dark scroll box that centres the page it holds. WheelSteps > 0 makes one notch of the
// mouse wheel (without Ctrl) scroll that many increments of the vertical scroll bar; 0
// leaves the wheel to the scroll area.
class TPreviewScrollBox : public QScrollArea
{
    Q_OBJECT

public:
    explicit TPreviewScrollBox(QWidget *Parent = nullptr);

    int WheelSteps() const { return fWheelSteps; }
    void SetWheelSteps(int Steps) { fWheelSteps = Steps; }

protected:
    void wheelEvent(QWheelEvent *Event) override;

private:
    int fWheelSteps = 0;
};

class TfPrintPreview : public QDialog
{
    Q_OBJECT

public:
    TfPrintPreview(QWidget *AOwner, TPrintPreviewSource Source);
    // PdfValue served a PDF button that the preview hides; it is kept for the callers.
    TfPrintPreview(QWidget *AOwner, double PdfValue, TPrintPreviewSource Source);
    ~TfPrintPreview() override;

    int Strip() const { return fStrip; }
    int Page() const { return fPage; }
    int StripCount() const { return fStripCount; }
    // The pages of the strip shown.
    int PageCount() const { return fPageCount; }
    double Zoom() const { return fZoom; }
    // The white page the printout is drawn on.
    QWidget *PageArea() const;
    TPreviewScrollBox *ScrollBox() const { return fScroll; }
    // "a" for strip 1, "b" for 2 ...
    static QString StripLetter(int Strip);

    void SetStrip(int Strip);
    void SetPage(int Page);
    void SetZoom(double Zoom);
    // Asks the source for the paper and the counts again (after a printer set-up).
    void Reload();

private:
    class TPageArea;
    void takeCounts();
    void updateStatus();

    TPrintPreviewSource fSource;
    int fStrip = 1;
    int fPage = 1;
    int fStripCount = 1;
    int fPageCount = 1;
    double fZoom = 1.0;
    TPageArea *fPageArea = nullptr;
    TPreviewScrollBox *fScroll = nullptr;
    QSpinBox *fPageSpin = nullptr;
    QLabel *fStatus = nullptr;
    QLabel *fStripPanel = nullptr;
    QLabel *fPagePanel = nullptr;
    QToolButton *fPrevStrip = nullptr;
    QToolButton *fNextStrip = nullptr;
    QToolButton *fPrevPage = nullptr;
    QToolButton *fNextPage = nullptr;
    // "100 %": shows the zoom, a click gives the actual size
    QToolButton *fZoomButton = nullptr;
};
