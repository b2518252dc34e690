// Builds a demo client of the suite in a folder (see DemoClient.h for the layout):
//   makedemoclient <folder>
#include "makedemo/DemoBalanceReports.h"
#include "makedemo/DemoClient.h"
#include "makedemo/DemoReports.h"

#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelRegistry.h"
#include "foundation/uRegistry.h"
#include "foundation/uWindows.h"
#include "personnelcost/data/uDataModuleHalvoni.h"
#include "platform/Exception.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QGuiApplication>

#include <cstdio>

namespace {

// The personnel-cost program opens its files in the demo's report folder, and the reports
// stand in its recent files: the per-user settings as the program reads them.
void writeHalvoniUserSettings(const QString &root)
{
    TRegistrySetup setup;
    setup.ProgramName = QStringLiteral("Halvoni");
    setup.ConfigDir = DemoClient::ConfigDir(root);
    setup.AppDataDir = DemoClient::ConfigDir(root);
    InitRegistry(setup);
    SetIniFileName(DemoClient::HalvoniSettingsFile(root));
    const QString folder = DemoClient::ReportDir(root);
    SetHKLocalText(HalvoniSettingsSection(), QStringLiteral("__Path"), folder);
    for (int i = DemoClient::DemoReportCount() - 1; i >= 0; --i)
        AddHistoryFile(QDir(folder).absoluteFilePath(DemoClient::DemoReportFileName(i)));
    ResetRegistry();
}

// The balance engine's host finds the demo balance reports in its recent files; they lie
// beside the personnel-cost reports. Raises the writer's error.
void writeSarveloReports(const QString &root)
{
    RegisterBalancePanelClasses();
    InitBalancePanel();
    const QStringList files = DemoClient::WriteDemoBalanceReports(DemoClient::ReportDir(root));
    TRegistrySetup setup;
    setup.ProgramName = QStringLiteral("Sarvelo");
    setup.ConfigDir = DemoClient::ConfigDir(root);
    setup.AppDataDir = DemoClient::ConfigDir(root);
    InitRegistry(setup);
    SetIniFileName(
        QDir(DemoClient::ConfigDir(root)).absoluteFilePath(QStringLiteral("Sarvelo.INI")));
    for (auto it = files.crbegin(); it != files.crend(); ++it)
        AddHistoryFile(*it);
    ResetRegistry();
}

} // namespace

int main(int argc, char **argv)
{
    // the balance reports' fonts need the GUI application; nothing is shown
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "Aufruf: makedemoclient <Ordner>\n");
        return 2;
    }
    const QString root = QDir(args.at(1)).absolutePath();
    QString error;
    if (!DemoClient::Make(root, DemoClient::TOptions(), &error)) {
        std::fprintf(stderr, "makedemoclient: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    writeHalvoniUserSettings(root);
    try {
        writeSarveloReports(root);
    } catch (const Exception &e) {
        std::fprintf(stderr, "makedemoclient: %s\n", e.Message().toLocal8Bit().constData());
        return 1;
    }
    std::printf("Demo-Mandant in %s angelegt.\n", QFile::encodeName(root).constData());
    return 0;
}
