// The host program of the balance engine: the application object, the Qt side of the
// dialog seams, the engine's start (with its printer, workbook opener, cost-centre picker
// and plan names), the client's database and the host window. Arguments: the suite's
// hand-over file (a name containing ".CFG": user and client) and a report to open.
// Settings (the client's data source, the recent files) lie in MORVEK_CONFIG_DIR when that
// is set.

#include "balancepanel/forms/SarveloClient.h"
#include "balancepanel/forms/uBalancePanelForms.h"
#include "balancepanel/forms/uBalancePrintForms.h"
#include "balancepanel/forms/uSarveloPickers.h"
#include "balancepanel/forms/ufMainSarvelo.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelRegistry.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uProgramStart.h"
#include "foundation/uRegistry.h"
#include "platform/Guard.h"
#include "ui/QtServices.h"

#include <QtWidgets/QApplication>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Sarvelo"_s);
    InstallQtServices();
    InitProgramSettings(u"Sarvelo"_s, ProcessProgramStartEnvironment());
    RegisterBalancePanelClasses();
    InitBalancePanel();
    InstallBalancePanelForms();
    InstallBalancePrinting();
    InstallSarveloPickers();

    const QStringList args = QApplication::arguments().mid(1);
    // without a client the worksheet still opens, computes and saves; its data columns
    // then stay marked as failed
    TSarveloClient client;
    QString clientText;
    RunGuarded(nullptr, u"Mandant"_s, [&] {
        clientText = client.Connect(args) ? u"Mandant %1"_s.arg(CurrentMandant())
                                          : u"Ohne Datenbank: "_s + client.Reason();
    });
    TfMainSarvelo window;
    window.ShowClient(clientText);
    window.show();
    for (const QString &file : args) {
        if (file.toUpper().contains(u".CFG"_s))
            continue;
        RunGuarded(&window, u"Öffnen"_s, [&] { window.FileOpen(file); });
        break;
    }
    return QApplication::exec();
}
