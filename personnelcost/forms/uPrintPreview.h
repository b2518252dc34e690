#pragma once

// The personnel-cost print preview: the program's preview (ui/PrintPreview, "Druckvorschau")
// over a report grid. HalvoniPreviewSource gives the preview its source: the paper is the
// grid's, the pages are drawn by the print routine, so preview and paper share one path.

#include "ui/PrintPreview.h"

class QWidget;
class THalvoniGrid;

// The preview's source over a report grid: the paper is the grid's (PrinterPaperMM), drawing
// goes through PrintHalvoniGrid, printing through PrintHalvoniReport. Every strip has as
// many pages as the others.
TPrintPreviewSource HalvoniPreviewSource(THalvoniGrid &Grid);
// Shows the preview of the grid modally, maximised.
void ShowHalvoniPrintPreview(QWidget *Parent, THalvoniGrid &Grid);
