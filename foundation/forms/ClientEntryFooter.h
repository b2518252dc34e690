#pragma once

// The part the dialogs asking for an unknown client's data source or database have in
// common: the note that the name can still be changed later, and the OK/Cancel row.

class QDialog;
class QPushButton;
class QVBoxLayout;

// Adds the note and the buttons "btOK" (default) and "btCancel" to the end of layout and
// wires them to accept/reject of dlg. Returns the OK button.
QPushButton *AddClientEntryFooter(QDialog *dlg, QVBoxLayout *layout);
