/*
 * Builds the dialog that asks for the database name or alias of a client number the caller could
 * not resolve, and hands the typed name back. The constructor lays out the texts, the edit and the
 * two buttons, and ties OK to the content of the edit. A caller may preset a name with SetText,
 * runs the dialog and reads Text after it was accepted.
 */
#include "foundation/ufDatanbaseNameEntryDlg.h"

#include "foundation/uFilterUtilitiesDSNDlg.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// The widgets get a parent and the layouts end up inside the main one, so Qt deletes them together
// with the dialog.
TfDatabaseNameEntryDlg::TfDatabaseNameEntryDlg(QWidget *AOwner, int Mandant) : QDialog(AOwner)
{
    setObjectName(u"fDatabaseNameEntryDlg"_s);
    setWindowTitle(u"Unbekannter Mandant: "_s + QString::number(Mandant));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"Bitte geben Sie den Namen der Datenbank oder \n"
                                 u"des Datenbankalias für diesen Mandanten ein:"_s,
                                 this));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(u"Edit1"_s);
    layout->addWidget(m_edit);
    layout->addSpacing(6);
    layout->addWidget(new QLabel(u"Wenn Sie einen Servernamen mit angeben wollen, dann\n"
                                 u"stellen Sie ihn bitte mit einem Punkt getrennt vor den\n"
                                 u"Datenbanknamen (z.B. 'MainServer.Kardo')"_s,
                                 this));
    auto *note = new QFrame(this);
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
    buttons->addStretch(1);
    m_ok = new QPushButton(u"OK"_s, this);
    m_ok->setObjectName(u"btOK"_s);
    m_ok->setDefault(true);
    auto *cancel = new QPushButton(u"Abbrechen"_s, this);
    cancel->setObjectName(u"btCancel"_s);
    // A focused auto-default button would take over the default role; this way Enter stays with OK
    // and does nothing while OK is disabled.
    cancel->setAutoDefault(false);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // A blank name would be stored for the client and asked for again at every start.
    m_ok->setEnabled(false);
    // textChanged does not fire for the empty edit at the start, hence the explicit disabling
    // before it. "  " keeps OK disabled, " a" enables it.
    connect(m_edit, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_ok->setEnabled(!text.trimmed().isEmpty()); });
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    ApplySetupFormHooks(this, Qt::Key_F3, false);
}

// Trimmed like the test for OK, so an accepted name is not blank: " Kardo " gives "Kardo". The
// text is returned after a cancel too, so the dialog's result has to be looked at first.
QString TfDatabaseNameEntryDlg::Text() const
{
    return m_edit->text().trimmed();
}

// Goes through textChanged, so a preset name enables OK without any typing.
void TfDatabaseNameEntryDlg::SetText(const QString &text)
{
    m_edit->setText(text);
}
