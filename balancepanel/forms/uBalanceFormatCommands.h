#pragma once

// TBalanceFormatCommands: the host's "Format" menu and "Format" tool bar over the selected
// cells of a worksheet: the frame lines (the tool bar's frame buttons show the selection's
// frame state), the number format, the background colour, the note of the current cell, the
// traffic-light thresholds, the reference row of percent cells and the format painter.
//
// The selection is the grid's selection of data cells, or the current cell without one.
// Every command that changes cells is one undo step; a command that would change nothing
// takes none. The dialogs are TfCellNote ("Notiz"), TfCellThresholds ("Ampelschwellen") and
// TfReferenceRow ("Bezugszeile"); each refuses a field it cannot take with a message naming
// the field and the reason and stays open.

#include "reportengine/uCellPainter.h"
#include "reportengine/uColor.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtWidgets/QDialog>

#include <array>
#include <functional>
#include <optional>

class QAction;
class QComboBox;
class QLineEdit;
class QMainWindow;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolBar;
class TBalanceGrid;
class TBalanceGridView;

class TBalanceFormatCommands : public QObject
{
    Q_OBJECT

public:
    // The frame commands: the selection's outline, all lines inside it, one outer side, none.
    enum TFrameKind { fkOutline, fkInner, fkTop, fkBottom, fkLeft, fkRight, fkNone };
    // The line a frame command draws: a solid line of width 1.
    static constexpr int FrameCode = 3;

    TBalanceFormatCommands(QMainWindow *Window, TBalanceGrid &Grid, TBalanceGridView *View);

    // Puts the "Format" menu before the menu bar's action Before (nullptr: at the end) and the
    // "Format" tool bar into the window.
    void Install(QAction *Before);
    QMenu *Menu() const { return mFormat; }
    QToolBar *ToolBar() const { return tbFormat; }

    // The commands on the selection (each guarded by the caller's action).
    // Code 0 removes the lines of the kind; fkNone removes every line of the selection.
    void SetFrames(TFrameKind Kind, int Code);
    void SetNumberFormat(int Index);
    void SetBackColor(TColor Color);
    // The colour through ColorPicker; nothing when it is cancelled.
    void ChooseBackColor();
    void EditNote();
    void EditThresholds();
    void ChooseReferenceRow();
    // The format painter on the current cell, until a cell is clicked, Escape or the button
    // again.
    void StartFormatPainter();
    void EndFormatPainter();

    // The selected data cells (the current cell without a selection); Left -1 when none.
    TGridRect SelectedCells() const;
    // Whether the lines of the kind are all drawn over the selection (a frame button's check).
    bool FrameKindSet(TFrameKind Kind) const;
    // The frame buttons checked as the selection's lines are.
    void UpdateFrameState();

    // Asks for a colour (initial: the current cell's); nullopt when cancelled. Tests replace
    // it; by default the colour dialog.
    std::function<std::optional<QColor>(const QColor &Initial, QWidget *Parent)> ColorPicker;
    // The frame buttons follow what the view paints: a repaint after the selection, the
    // current cell or the undo lists changed (undo, redo, opening) updates them.
    bool eventFilter(QObject *Watched, QEvent *Event) override;

    // Told after a command changed the report (the host repaints and updates undo).
    std::function<void()> OnChanged;
    // Asked before a command changes the report: false refuses it (the host says why, for
    // a read-only report). Not set: every command may change it.
    std::function<bool(const QString &Command)> MayEdit;

    // The menu text of a number format: its name and an example.
    static QString NumberFormatText(int Index);
    // What the traffic-light thresholds of the cell are measured in: its value, never the
    // digits shown (a cell shown in thousands compares its full amount).
    static QString ThresholdUnitText(TBalanceGrid &Grid, int Col, int Row);

private:
    QAction *addCommand(QMenu *menu, const QString &name, const QString &text,
                        const QKeySequence &key, std::function<void()> command);
    void createMenu();
    void createToolBar();
    // Runs Apply as one undo step when Differs says some cell would change.
    void changeCells(const std::function<bool()> &Differs, const std::function<void()> &Apply);
    // Visits the edges of the kind over Rect: Visit(col, row, side) with side 0 top,
    // 1 bottom, 2 left, 3 right.
    void forEdges(const TGridRect &Rect, TFrameKind Kind,
                  const std::function<void(int, int, int)> &Visit) const;
    void changed();
    bool mayEdit(const QString &Command) const;

    QMainWindow *fWindow;
    TBalanceGrid &fGrid;
    TBalanceGridView *fView;
    QMenu *mFormat = nullptr;
    QMenu *mFrames = nullptr;
    QMenu *mNumberFormat = nullptr;
    QToolBar *tbFormat = nullptr;
    QAction *fFrameActions[fkNone + 1] = {};
    QAction *acCopyFormat = nullptr;
    bool fUpdatingState = false;
    // The painter's source row: gone when another report was opened meanwhile.
    QPointer<QObject> fPainterSource;
    // What the frame buttons were last checked for: selection, current cell, undo and redo
    // counts.
    std::array<int, 8> fShownState = {};
};

// "Notiz": the note of a cell, several lines; an empty note removes it.
class TfCellNote : public QDialog
{
    Q_OBJECT

public:
    TfCellNote(const QString &Caption, const QString &Note, QWidget *parent = nullptr);
    QString Note() const;

private:
    QPlainTextEdit *memNote = nullptr;
};

// "Ampelschwellen": the yellow and the red level of the traffic light. Both 0 switch the
// light off; with both set they must differ (red above yellow: red from the red level up,
// else from the red level down). Unit says what the levels are measured in (label lbUnit).
class TfCellThresholds : public QDialog
{
    Q_OBJECT

public:
    TfCellThresholds(double Yellow, double Red, const QString &Unit, QWidget *parent = nullptr);
    double Yellow() const { return fYellow; }
    double Red() const { return fRed; }

private:
    // Reads both fields; a field that cannot be taken raises with a message naming it.
    bool Take();

    QLineEdit *edYellow = nullptr;
    QLineEdit *edRed = nullptr;
    double fYellow = 0;
    double fRed = 0;
};

// "Bezugszeile": the row a percent cell's value refers to, picked by its caption ("(keine)":
// none).
class TfReferenceRow : public QDialog
{
    Q_OBJECT

public:
    // Rows: the row numbers and captions offered; Current the row chosen at first (0 none).
    TfReferenceRow(const QList<std::pair<int, QString>> &Rows, int Current,
                   QWidget *parent = nullptr);
    // The chosen row, 0 for none.
    int ChosenRow() const;

private:
    QComboBox *cbRow = nullptr;
};
