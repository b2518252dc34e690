#pragma once

#include "platform/DateTime.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

class TWorkbook;
class TWorksheet;

// Which spreadsheet program a THojaCalc is connected to.
enum TTipoHojaCalc { thcError = 0, thcNone = 1, thcExcel = 2, thcOpenOffice = 3 };

// Spreadsheet automation: a caller fills a worksheet cell by cell without knowing which
// program the user has. Here the "program" is our own workbook writer (TWorkbook), so
// both kinds connect whenever the writer is there; the document is an in-memory
// workbook. Showing the document (Visible) is ShowWorkbook below. Printing through the spreadsheet
// program is not possible this way: the print operations raise an Exception.
//
// Rows and columns count from 1. Operations that need a document do nothing (or
// return false, 0 or an empty text) when none is loaded.
class THojaCalc
{
public:
    // Connects (Tipo becomes the wished kind; thcNone means Excel) and creates a new
    // empty workbook with one sheet. thcError raises "THojaCalc.create failed, may be
    // no Office is installed?".
    THojaCalc(TTipoHojaCalc MyTipo, bool MakeVisible);
    // Opens the file Name: with MakeVisible the file is handed to the desktop's program.
    // The file's cells are not read: DocLoaded stays false. A file that does not exist
    // raises an Exception.
    THojaCalc(const QString &Name, bool MakeVisible);
    // Unless KeepAlive, the document is dropped. With KeepAlive and Visible, changes
    // made since it was last shown are shown now.
    ~THojaCalc();
    THojaCalc(const THojaCalc &) = delete;
    THojaCalc &operator=(const THojaCalc &) = delete;

    TTipoHojaCalc Tipo() const;
    bool ProgLoaded() const;
    bool DocLoaded() const;
    bool IsExcel() const { return Tipo() == thcExcel; }
    bool IsOpenOffice() const { return Tipo() == thcOpenOffice; }
    // The document's file name (set by SaveDocAs, used by SaveDoc).
    QString FileName() const;
    void SetFileName(const QString &name);

    bool Visible() const;
    // Switching it on shows the document (see above).
    void SetVisible(bool value);
    bool KeepAlive() const;
    void SetKeepAlive(bool value);

    // The in-memory document and its active sheet, for formatting beyond the operations
    // below; nullptr without a document.
    TWorkbook *Document() const;
    TWorksheet *ActiveSheet() const;

    // Saves to FileName; raises an Exception when the document has no file name yet.
    bool SaveDoc();
    // Saves as Name (always the .xlsx format: a name ending in ".xls", or any name with
    // AsExcel97, gets the extension ".xlsx"); FileName becomes the name written.
    bool SaveDocAs(const QString &Name, bool AsExcel97 = false);
    // Raise an Exception: the spreadsheet program cannot be asked to print.
    bool PrintDoc();
    void ShowPrintPreview();
    bool PrintActiveSheet();
    bool PrintSheetsUntil(const QString &LastSheetName);

    int CountSheets() const;
    // Activates sheet nIndex (from 1), adding sheets "Nueva hoja <n>" up to it; below 1
    // raises "Can not activate sheet #<n>".
    bool ActivateSheetByIndex(int nIndex);
    // Without CaseSensitive the names are compared ignoring case; when none matches,
    // the active sheet stays and the result is false. With CaseSensitive a missing
    // sheet raises an Exception.
    bool ActivateSheetByName(const QString &SheetName, bool CaseSensitive);
    QString ActiveSheetName() const;
    // The name passes ValidSheetName first.
    void SetActiveSheetName(const QString &Value);
    bool IsActiveSheetProtected() const;
    // A new sheet (name through ValidSheetName) after the active one (Excel) or as the
    // second sheet (OpenOffice); it becomes the active sheet.
    void AddNewSheet(const QString &NewName);

    // A number with its full precision.
    void SendNumber(int row, int col, double v);
    // A date value with the user's short date format.
    void SendDate(int row, int col, TDateTime v);
    // A text cell, whatever the text looks like.
    void PutCellText(int row, int col, const QString &text);
    // A formula ("=SUM(A1:A3)", neutral language); a text without "=" is a number when
    // it reads as one (with a decimal point), else a text. The value shown by readers
    // that do not calculate is worked out for "=<number>" and "=SUM(<range>)"; other
    // formulas show 0 until the program calculates.
    void PutCellFormula(int row, int col, const QString &text);
    void Bold(int row, int col);
    void Italic(int row, int col);
    // color: a TColor (BGR, $00BBGGRR).
    void BackgroundColor(int row, int col, qint32 color);
    void FontSize(int row, int col, int size);
    // width in 1/100 mm: the column gets width / 300 characters (halves to even, at most
    // 255); 0 hides the column; a negative width fits it to its contents.
    void ColumnWidth(int col, int width);

    // Every ":", "/", "\", "?", "*", "[", "]" and double quote becomes "_"; a blank
    // result becomes "Plan" and the sheet count; cut to 31 characters.
    QString ValidSheetName(const QString &Name) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The program that opens a saved workbook for the user: true when it could be handed
// over. The default asks the desktop (xdg-mime, QDesktopServices). Tests install their
// own (part of the run state); an empty function restores the default. Returns the
// previous one.
using TSpreadsheetOpener = std::function<bool(const QString &fileName)>;
TSpreadsheetOpener SetSpreadsheetOpener(TSpreadsheetOpener opener);

// Where a program keeps its files (the invoice book: the client's folder): the folder
// ShowWorkbook offers when its caller names none. Part of the run state; empty: none.
void SetWorkbookFolder(const QString &folder);

// Shows a finished workbook to the user: saved as "<Name>.xlsx" in the user's own hand-over
// folder (the program's cache folder, else a private folder below the temporary folder) and
// handed to the desktop's program. Where there is none, the user is asked where to save it
// ("Speichern unter", starting in Folder, else in the program's folder of SetWorkbookFolder,
// else in the documents folder, whichever is given first and exists) and told where it went;
// cancelled, nothing is kept. A failed save says why and asks again. Gives back where the
// workbook went (the file handed over, or the one the user chose), empty when cancelled.
QString ShowWorkbook(const TWorkbook &Book, const QString &Name, const QString &Folder = QString());
