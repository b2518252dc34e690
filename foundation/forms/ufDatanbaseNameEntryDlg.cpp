/*
 * Asks for the database name of the client whose number is given to the constructor, in one free
 * text field. The OK button follows that field through textChanged, and the caller reads the
 * result with Text.
 */
#include "foundation/forms/ufDatanbaseNameEntryDlg.h"

#include "foundation/forms/ClientEntryFooter.h"
#include "foundation/forms/uFilterUtilitiesDSNDlg.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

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
    m_ok = AddClientEntryFooter(this, layout);

    // A blank name would be stored for the client and asked for again at every start.
    m_ok->setEnabled(false);
    // Spaces alone don't count as a name. The test trims just as Text does, so an enabled button
    // means that Text is not empty.
    connect(m_edit, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_ok->setEnabled(!text.trimmed().isEmpty()); });
    ApplySetupFormHooks(this, Qt::Key_F3, false);
}

// " MainServer.Kardo " comes back as "MainServer.Kardo"; the server part is not split off here.
QString TfDatabaseNameEntryDlg::Text() const
{
    return m_edit->text().trimmed();
}

// A changed text raises textChanged, so a preset name also enables the OK button.
void TfDatabaseNameEntryDlg::SetText(const QString &text)
{
    m_edit->setText(text);
}
