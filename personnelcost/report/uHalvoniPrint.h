#pragma once

// Printing the report worksheet. The grid is printed in vertical strips of columns, each
// strip over all rows: the first LeftMarginLines columns repeat on every strip, a
// page-break column ends its strip, and the first HeaderLines rows repeat below the header
// box of every page after the first. A page ends when the next row would reach below 95 %
// of the printable height, and at every page-break line (which is not printed itself).
//
// Logical units are the grid's screen pixels at the print scale: a logical inch holds
// round(PixelsPerInch / PrintScale) units, so PrintScale 2 prints everything twice as
// large. The layout (which rows and columns go on which page) depends only on the grid and
// the paper, so preview and print break their pages alike; the painter's transform maps
// logical units onto the device (and the preview's zoom).
//
// Every page gets a header box (title, program version, currency, report month, date and
// time of printing) and a footer (report date, optional file name, page number within the
// strip).

#include <QtCore/QPoint>
#include <QtCore/QSize>
#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <functional>
#include <vector>

class QPainter;
class QPagedPaintDevice;
class THalvoniGrid;

// One strip: its columns in print order (the repeated ones first) and the range of the
// grid's columns it covers beyond them.
struct THalvoniPrintStrip
{
    int First = 0;
    int Last = 0;
    std::vector<int> Columns;
    int Width = 0; // logical units
};

// One row on a page at its top y (logical units from the printable area's top).
struct THalvoniPrintRow
{
    int Row = 0;
    int Y = 0;
};

// One page of every strip: the rows drawn on it, repeated header rows included.
struct THalvoniPrintPage
{
    std::vector<THalvoniPrintRow> Rows;
};

struct THalvoniPrintLayout
{
    int Width = 0;        // printable width, logical units
    int Height = 0;       // printable height, logical units
    int HeaderHeight = 0; // the header box with the gap below it
    std::vector<THalvoniPrintStrip> Strips;
    // The pages are the same for every strip (rows do not depend on the columns).
    std::vector<THalvoniPrintPage> Pages;

    int StripCount() const { return int(Strips.size()); }
    int PageCount() const { return int(Pages.size()); }
};

// A length of Millimetres in logical units at the grid's resolution and print scale.
int HalvoniPrintMM(const THalvoniGrid &Grid, double Millimetres);
// Logical units per inch: round(PixelsPerInch / PrintScale).
int HalvoniPrintUnitsPerInch(const THalvoniGrid &Grid);

// The layout for a printable area of Width x Height logical units.
THalvoniPrintLayout ComputeHalvoniPrintLayout(const THalvoniGrid &Grid, int Width, int Height);
// The layout on paper of PaperMM (orientation applied) less the grid's margins.
THalvoniPrintLayout ComputeHalvoniPrintLayout(const THalvoniGrid &Grid, const QSizeF &PaperMM);

// Where the pages are drawn: a painter begun on the device, the device's resolution, where
// the paper's top-left corner lies in the painter's coordinates (minus the printer's
// unprintable offset), the paper size, and how the next page begins (nullptr for a canvas
// that shows one page). Scale enlarges on top of the print scale (the preview's zoom).
struct THalvoniPrintTarget
{
    QPainter *Canvas = nullptr;
    int Dpi = 96;
    QPoint PaperOrigin;
    QSizeF PaperMM{210.0, 297.0};
    double Scale = 1.0;
    std::function<void()> NewPage;
};

// The target for a paged device (a printer or a PDF writer) with the painter begun on it.
THalvoniPrintTarget HalvoniPrintTarget(QPainter &Canvas, QPagedPaintDevice &Device);

struct THalvoniPrintResult
{
    int Strips = 0;
    int Pages = 0;   // pages of a strip
    int Printed = 0; // pages drawn
};

// Draws the grid. Strip and Page (1-based) choose the one page to draw; -1 draws every page,
// beginning each after the first with Target.NewPage. IsPrinting is set meanwhile; the
// grid's left column follows the strips and is 1 afterwards. A failure ends the strips and
// raises Exception "Beim Ausdruck ist ein Fehler aufgetreten." with the failure's message
// (the pages drawn so far stay on the device; the caller decides whether its job is
// aborted). WithProgress shows the progress display per strip.
THalvoniPrintResult PrintHalvoniGrid(THalvoniGrid &Grid, const THalvoniPrintTarget &Target,
                                     int Strip = -1, int Page = -1, bool WithProgress = false);
