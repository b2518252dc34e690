#pragma once

#include <QtWidgets/QDialog>

#include <memory>

// The small editor of an ODBC data source's keys, for drivers without a set-up library of
// their own: every key of the data source as key and value, editable, written back on OK.
class TfOdbcKeysDlg : public QDialog
{
    Q_OBJECT

public:
    TfOdbcKeysDlg(QWidget *AOwner, const QString &dsn);
    ~TfOdbcKeysDlg() override;

    QString Dsn() const;
    // Writes the changed, added and removed keys into the data source.
    void SaveKeys();

protected:
    void accept() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
