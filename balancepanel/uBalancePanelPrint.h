#pragma once

// Printing the balance worksheet: the sheet is cut into column ranges that fit the page
// width (the title columns repeat in every range, a page-break column ends a range) and each
// range into pages by height (a row that would pass 95 % of the printable height, and every
// page-break row, starts a new page; the heading rows repeat on every page). Optionally the
// single accounts of account rows follow their row in italics.
//
// The layout is a pure function of the sheet's sizes (LayoutBalancePrint), shared by the
// printed document and the preview; painting one page goes through the column objects' cell
// drawing (uBalancePanelPaint), as on the screen. Every page is laid out and counted even
// when only one is drawn.
//
// Logical units are the grid's pixels scaled by the print scale: a column of 96 pixels is one
// inch times the scale on paper.

#include <QtCore/QList>
#include <QtCore/QPoint>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <map>

class QPainter;
class QPagedPaintDevice;
class TBalanceGrid;
class TResultListItem;

// What the layout needs of a sheet; index 0 of the lists is the object column.
struct TBalancePrintSheet
{
    QList<int> ColWidths;    // pixels
    QList<bool> ColPrinted;  // a column object that is Visible
    QList<bool> ColPageEnd;  // a page-break column
    QList<int> RowHeights;   // pixels
    QList<int> RowTypes;     // TRowType; -1 without a row object
    QList<bool> RowVisible;  // Visible and within the print level
    QList<int> AccountLines; // single-account lines under the row
    QList<int> AccountLineHeights;
    int HeaderLines = 0;
    int LeftMarginLines = 0;
};

struct TBalancePrintItem
{
    enum TKind { ikRow, ikHeading, ikAccount };
    TKind Kind = ikRow;
    int Row = 0;
    int Line = 0; // the single-account line
    int Y = 0;
    int Height = 0;
    bool operator==(const TBalancePrintItem &) const = default;
};

struct TBalancePrintPage
{
    int Range = 1; // from 1
    int Page = 1;  // from 1 within the range
    QList<TBalancePrintItem> Items;
};

struct TBalancePrintRange
{
    int First = 0;
    int Last = 0;
    int Width = 0;         // of the title columns and the range's columns
    bool Lettered = false; // the footer names the range by its letter
};

struct TBalancePrintLayout
{
    QList<int> TitleColumns;
    QList<TBalancePrintRange> Ranges;
    QList<TBalancePrintPage> Pages;
    // The pages of range Range (from 1).
    int PageCount(int Range) const;
};

// The columns First..Last of a range starting at First (at least after the title columns),
// and the width they take with the title columns.
int FitColumnRange(const TBalancePrintSheet &Sheet, int Width, int &First, int &Last);
// The whole print run's pages in a printable area of Width x Height logical units.
TBalancePrintLayout LayoutBalancePrint(const TBalancePrintSheet &Sheet, int Width, int Height);

// The footer's page text: "Seite 3" or, with several ranges, "Seite 3 b".
QString BalancePrintPageText(int Page, int Range, bool Lettered);
// The footer's mark of a page that shows values not computed anew (printed in dark grey).
QString NotRecalculatedText();

// The texts of a row's single-account lines, one list of column texts (index 0 unused) per
// line: values of the period, plan and value-line columns from their GetData, the results of
// difference columns over two of them, the account text in the other columns. A line is one
// (company, account) of any column's results, in that order, whichever column stands last;
// each column shows its own value for that account (0 where its results lack it). The name
// is the master's (as the last balance or plan column has it), else the one another column
// gives, else "Konto N". Divisions by zero give empty texts. With the grid's PrintNoZero,
// lines that are 0 in every value column from column 2 on are left out.
QList<QStringList> SingleAccountLines(TBalanceGrid &Grid, int Row);

// The account text of a single-account line: TResultListItem::AccountStr (which reads the
// company list) unless another is installed; returns the previous one.
using TSingleAccountText = std::function<QString(const TResultListItem &)>;
TSingleAccountText SetSingleAccountText(TSingleAccountText Text);

// The sheet as the layout sees it, with the single-account texts of the rows (when the grid
// prints accounts) in Accounts; OnRow is told each row before its single accounts are read.
TBalancePrintSheet BalancePrintSheet(TBalanceGrid &Grid,
                                     std::map<int, QList<QStringList>> *Accounts = nullptr,
                                     const std::function<void(int)> &OnRow = {});

// Prints every page (or the selected range and page) on a paged device (a printer, a PDF
// writer): the device's pages follow the layout. Range and Page as for TBalanceGrid::Print.
void PrintBalanceOnDevice(TBalanceGrid &Grid, QPagedPaintDevice &Device, int &Range, int &Page,
                          double Scale = 1.0);
// The layout a print uses on a printable area of PageSize device pixels at the device's
// resolution: the ranges and the pages of each (what a preview pages through).
TBalancePrintLayout BalancePrintLayoutFor(TBalanceGrid &Grid, QSize PageSize, int DpiX, int DpiY,
                                          double Scale = 1.0);
// Writes the whole sheet as a PDF file (A4, portrait unless landscape); raises EInOutError
// with a German message when the file cannot be written.
void PrintBalanceToPdf(TBalanceGrid &Grid, const QString &FileName, bool Landscape = false);
