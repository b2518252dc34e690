// The host program of the balance engine: the application object, the Qt side of the
// dialog seams, the engine's start (with its printer and workbook opener) and the host
// window. An argument names a report to open. Settings (the recent files) lie in
// MORVEK_CONFIG_DIR when that is set.

#include "balancepanel/forms/uBalancePanelForms.h"
#include "balancepanel/forms/uBalancePrintForms.h"
#include "balancepanel/forms/ufMainSarvelo.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelRegistry.h"
#include "foundation/uRegistry.h"
#include "platform/Guard.h"
#include "ui/QtServices.h"

#include <QtCore/QDir>
#include <QtWidgets/QApplication>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Sarvelo"_s);
    InstallQtServices();
    TRegistrySetup setup;
    setup.ProgramName = u"Sarvelo"_s;
    const QString configDir = qEnvironmentVariable("MORVEK_CONFIG_DIR");
    if (!configDir.isEmpty()) {
        setup.ConfigDir = configDir;
        setup.AppDataDir = configDir;
    }
    InitRegistry(setup);
    if (!configDir.isEmpty())
        SetIniFileName(QDir(configDir).absoluteFilePath(u"Sarvelo.INI"_s));
    RegisterBalancePanelClasses();
    InitBalancePanel();
    InstallBalancePanelForms();
    InstallBalancePrinting();

    TfMainSarvelo window;
    window.show();
    const QStringList args = QApplication::arguments();
    if (args.size() > 1) {
        const QString file = args.at(1);
        RunGuarded(&window, u"Öffnen"_s, [&] { window.FileOpen(file); });
    }
    return QApplication::exec();
}
