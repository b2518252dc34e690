#pragma once

// The part the dialogs asking for an unknown client's data source or database have in
// common: the note that the name can still be changed later, and the OK/Cancel row; the
// row is built the same way for the other dialogs of the folder.

class QDialog;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

struct TOkCancelButtons
{
    QPushButton *ok;
    QPushButton *cancel;
};

// Appends "OK" ("btOK", the default button) and "Abbrechen" ("btCancel", never default)
// to row; the caller wires them.
TOkCancelButtons AddOkCancelButtons(QWidget *parent, QHBoxLayout *row);

// Adds the note and the buttons "btOK" (default) and "btCancel" to the end of layout and
// wires them to accept/reject of dlg. Returns the OK button.
QPushButton *AddClientEntryFooter(QDialog *dlg, QVBoxLayout *layout);
