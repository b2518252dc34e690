#pragma once

// TfEditPersGridCell: the borderless one-line editor placed over a grid cell, with OK and
// cancel to its right. Page Down without modifier keys confirms.

#include <QtWidgets/QDialog>

class QLineEdit;
class QPushButton;

class TfEditPersGridCell : public QDialog
{
    Q_OBJECT

public:
    explicit TfEditPersGridCell(QWidget *parent);

    QLineEdit *Memo() const { return Memo1; }
    // Top-left corner at Point (screen), width Width plus both buttons plus 8, moved left
    // to stay 4 pixels inside Bounds (the main window) when given.
    void PlaceAt(const QPoint &Point, int Width, const QRect &Bounds = QRect());

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Cancel 4 pixels from the right edge, OK left of it, the memo filling the rest.
    void LayoutControls();

    QLineEdit *Memo1 = nullptr;
    QPushButton *btOK = nullptr;
    QPushButton *btCancel = nullptr;
};
