#pragma once

// What the two split-line editors share: a child widget laid exactly over one row of the
// invoice editor's line list and over that editor's two buttons "Speichern" and cancel
// (its mask is the union of the three rectangles, so nothing else of it shows), shown
// modally in a local event loop. While it runs, input to the rest of the invoice editor is
// held back; Return moves to the next field of the line (on a button it presses it), F3 is
// OK, Escape cancels: on a line changed since it opened only after the user agreed.
//
// A child widget rather than a shaped top-level window: it works the same under
// offscreen, X11 and Wayland.
//
// Main thread only.

#include "platform/Dialogs.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QEventLoop;
class QPushButton;

class TRechzeileInPlace : public QWidget
{
    Q_OBJECT

public:
    // The rectangles are in the coordinates of owner (the invoice editor): its saving and
    // cancel button and the row. The widget spans from the row's top-left corner, as wide
    // as the row, down to the cancel button's bottom.
    TRechzeileInPlace(QWidget *owner, const QRect &ButtonRectOK, const QRect &ButtonRectCancel,
                      const QRect &FrameRect);
    ~TRechzeileInPlace() override;

    // Shows the editor and waits until it closes; mrOk or mrCancel.
    int ShowModal();
    // Ends ShowModal with the result.
    void Done(int result);
    // Escape and the cancel buttons: ends with mrCancel, on a changed line only when the user
    // agrees to drop the changes.
    void Cancel();
    int ModalResult() const { return m_result; }

    // The row rectangle in the widget's own coordinates.
    QRect RowRect() const { return m_row; }

    QPushButton *btOK = nullptr;
    QPushButton *btCancel = nullptr;
    QPushButton *btOK2 = nullptr;     // over the invoice editor's "Speichern"
    QPushButton *btCancel2 = nullptr; // over its cancel button

protected:
    // The OK of the derived editor (also F3 and "Speichern").
    virtual void btOKClick() = 0;
    // The control to focus when the editor opens.
    virtual QWidget *FirstControl() const = 0;
    // A key addressed to a control of the editor, before the default handling; true
    // when it was consumed.
    virtual bool EditorKey(QWidget *target, QKeyEvent *event);
    // The focus leaves a control of the editor (to next, which may be nullptr).
    virtual void ControlExit(QWidget *control, QWidget *next);
    // True while the focus moves to a cancel button (exit handlers then do nothing).
    bool MovingToCancel(QWidget *next) const;
    // Moves the focus to the next enabled, visible control of the editor.
    void FocusNext(QWidget *from);
    // Puts the focus back into a field, selects its text and beeps; a hint names the field
    // and the reason, shown as a tip at the field.
    void Refuse(QWidget *field, const QString &hint = QString());

public:
    // The hint of the last refusal ("" when it gave none).
    QString Hinweis() const { return m_hinweis; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool inEditor(QObject *o) const;
    // What the line's fields show, to tell whether the user changed it.
    QStringList fieldTexts() const;

    QRect m_row;
    QString m_hinweis;
    QStringList m_shownTexts; // as the line opened
    int m_result = mrNone;
    QEventLoop *m_loop = nullptr;
};
