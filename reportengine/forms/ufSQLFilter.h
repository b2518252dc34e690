#pragma once

// The SQL-filter dialog "Filterdefinition": a memo with the free filter text of a detail
// band. The text is not interpreted here.

#include <QtCore/QString>
#include <QtWidgets/QDialog>

class TDataSet;
class QPlainTextEdit;

class TfSQLFilter : public QDialog
{
    Q_OBJECT

public:
    TfSQLFilter(QWidget *owner, TDataSet *aDataSet, const QString &oldFilter);

    // The filter text; valid after OK.
    QString SQLFilterStr;

    void accept() override;

private:
    QPlainTextEdit *memo = nullptr;
};
