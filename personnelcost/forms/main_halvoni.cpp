// The personnel-cost program: the application object and the start
// (personnelcost/forms/HalvoniStartup.h), whose first step installs the program's services.
// The program carries the balance engine: its start registers the engine's classes, so the
// engine's report streams can be read; no window of the program opens the engine.
//
// Exit codes: 0 after a normal end and when a running instance took over the start; a start
// that is cancelled or cannot reach its data ends with 1 (or the code it was stopped with)
// after its message.

#include "balancepanel/uBalancePanelRegistry.h"
#include "personnelcost/forms/HalvoniStartup.h"
#include "platform/Exception.h"

#include <QtWidgets/QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Halvoni"));
    try {
        return RunHalvoni(HalvoniProcessEnvironment(), RegisterBalancePanelClasses);
    } catch (const EProgramExit &e) {
        // Every stop before the program ran is a start that did not happen.
        return e.Code() != 0 ? e.Code() : 1;
    }
}
