/*
 * Builds the lower end of small entry dialogs: a framed note and below it a right-aligned button
 * row. AddClientEntryFooter takes the row from AddOkCancelButtons and adds the two connections, so
 * a dialog that calls AddOkCancelButtons directly has to connect the buttons itself.
 */
#include "foundation/forms/ClientEntryFooter.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

TOkCancelButtons AddOkCancelButtons(QWidget *parent, QHBoxLayout *row)
{
    auto *ok = new QPushButton(u"OK"_s, parent);
    ok->setObjectName(u"btOK"_s);
    ok->setDefault(true);
    auto *cancel = new QPushButton(u"Abbrechen"_s, parent);
    cancel->setObjectName(u"btCancel"_s);
    // Push buttons in a dialog are auto-default by themselves; with that left on, Return would
    // press Cancel as soon as it had the focus.
    cancel->setAutoDefault(false);
    row->addWidget(ok);
    row->addWidget(cancel);
    return {ok, cancel};
}

QPushButton *AddClientEntryFooter(QDialog *dlg, QVBoxLayout *layout)
{
    auto *note = new QFrame(dlg);
    note->setFrameShape(QFrame::StyledPanel);
    auto *noteLayout = new QHBoxLayout(note);
    auto *hint = new QLabel(u"Hinweis:"_s, note);
    QFont bold = hint->font();
    bold.setBold(true);
    hint->setFont(bold);
    hint->setAlignment(Qt::AlignTop);
    noteLayout->addWidget(hint);
    noteLayout->addWidget(new QLabel(u"Sie können den eingegebenen Namen\n"
                                     u"im 'Zintrap' nachträglich ändern."_s,
                                     note),
                          1);
    layout->addWidget(note);

    auto *buttons = new QHBoxLayout;
    // The stretch comes before the buttons and so pushes them to the right edge.
    buttons->addStretch(1);
    const TOkCancelButtons row = AddOkCancelButtons(dlg, buttons);
    QPushButton *ok = row.ok;
    QPushButton *cancel = row.cancel;
    layout->addLayout(buttons);

    QObject::connect(ok, &QPushButton::clicked, dlg, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
    return ok;
}
