#pragma once

// Asks for the ODBC data source that holds the data of a client that the settings do not
// know (server kinds of the suite's indexed files and DB2).

#include <QtWidgets/QDialog>

class QComboBox;
class QPushButton;

class TfDSNEntryDlg : public QDialog
{
    Q_OBJECT

public:
    TfDSNEntryDlg(QWidget *AOwner, int Mandant);

    // The data source chosen in cbDSN; empty when none.
    QString DataSourceName() const;

private:
    QComboBox *m_dsn = nullptr;
    QPushButton *m_ok = nullptr;
};
