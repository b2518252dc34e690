#pragma once

// TfPrintPreview ("Druckvorschau"): one page of a strip-wise printout at a time, on a white
// page of the printer's paper size (A4 without a printer) at a zoom. The tool bar moves
// between strips ("Vorhergehende Seite" / "Nächste Seite") and pages, zooms by 1.2, sets up
// the printer and prints the whole printout or only the page shown. The status bar shows
// "Seite <page> <strip letter>" (strip a, b, ...).
//
// The preview draws through its source, so it knows nothing of what it shows;
// HalvoniPreviewSource gives the source of a report grid.

#include <QtCore/QSizeF>
#include <QtWidgets/QDialog>

#include <functional>
#include <memory>

class QLabel;
class QScrollArea;
class QSpinBox;
class QToolButton;
class THalvoniGrid;

struct TPrintPreviewSource
{
    // The paper in mm with its orientation.
    std::function<QSizeF()> PaperMM;
    // The number of strips and of pages per strip.
    std::function<std::pair<int, int>()> Counts;
    // Draws page Page of strip Strip (1-based) onto the painter of the white page area, at the
    // zoom (1.0: actual size at the screen's resolution).
    std::function<void(QPainter &Canvas, double Zoom, int Strip, int Page)> Draw;
    // The printer set-up (empty: the plain printer dialog).
    std::function<void()> PrinterSetup;
    // Prints on the printer: every page (-1, -1) or the one given.
    std::function<void(int Strip, int Page)> Print;
};

class TfPrintPreview : public QDialog
{
    Q_OBJECT

public:
    // PdfValue is kept for the callers; there is no PDF button here.
    TfPrintPreview(QWidget *AOwner, double PdfValue, TPrintPreviewSource Source);
    ~TfPrintPreview() override;

    int Strip() const { return fStrip; }
    int Page() const { return fPage; }
    int StripCount() const { return fStripCount; }
    int PageCount() const { return fPageCount; }
    double Zoom() const { return fZoom; }
    // The white page the printout is drawn on.
    QWidget *PageArea() const;
    // "a" for strip 1, "b" for 2 ...
    static QString StripLetter(int Strip);

    void SetStrip(int Strip);
    void SetPage(int Page);
    void SetZoom(double Zoom);

private:
    class TPageArea;
    void activate();
    void updateStatus();

    TPrintPreviewSource fSource;
    int fStrip = 1;
    int fPage = 1;
    int fStripCount = 1;
    int fPageCount = 1;
    double fZoom = 1.0;
    TPageArea *fPageArea = nullptr;
    QScrollArea *fScroll = nullptr;
    QSpinBox *fPageSpin = nullptr;
    QLabel *fStatus = nullptr;
    QLabel *fStripPanel = nullptr;
    QLabel *fPagePanel = nullptr;
};

// The preview's source over a report grid: the paper is the grid's (PrinterPaperMM), drawing
// goes through PrintHalvoniGrid, printing through PrintHalvoniReport.
TPrintPreviewSource HalvoniPreviewSource(THalvoniGrid &Grid);
// Shows the preview of the grid modally, maximised.
void ShowHalvoniPrintPreview(QWidget *Parent, THalvoniGrid &Grid);
