/*
 * Runs a small modal dialog that asks for a password and reports only whether the right one was
 * entered. The expected password is handed in and kept for the dialog's life; OK compares the
 * entry with it and closes only on a match, so an accepted result means a matching entry. A wrong
 * entry switches the edit to its marked style, and the next edit by the user switches it back.
 */
#include "balancepanel/forms/ufPasswordDlg.h"

#include "balancepanel/uBalancePanel.h"
#include "platform/Dialogs.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The edit shows every typed character as "*".
const QString NormalStyle = u"QLineEdit { lineedit-password-character: 42; }"_s;
// A new style sheet replaces the old one whole, so the mask character is repeated here.
const QString WrongStyle =
    u"QLineEdit { lineedit-password-character: 42; background-color: yellow; }"_s;

} // namespace

TfPasswordDlg::TfPasswordDlg(const QString &Password, QWidget *parent)
    : QDialog(parent), fPassword(Password)
{
    setObjectName(u"TfPasswordDlg"_s);
    setWindowTitle(u"Passwort eingeben..."_s);
    auto *label = new QLabel(u"Passwort:"_s, this);
    edPassword = new QLineEdit(this);
    edPassword->setObjectName(u"edPassword"_s);
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setStyleSheet(NormalStyle);
    edPassword->setMinimumWidth(220);
    label->setBuddy(edPassword);
    btOK = new QPushButton(u"OK"_s, this);
    btOK->setObjectName(u"btOK"_s);
    btOK->setDefault(true);
    btCancel = new QPushButton(u"Abbrechen"_s, this);
    btCancel->setObjectName(u"btCancel"_s);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(edPassword);
    layout->addLayout(buttons);

    connect(btOK, &QPushButton::clicked, this, &TfPasswordDlg::btOKClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(edPassword, &QLineEdit::textEdited, this, [this] { MarkWrong(false); });
}

void TfPasswordDlg::MarkWrong(bool wrong)
{
    edPassword->setStyleSheet(wrong ? WrongStyle : NormalStyle);
    edPassword->setProperty("wrong", wrong);
}

// This slot alone accepts the dialog; Cancel rejects it and skips the comparison.
void TfPasswordDlg::btOKClick()
{
    if (BalancePasswordMatches(edPassword->text(), fPassword)) {
        accept();
        return;
    }
    Beep();
    // With the wrong entry selected, the next typed character replaces it and, through textEdited,
    // takes the mark away.
    edPassword->setFocus(Qt::OtherFocusReason);
    edPassword->selectAll();
    MarkWrong(true);
}

bool AskLoadPassword(const QString &Password)
{
    TfPasswordDlg dialog(Password, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
}
