#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <optional>

// A spreadsheet workbook held in memory and written as an .xlsx file: sheets of typed
// cells (numbers, texts, formulas), cell formats, column widths, merged ranges, print
// titles and orientation. It stands in for a spreadsheet program driven by automation:
// callers fill it cell by cell and hand the file to the desktop's program.
//
// - Rows and columns count from 0 here (the file's own counting).
// - A text cell stays text whatever it looks like ("0815", "+49", "=A1"); a number
//   keeps the full double; a date is a number (days since 30.12.1899, the file's own
//   date serial) with a date format.
// - Formats overlay each other the way a spreadsheet program applies them to ranges:
//   a property set on a range replaces that property in every cell of the range and
//   leaves the cells' other properties alone; a property set on whole columns also
//   applies to cells written there later.
// - Colours are RGB values 0xRRGGBB.
// - Number formats are in the file's neutral form ("#,##0.00", "dd.mm.yyyy");
//   NeutralNumberFormat and NeutralDateFormat translate the localised ones.
// - Chart sheets hold one chart over ranges of the worksheets; they follow the
//   worksheets in the file.

enum class THorzAlign { General, Left, Center, Right };
enum class TVertAlign { Bottom, Top, Center };
// The plain weights first; the dashed and dotted lines after them (numbers are kept).
enum class TBorderLine {
    None,
    Thin,
    Medium,
    Thick,
    Dashed,
    Dotted,
    DashDot,
    DashDotDot,
    MediumDashed,
    MediumDashDot,
    MediumDashDotDot,
};

struct TCellFormat
{
    std::optional<QString> FontName;
    std::optional<double> FontSize; // points
    std::optional<bool> Bold;
    std::optional<bool> Italic;
    std::optional<bool> Underline;
    std::optional<bool> StrikeOut;
    std::optional<bool> Wrap;
    std::optional<quint32> FontColor; // RGB
    std::optional<quint32> BackColor; // RGB, a solid fill
    std::optional<THorzAlign> HorzAlign;
    std::optional<TVertAlign> VertAlign;
    std::optional<QString> NumberFormat; // neutral form
    std::optional<TBorderLine> BorderTop;
    std::optional<TBorderLine> BorderLeft;
    std::optional<TBorderLine> BorderBottom;
    std::optional<TBorderLine> BorderRight;
    std::optional<quint32> BorderTopColor; // RGB
    std::optional<quint32> BorderLeftColor;
    std::optional<quint32> BorderBottomColor;
    std::optional<quint32> BorderRightColor;

    // The properties set in other replace ours.
    void Overlay(const TCellFormat &other);
    bool IsEmpty() const;
    bool operator==(const TCellFormat &) const = default;
};

enum class TCellKind { Empty, Number, Text, Formula };

struct TCellValue
{
    TCellKind Kind = TCellKind::Empty;
    double Number = 0; // the number, or the formula's last value
    QString Text;      // the text, or the formula ("=SUM(A1:A3)")
};

// The limits of the file format.
constexpr int WorkbookMaxRows = 1048576;
constexpr int WorkbookMaxColumns = 16384;
constexpr int WorkbookMaxTextLength = 32767;
constexpr int WorkbookMaxSheetNameLength = 31;

class TWorkbook;

// ---- Charts ---------------------------------------------------------------------------

enum class TChartKind { Column, Line, Pie };

// A block of a worksheet's cells (both corners included, 0-based).
struct TChartRange
{
    QString Sheet;
    int Row1 = 0;
    int Col1 = 0;
    int Row2 = 0;
    int Col2 = 0;
    bool operator==(const TChartRange &) const = default;
};

struct TChartSeries
{
    // Shown in the legend of a column or line chart; empty: the file's default.
    // Always a text (a name starting with "=" is no reference).
    QString Name;
    TChartRange Categories; // the labels
    TChartRange Values;     // the numbers
    // Fill of each point (RGB) in point order; missing ones are left automatic.
    QList<quint32> PointColors;
    // The line of a line series (RGB); nullopt: automatic.
    std::optional<quint32> LineColor;
};

struct TChart
{
    TChartKind Kind = TChartKind::Column;
    QList<TChartSeries> Series;
    // Always a text (a title starting with "=" is no reference); nullopt: no title.
    std::optional<QString> Title;
    bool Legend = true;
    // Tick marks outside the plot and the category labels at the low end of the value
    // axis (below negative bars rather than across them).
    bool CategoryLabelsLow = false;
};

struct TChartSheet
{
    QString Name;
    TChart Chart;
};

class TWorksheet
{
public:
    ~TWorksheet();
    TWorksheet(const TWorksheet &) = delete;
    TWorksheet &operator=(const TWorksheet &) = delete;

    const QString &Name() const;
    TWorkbook &Workbook() const;

    // Cells outside the sheet's limits raise EInvalidArgument. Texts longer than the
    // file allows are cut (and traced).
    void SetNumber(int row, int col, double value);
    void SetText(int row, int col, const QString &text);
    // A formula in the file's neutral language ("=SUM(D4:D6)") and the value it has
    // now, which readers that do not calculate show.
    void SetFormula(int row, int col, const QString &formula, double value = 0);
    // A date-time as a number with the given date format (neutral form).
    void SetDate(int row, int col, double dateTime, const QString &numberFormat);
    // Removes the value, keeps the format.
    void ClearValue(int row, int col);
    TCellValue Value(int row, int col) const;

    // Formats every cell of the range (both corners included).
    void FormatRange(int row1, int col1, int row2, int col2, const TCellFormat &format);
    // Formats whole columns: their cells now and those written later.
    void FormatColumns(int col1, int col2, const TCellFormat &format);
    // The format a cell is written with.
    TCellFormat EffectiveFormat(int row, int col) const;

    // Width in characters of the default font (0 .. 255).
    void SetColumnWidth(int col, double width);
    // Fits the width to the texts and numbers now in the column (merged cells left out).
    void AutoFitColumn(int col);
    void SetColumnHidden(int col, bool hidden);
    // Width in characters; columns never sized have the file's default width (8.43).
    double ColumnWidth(int col) const;
    bool ColumnHidden(int col) const;
    // A hidden row keeps its cells; the reading program does not show it.
    void SetRowHidden(int row, bool hidden);
    bool RowHidden(int row) const;

    // Merges a range; the top-left cell's value and format show for all of it.
    void Merge(int row1, int col1, int row2, int col2);
    struct TRange
    {
        int Row1, Col1, Row2, Col2;
        bool operator==(const TRange &) const = default;
    };
    QList<TRange> Merges() const;

    // Rows repeated at the top of every printed page; first < 0 removes them.
    void SetPrintTitleRows(int first, int last);
    std::optional<std::pair<int, int>> PrintTitleRows() const;
    // Columns repeated at the left of every printed page; first < 0 removes them.
    void SetPrintTitleColumns(int first, int last);
    std::optional<std::pair<int, int>> PrintTitleColumns() const;
    // Landscape or portrait; nullopt leaves it to the reading program.
    void SetLandscape(std::optional<bool> landscape);
    std::optional<bool> Landscape() const;

    bool Protected() const;
    void SetProtected(bool on);

    // One more than the last row or column holding a value or a format; 0 when empty.
    int UsedRows() const;
    int UsedColumns() const;

private:
    friend class TWorkbook;
    TWorksheet(TWorkbook &book, const QString &name);
    struct Private;
    std::unique_ptr<Private> d;
};

class TWorkbook
{
public:
    TWorkbook();
    ~TWorkbook();
    TWorkbook(const TWorkbook &) = delete;
    TWorkbook &operator=(const TWorkbook &) = delete;

    int SheetCount() const;
    TWorksheet &Sheet(int index) const; // 0-based; outside raises EListError
    // Index of the sheet of that name; -1 when none.
    int IndexOfSheet(const QString &name, Qt::CaseSensitivity cs = Qt::CaseInsensitive) const;
    // Inserts a new sheet at index (-1: at the end) and returns it. The name is checked
    // as RenameSheet checks it.
    TWorksheet &AddSheet(const QString &name, int index = -1);
    // Raises EInvalidArgument with a German message for a name that the file format
    // does not allow (empty, over 31 characters, one of : \ / ? * [ ], an apostrophe
    // at the start or end) or that another sheet has (ignoring case).
    void RenameSheet(int index, const QString &name);
    void DeleteSheet(int index);

    // Chart sheets, after the worksheets in the file; their names share the worksheets'
    // rules and must differ from every sheet's. The last one added is the sheet the
    // reading program opens with. Ranges are checked when the file is written: a range
    // on a missing sheet raises EInOutError there.
    TChartSheet &AddChartSheet(const QString &name);
    int ChartSheetCount() const;
    TChartSheet &ChartSheet(int index) const; // 0-based; outside raises EListError

    // Writes the .xlsx file whole: into a temporary file beside it, then renamed over
    // the target, so that a failure leaves an existing file as it was. Raises
    // EInOutError with a German message. A workbook without sheets gets one empty
    // sheet in the file.
    void SaveAs(const QString &fileName) const;
    // SaveAs streams the rows into the file and holds no second copy of the cells (a
    // workbook with chart sheets hands its cells to the writer, whose charts take the values
    // they show from there). On, the cells always go through the writer's own cell store:
    // the same file with every cell held twice, the reference the tests compare with.
    void SetWriteCellsThroughLibrary(bool on);

    // A format overlay is interned: equal formats share one index.
    int InternFormat(const TCellFormat &format);
    const TCellFormat &FormatAt(int index) const;

private:
    friend class TWorksheet;
    struct Private;
    std::unique_ptr<Private> d;
};

// Translates a number format written with the user's separators ("#.##0,00" under
// German settings) into the neutral form ("#,##0.00"). Quoted texts and characters
// after a backslash stay as they are.
QString NeutralNumberFormat(const QString &localized, QChar decimalSeparator,
                            QChar thousandSeparator);
// Translates a date format of the class library ("dd/mm/yyyy hh:nn", "/" standing for
// the date separator, "nn" for minutes) or a German one ("TT.MM.JJJJ") into the
// neutral form ("dd.mm.yyyy hh:mm").
QString NeutralDateFormat(const QString &format, QChar dateSeparator, QChar timeSeparator);
