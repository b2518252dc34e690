// The invoice book's program: the application object and the start
// (invoicebook/forms/StartupWindows.h), whose first step installs the program's services.
//
// Exit codes: 0 after a normal end; a start that is cancelled or cannot reach its data
// ends with 1 (or the code it was stopped with) after its message, so that scripts
// starting the program can tell.

#include "invoicebook/forms/StartupWindows.h"
#include "invoicebook/uLumerantFilterImport.h"
#include "platform/Exception.h"

#include <QtWidgets/QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumerant"));
    // the import filter library, when there is one, offers "Datenimport"
    LoadFilterLibrary();
    struct UnloadAtEnd
    {
        ~UnloadAtEnd() { UnloadFilterLibrary(); }
    } unloadAtEnd;
    try {
        return RunLumerant(ProcessStartEnvironment());
    } catch (const EProgramExit &e) {
        // Every stop before the program ran is a start that did not happen.
        return e.Code() != 0 ? e.Code() : 1;
    }
}
