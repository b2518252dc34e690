#pragma once

// TfEditCell: the borderless in-place editor laid over a grid cell, built around a memo
// that scrolls vertically and trims empty lines at its end. Enter or Page Down accept,
// Esc cancels (without Shift, Ctrl or Alt); Ctrl+Enter breaks the line, no other Enter
// ever reaches the text. The editor grows with its text and never below its minimum height.
// Leaving the memo ends the edit with result 0.
//
// The editor is a child of the view it edits in (the view's viewport), not a window of its
// own: it scrolls and disappears with the view and needs no window activation.
//
// EditCellInView runs this editor over a view for the grid's host (the host window); the
// column objects' in-place editing goes through it.

#include "balancepanel/uBalancePanel.h"

#include <QtWidgets/QFrame>

class TMemoLimitVScroll;

class TfEditCell : public QFrame
{
    Q_OBJECT

public:
    // 0 the editor was left, 1 accepted, 2 cancelled.
    enum TEditResult { erLeft = 0, erAccepted = 1, erCancelled = 2 };

    explicit TfEditCell(QWidget *parent);

    TMemoLimitVScroll *Memo() const { return Memo1; }
    int Result() const { return fResult; }
    // True while RunCellEditor waits for it.
    bool Editing() const { return fEditing; }
    int MinHeight() const { return fMinHeight; }
    // Text with CR LF line breaks, as the grid keeps it.
    QString Text() const;
    void SetText(const QString &text);

Q_SIGNALS:
    // The edit ended: accepted, cancelled or left.
    void Finished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    friend void PlaceCellEditor(TfEditCell &Editor, const QPoint &Point, int Width, int Height);
    friend bool RunCellEditor(TfEditCell &Editor, QString &Text, bool CaretAtEnd);
    void AdjustHeight();
    void Finish(int result);

    TMemoLimitVScroll *Memo1 = nullptr;
    int fMinHeight = 0;
    int fResult = erLeft;
    bool fFinished = false;
    bool fEditing = false;
};

// Puts the editor at Point (in its parent's coordinates) with that size; Height becomes its
// minimum height; the memo fills the editor.
void PlaceCellEditor(TfEditCell &Editor, const QPoint &Point, int Width, int Height);

// Shows the editor with Text, waits (processing events) until the edit ends and answers
// whether the text was accepted: Enter, or leaving the memo without Esc. Text then holds the
// memo's text. The parent's focus comes back when nothing else took it. The text starts
// selected, or with CaretAtEnd the caret after it (a key typed on the cell goes on there).
bool RunCellEditor(TfEditCell &Editor, QString &Text, bool CaretAtEnd = false);

// The grid's in-place edit of Request over View (IBalanceGridHost::EditCellText): Cell is the
// cell's rectangle in View's coordinates; the editor covers it, or stands 200 x 200 beside it
// (Request.Beside), in the row's font when the request names one; a key typed on the cell
// starts the text. True when the text was accepted (Text then holds it). An edit already
// running in View answers a second request with "cancelled".
bool EditCellInView(QWidget &View, const QRect &Cell, const TBalanceGrid::TCellEditRequest &Request,
                    QString &Text);
