#pragma once

// Prints a list as a table: a page head (an optional host part, the list's caption as
// title and a line of framed column headers), one line per row with the cell texts in
// display order, optional group sums whenever the sort column's value changes, framed
// sum lines supplied by the host before and after the rows, and a page foot with date,
// time and page number.
//
// All positions are in screen pixels (the painter is scaled from the printer's
// resolution), so a list prints as wide as it is shown; Zoom scales column widths and
// fonts.

#include <QtCore/QRect>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

class QPainter;
class TListRowSource;
class TPrinter;
class TListPrinter;

struct TListPrintOptions
{
    // Orientation for a document the print begins itself; nullopt keeps the printer's.
    std::optional<bool> Landscape = false;
    double LineHeight = 1.0; // factor of the row height
    bool PrintSelected = false;
    bool PrintGrouped = false;
    int FooterLines = 0; // rows kept free above the page foot
    bool WYSIWYG = true; // header boxes drawn as buttons
    bool GridLines = false;
    int SortColumn = 0;       // the column whose value separates groups; -1: none
    bool GroupByData = false; // groups by the rows' Data instead
};

struct TListPrintEvents
{
    // The host draws into the page head (may move PageRect.top down) or the page foot.
    std::function<void(TListPrinter &job, QPainter &canvas, QRect &pageRect)> PrintPageHeader;
    std::function<void(TListPrinter &job, QPainter &canvas, QRect &pageRect)> PrintPageFooter;
    // Fill SumTexts (one prepared entry per display position) for a framed line before
    // (OldSums) and after the rows; AnotherLine asks for one more line.
    std::function<void(TListPrinter &job, QStringList &sumTexts, bool &anotherLine)> OnPrintOldSums;
    std::function<void(TListPrinter &job, QStringList &sumTexts, bool &anotherLine)> OnPrintSums;
    // Gets the group's sums (formatted) and its last row; true prints the line.
    std::function<bool(TListPrinter &job, QStringList &sumTexts, int curItem, bool &anotherLine)>
        OnPrintGroup;
};

class TListPrinter
{
public:
    TListPrinter(TListRowSource &source, TPrinter &printer);
    ~TListPrinter();
    TListPrinter(const TListPrinter &) = delete;
    TListPrinter &operator=(const TListPrinter &) = delete;

    TListPrintOptions Options;
    TListPrintEvents Events;

    // Prints the list; a list without rows prints nothing. When the printer has a
    // document begun by the caller, the pages are added to it; otherwise the print
    // begins and ends its own document. A Print arriving while one runs (from an event
    // handler) is remembered and runs once the first has ended. Errors end the print
    // (its document is still ended) and pass on.
    void Print(double Zoom);
    bool IsPrinting() const { return m_printing; }

    // The current vertical position; the events may read and move it.
    int TopCounter = 0;
    TListRowSource &Source() const { return m_source; }
    TPrinter &Printer() const { return m_printer; }

    // Lines one event may ask for in a row: a handler that always sets AnotherLine stops
    // there instead of printing without end.
    static constexpr int MaxEventLines = 1000;

private:
    struct Job;
    void run(double zoom);

    TListRowSource &m_source;
    TPrinter &m_printer;
    bool m_printing = false;
    std::optional<double> m_pending;
};
