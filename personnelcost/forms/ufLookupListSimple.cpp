/*
 * Shows a ready-made list of entries and keeps the value of the row the user confirms. The
 * constructor copies the entries into the tree, and OK and double-click both run accept, which
 * sets the result before the dialog closes. After a cancel the result stays empty, so the caller
 * has to look at what exec answered.
 */
#include "personnelcost/forms/ufLookupListSimple.h"

#include "platform/Dialogs.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

TfLookupListSimple::TfLookupListSimple(const QString &Subject, const std::vector<TEntry> &Entries,
                                       QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"fLookupListSimple"_s);
    setWindowTitle(u"Matchcode-Anzeige für "_s + u' ' + Subject);
    auto *layout = new QVBoxLayout(this);
    lvList = new QTreeWidget(this);
    lvList->setObjectName(u"lvList"_s);
    lvList->setHeaderLabels({u"Firma"_s, u"Wert"_s, u"Bezeichnung"_s});
    lvList->setRootIsDecorated(false);
    lvList->setAlternatingRowColors(true);
    lvList->setColumnWidth(0, 60);
    lvList->setColumnWidth(1, 60);
    // The tree takes ownership of each item added.
    for (const TEntry &e : Entries)
        lvList->addTopLevelItem(new QTreeWidgetItem({e.Firma, e.Wert, e.Bezeichnung}));
    layout->addWidget(lvList);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *btOK = new QPushButton(u"OK"_s, this);
    btOK->setObjectName(u"btOK"_s);
    btOK->setDefault(true);
    auto *btCancel = new QPushButton(u"Abbruch"_s, this);
    btCancel->setObjectName(u"btCancel"_s);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);
    resize(420, 320);
    connect(btOK, &QPushButton::clicked, this, &TfLookupListSimple::accept);
    connect(btCancel, &QPushButton::clicked, this, &TfLookupListSimple::reject);
    connect(lvList, &QTreeWidget::itemDoubleClicked, this, &TfLookupListSimple::accept);
}

void TfLookupListSimple::accept()
{
    const QTreeWidgetItem *item = lvList->currentItem();
    // A row can be current without being selected, so both are tested. OK in the box returns to
    // the list, any other answer rejects the dialog.
    if (!item || !item->isSelected()) {
        if (MessageDlg(u"Bitte wählen Sie einen Eintrag aus!"_s, mtError, mbOKCancel) != mrOk)
            QDialog::reject();
        return;
    }
    fResult = item->text(1);
    QDialog::accept();
}
