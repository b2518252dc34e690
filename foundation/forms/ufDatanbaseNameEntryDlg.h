#pragma once

// Asks for the database (or database alias) of a client that the settings do not know,
// optionally with a server name in front ("MainServer.Kardo").

#include <QtWidgets/QDialog>

class QLineEdit;
class QPushButton;

class TfDatabaseNameEntryDlg : public QDialog
{
    Q_OBJECT

public:
    TfDatabaseNameEntryDlg(QWidget *AOwner, int Mandant);

    // The text entered in Edit1.
    QString Text() const;
    void SetText(const QString &text);

private:
    QLineEdit *m_edit = nullptr;
    QPushButton *m_ok = nullptr;
};
