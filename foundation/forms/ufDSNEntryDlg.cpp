/*
 * Lets the user pick a data source for the client number given to the constructor. The combo box
 * is filled once with the sources of three kinds and starts without a choice; picking one enables
 * the OK button. The dialog stores nothing itself: the caller reads DataSourceName after it has
 * closed.
 */
#include "foundation/forms/ufDSNEntryDlg.h"

#include "foundation/OdbcDataSources.h"
#include "foundation/forms/ClientEntryFooter.h"
#include "foundation/forms/uFilterUtilitiesDSNDlg.h"
#include "foundation/uSQL.h"
#include "platform/SysUtils.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

TfDSNEntryDlg::TfDSNEntryDlg(QWidget *AOwner, int Mandant) : QDialog(AOwner)
{
    setObjectName(u"fDSNEntryDlg"_s);
    setWindowTitle(u"Unbekannter Mandant: "_s + QString::number(Mandant));
    auto *layout = new QVBoxLayout(this);
    auto *ask = new QLabel(Format(u"Bitte geben Sie den Namen der Datenquelle an\n"
                                  u"in der die Daten für den Mandanten - %d - stehen."_s,
                                  {Mandant}),
                           this);
    ask->setObjectName(u"lbQuestion"_s);
    layout->addWidget(ask);
    m_dsn = new QComboBox(this);
    m_dsn->setObjectName(u"cbDSN"_s);
    QStringList sources;
    ListDataSources(sources, DatasourceTypeSet({dtTransoft, dtTransoftServer, dtDB2}));
    m_dsn->addItems(sources);
    // Filling an empty combo box makes its first entry current. Taking that back forces a
    // deliberate choice, so that a source nobody picked is not stored for the client. This happens
    // before the signal is connected, which is why the button is disabled separately below.
    m_dsn->setCurrentIndex(-1);
    layout->addWidget(m_dsn);
    layout->addSpacing(6);
    layout->addWidget(new QLabel(u"Die Datenquelle müssen Sie zuvor in des Systemsteuerung\n"
                                 u"angelegt haben. Außerdem sollten Sie mit einem Abfrage-\n"
                                 u"tool wie z.B. WinSQL die Funktionsfähigkeit der Daten-\n"
                                 u"quelle überprüfen."_s,
                                 this));
    m_ok = AddClientEntryFooter(this, layout);

    // Without a chosen data source there is nothing to store for the client.
    m_ok->setEnabled(false);
    connect(m_dsn, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_ok->setEnabled(index >= 0); });
    ApplySetupFormHooks(this, Qt::Key_F3, false);
}

QString TfDSNEntryDlg::DataSourceName() const
{
    return m_dsn->currentIndex() >= 0 ? m_dsn->currentText() : QString();
}
