/*
 * Lets the user edit a filter text in a plain memo and hands it back in SQLFilterStr once OK is
 * pressed; the dataset argument is ignored.
 */
#include "reportengine/forms/ufSQLFilter.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

TfSQLFilter::TfSQLFilter(QWidget *owner, TDataSet * /*aDataSet*/, const QString &oldFilter)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("fSQLFilter"));
    setWindowTitle(QStringLiteral("Filterdefinition"));
    resize(229, 137);
    memo = new QPlainTextEdit(this);
    memo->setObjectName(QStringLiteral("Memo1"));
    memo->setPlainText(oldFilter);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(memo);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    layout->addLayout(row);
    // accept is virtual, so this base-class pointer still reaches the override below, which
    // fetches the text.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void TfSQLFilter::accept()
{
    // Copied only here; closing without OK leaves SQLFilterStr as it was.
    SQLFilterStr = memo->toPlainText();
    QDialog::accept();
}
