#pragma once

// The printer, the print preview and the spreadsheet hand-over of the balance worksheet:
// InstallBalancePrinting gives the core its printer (the program's printer) and its
// workbook opener (the file goes to the desktop's spreadsheet program); the preview (the
// program's preview, ui/PrintPreview) shows the pages the print routine lays out on the
// printable area of the program's printer, painted by the same routine: the column ranges
// are its strips.

#include "ui/PrintPreview.h"

class QWidget;
class TBalanceGrid;

// Installs the printer hook and the workbook opener of the balance engine.
void InstallBalancePrinting();
// The preview's source over the grid: the paper of the program's printer, the ranges and
// pages of the print layout, each page painted by TBalanceGrid::Print, printing through it.
TPrintPreviewSource BalancePreviewSource(TBalanceGrid &Grid);
// The print preview of the grid's pages, modal and maximised; printing from it prints what
// it shows.
void ShowBalancePrintPreview(TBalanceGrid &Grid, QWidget *Parent = nullptr);
