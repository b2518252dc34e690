#pragma once

// The window around one report: in design view the report designer (bands, elements,
// property panel, colours, fonts, grid, undo), in print view the preview with paging,
// printing and the transfer of the report's data to a spreadsheet.
//
// The datasets the report's detail bands name belong to the form: a descendant registers
// its queries in DataSets() before FormCreate runs, and so becomes a printable document
// of its own (the first one registered is the base dataset of new detail bands).
//
// Construction: the public constructor runs FormCreate at once. A descendant that has
// datasets or state of its own uses the protected constructor with TDeferFormCreate and
// calls FormCreate at the end of its own constructor (FormCreate is virtual, which a base
// constructor could not honour).
//
// Prints go to ReportPrinterTarget() (the program's printer); the print dialog is
// ReportPrintDialog(). Both are seams tests replace.

#include "reportengine/QvReport.h"
#include "reportengine/ReportDataSets.h"

#include <QtCore/QString>
#include <QtWidgets/QDialog>

#include <functional>
#include <memory>

class QLabel;
class QMenu;
class QScrollArea;
class QTimer;
class QToolBar;
class QToolButton;
class TQvReportView;

// The program's settings section and the clients' section. The report engine starts with
// its own; a program replaces them at its start.
QString &ReportProgramSection(); // "MORVEK software AG\Plexaro" at start
QString &ReportClientsSection(); // "MORVEK software AG\Mandanten" at start

// What the print dialog offers and what the user chose.
struct TReportPrintRange
{
    enum TKind { prAllPages, prSelection, prPageNums };
    int MinPage = 1;
    int MaxPage = 1;
    int FromPage = 1;
    int ToPage = 1;
    TKind Kind = prAllPages;
};
// The print dialog: true when the user confirmed (range holds the choice). Qt's print
// dialog on the program's printer unless replaced; an empty function restores it.
std::function<bool(QWidget *parent, TReportPrintRange &range)> &ReportPrintDialog();
// Where a print goes (called once per print). The program's printer unless replaced.
std::function<TReportPrinter()> &ReportPrinterTarget();

class TfReportPreview : public QDialog
{
    Q_OBJECT

public:
    // pDesignMode false: print view only (no designer controls, no save question).
    TfReportPreview(QWidget *owner, const QString &pDefaultFilename, bool pDesignMode);
    ~TfReportPreview() override;

    // Switches the view and loads DefaultFilename; a descendant calls it first.
    virtual void FormCreate();
    // Print view or design view by the preview button; without a sender always print
    // view, page 1.
    virtual void tbPreviewClick(bool withSender = true);
    // Prints; without a sender (or on a hidden form) without the dialog, all pages.
    virtual void tbPrintClick(bool withSender = true);
    // Whether the form may close: asks to save a changed report (not in print view only).
    virtual bool FormCloseQuery();

    // The dataset a new detail band is bound to; "???" when the form has none.
    QString BaseDataSetName;
    // The band kind of the band button: 0 none, 1 page header, 2 page footer, 3 detail,
    // 4 report header, 5 report footer, 6 group header, 7 group footer.
    int InsertBandType = 0;
    // The report file given to the constructor.
    QString DefaultFilename;
    // Created for print view only (cleared when the user switches to the designer).
    bool StartInPreview() const { return m_startInPreview; }

    TQvReport &Report() const { return *QvReport1; }
    TQvReportView *ReportView() const;
    TReportDataSets &DataSets() { return m_dataSets; }
    // The name the save and open dialogs propose (the file saved or loaded last).
    const QString &SaveFileName() const { return m_saveFileName; }
    // The document a print makes: the print queue's title and, without a printer, the name
    // of the PDF file offered. SetDocumentTitle's text, else the report's title, else the
    // window's.
    QString DocumentTitle() const;
    void SetDocumentTitle(const QString &title);

    // The commands of the tool bars (each also behind its button).
    void tbNewClick();
    void tbOpenClick();
    void tbSaveClick();
    void tbOLEtoExcelClick();
    void tbPrintSetupClick();
    void tbZoomInClick();
    void tbZoom100Click();
    void tbZoomOutClick();
    void tbFirstPageClick();
    void tbPreviousPageClick();
    void tbNextPageClick();
    void tbLastPageClick();
    void tbInsertBandClick();
    // A band kind chosen in the band button's menu (its tag); inserts one.
    void InsertBandMenuClick(int tag);
    void tbDeleteClick();
    void tbUndoClick();
    void LineColorClick();
    void FillColorClick();
    void FontClick();
    void ZOrderClick(int ofs);
    // The property timer's work: the inspector of the selection.
    void TimerPropEditorTimer();

protected:
    struct TDeferFormCreate
    {
    };
    TfReportPreview(QWidget *owner, const QString &pDefaultFilename, bool pDesignMode,
                    TDeferFormCreate);

    TQvReport *QvReport1 = nullptr;

    void done(int result) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
    TReportDataSets m_dataSets;
    bool m_startInPreview = false;
    QString m_saveFileName;
    QString m_documentTitle;
    QString m_openFileName;

    void BuildForm();
    void QvReport1Notification(TQvReportEvent event, int value);
    void QvReport1Select(TQvReportListItem *item, bool selected);
    void ShowPage();
    bool SaveTo(const QString &fileName);
    void PickColor(bool pen);
};
