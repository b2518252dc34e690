#pragma once

// The printer, the print preview and the spreadsheet hand-over of the balance worksheet:
// InstallBalancePrinting gives the core its printer (the program's printer) and its
// workbook opener (the file goes to the desktop's spreadsheet program); the preview shows
// the pages the print routine lays out, painted by the same routine.

class QWidget;
class TBalanceGrid;

// Installs the printer hook and the workbook opener of the balance engine.
void InstallBalancePrinting();
// The print preview of the grid's pages; printing from it prints what it shows.
void ShowBalancePrintPreview(TBalanceGrid &Grid, QWidget *Parent = nullptr);
