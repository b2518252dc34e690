#pragma once

#include <QtCore/QString>
#include <QtGui/QPageLayout>

#include <memory>

class QPainter;
class QPrinter;

// The program's current printer, used the way the class library's printer object is:
// a document is begun, painted page by page on its canvas and ended. Code that prints
// asks Printing() to learn whether a caller has begun a document it should add to.
// Tests point Device() at a PDF file.
class TPrinter
{
public:
    TPrinter();
    ~TPrinter();
    TPrinter(const TPrinter &) = delete;
    TPrinter &operator=(const TPrinter &) = delete;

    // The Qt printer behind it: its printer name, output file, page size.
    QPrinter &Device() const;
    QString PrinterName() const;

    // The title the print queue shows for the next document.
    QString Title() const;
    void SetTitle(const QString &title);
    bool Landscape() const;
    // Changes take effect with the next document.
    void SetLandscape(bool landscape);

    // Makes the device ready for one document, the one way every print of the programs
    // goes: a file the user chose for the printer stays the output; else the system's
    // printer chosen in PrinterSelection(); and where the system has no printer, the user is
    // offered a PDF file ("In PDF-Datei drucken", the title saying that no printer is set up),
    // for this document only. False when the user declined the file: nothing is printed.
    bool ChooseOutput();
    // Begins a document on page 1 on the output ChooseOutput() chose (EAbort, which ends
    // the print without a word, when the user declined the PDF file); raises EInOutError
    // with a German message when the printer or file cannot take it (and when a document
    // is already begun).
    void BeginDoc();
    // Ends the document: the pages go to the printer or file.
    void EndDoc();
    // Drops the document; a file output is removed.
    void Abort();
    void NewPage();
    bool Printing() const;
    // The document's painter; nullptr unless Printing().
    QPainter *Canvas() const;
    int PageNumber() const;

    // The printable area of a page in device pixels and the device's resolution.
    int PageWidth() const;
    int PageHeight() const;
    int ResolutionX() const;
    int ResolutionY() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The program's printer, part of the run state (a reset gives a fresh one).
TPrinter &Printer();

// The orientation of the program's printer; portrait when the printer cannot be asked.
QPageLayout::Orientation GetPrinterOrientation();
// Whether the program's printer has a document begun; false when it cannot be asked.
bool PrinterIsPrinting();
