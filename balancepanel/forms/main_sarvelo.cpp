// The host program of the balance engine: the application object, the program's services
// (those every program installs: the dialogs, the set-up forms, the progress window; then
// the engine's: the program's host of the grids with the password question, the printer and
// the workbook's way to the spreadsheet program; the cost-centre picker and plan names), the
// start every program of the suite shares (settings, hand-over, the client unit), the
// client's database and the host window. Arguments: the suite's hand-over file (a name
// containing ".CFG": user and client) and a report to open. Settings (the client's data
// source in the engine's section, the recent files) lie in MORVEK_CONFIG_DIR when that is
// set.

#include "balancepanel/forms/SarveloClient.h"
#include "balancepanel/forms/ufMainSarvelo.h"
#include "balancepanel/uBalancePanel.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uProgramStart.h"
#include "platform/Exception.h"
#include "platform/Guard.h"

#include <QtWidgets/QApplication>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Sarvelo"_s);
    InstallSarveloHost();
    const TProgramStartEnvironment env = ProcessProgramStartEnvironment();
    try {
        StartProgramUnits(u"Sarvelo"_s, env);
    } catch (const EProgramExit &e) {
        // a stop before the program ran is a start that did not happen
        return e.Code() != 0 ? e.Code() : 1;
    }

    // without a client the worksheet still opens, computes and saves; its data columns
    // then stay marked as failed
    TSarveloClient client;
    QString clientText;
    RunGuarded(nullptr, u"Mandant"_s, [&] {
        clientText = client.Connect() ? u"Mandant %1"_s.arg(CurrentMandant())
                                      : u"Ohne Datenbank: "_s + client.Reason();
    });
    TfMainSarvelo window;
    window.ShowClient(clientText);
    window.show();
    for (const QString &file : env.Arguments) {
        if (file.toUpper().contains(u".CFG"_s))
            continue;
        RunGuarded(&window, u"Öffnen"_s, [&] { window.FileOpen(file); });
        break;
    }
    return QApplication::exec();
}
