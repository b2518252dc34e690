#pragma once

#include <QtWidgets/QDialog>

class QLineEdit;
class QToolButton;
class TKeybNav;

// The row editor of the data list view: a borderless form laid over one row, with a
// field per column and an OK and a Cancel button at its right end. The list fills in the
// fields and shows it modally (TDBListViewPreload::Edit). Return moves between the
// fields, Page Down ends with OK, Escape with Cancel; so does a switch to another
// program. The results are the modal results mrOk and mrCancel.
class TfInPlaceLineEdit : public QDialog
{
    Q_OBJECT

public:
    explicit TfInPlaceLineEdit(QWidget *owner = nullptr);
    ~TfInPlaceLineEdit() override;

    // The height of one line of fields.
    int Lineheight = 21;

    QToolButton *btOK;
    QToolButton *btCancel;
    TKeybNav *KeybNav1;

    // Typing in a date field puts in the points: 2, 4, 1 gives "24.1", then 2 after
    // "24.12" gives "24.12.2"; "2.1" and "24.1.2" stay as typed.
    static void DateChange(QLineEdit *edit);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void FormKeyDown(int &key, Qt::KeyboardModifiers shift);
    void ApplicationStateChanged(Qt::ApplicationState state);
};
