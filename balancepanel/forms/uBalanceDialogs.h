#pragma once

// The entry points of the balance grid's row and column editor dialogs, as the grid's
// editing hooks call them: the dialog of the object's kind, opened modally at a screen
// point (the row's marker cell, the column's heading cell).

#include <QtCore/QPoint>

#include <functional>
#include <memory>

class QDialog;
class QWidget;
class TBalanceGrid;
class TColObject;
class TRowObject;
class TfRowObjHeadline;

// The dialog of the row's kind; nullptr for a page break or a blank row.
std::unique_ptr<TfRowObjHeadline> CreateRowDialog(TRowObject &Row, const QPoint &ScreenPoint,
                                                  QWidget *parent = nullptr);
// Opens the row's dialog modally: 0 saved, 1 saved and next row, 2 saved and previous row,
// 3 cancelled, 4 nothing to edit (page break and blank rows, with a beep). A row drawn with
// a height above 0 is no longer folded up afterwards.
int EditRowObject(TRowObject &Row, const QPoint &ScreenPoint, QWidget *parent = nullptr);

// The dialog of the column's kind; nullptr for the line and page-break columns.
std::unique_ptr<QDialog> CreateColumnDialog(TColObject &Column, const QPoint &ScreenPoint,
                                            QWidget *parent = nullptr);
// Opens the column's dialog modally; true when it was confirmed.
bool EditColumnObject(TColObject &Column, const QPoint &ScreenPoint, QWidget *parent = nullptr);

// Installs the dialogs as the grid's row and column editors. CellScreenPoint gives the
// screen position of a cell (column 0 of a row: its marker cell; row 0 of a column: its
// heading cell); Parent is the window the dialogs keep inside (may be nullptr).
void InstallBalanceDialogs(TBalanceGrid &Grid, QWidget *Parent,
                           std::function<QPoint(int ACol, int ARow)> CellScreenPoint);
