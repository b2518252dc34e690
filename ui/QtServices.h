#pragma once

// The Qt side of the seams the lower layers report through: message boxes, questions,
// beeps, file and printer dialogs (platform/Dialogs.h), the clipboard
// (platform/PlatformHooks.h) and the printers of the print system (foundation/uRegistry.h).
// A program installs them once, right after creating its application object.

#include "foundation/uRegistry.h"
#include "platform/Dialogs.h"

// Qt's message box with the German button captions; the answer is the button's modal result.
// Every call may come from any thread: the dialog is shown on the GUI thread while the
// calling thread waits for its answer (platform/Dialogs.h).
class TQtDialogResponder : public IDialogResponder
{
public:
    int Message(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons,
                const QString &caption) override;
    void Beep() override;
    QString OpenFileName(const TFileDialogRequest &request) override;
    QString SaveFileName(const TFileDialogRequest &request) override;
    QString SelectDirectory(const QString &title, const QString &start) override;
    bool PrinterSetup() override;
};

// The printers Qt's print support knows (CUPS); index and orientation as chosen.
class TQtPrinterSelection : public TPrinterChoice
{
public:
    QStringList Printers() override;
};

// The class library's "Text|*.txt|Alle|*.*" filter in Qt's ";;" form.
QString QtFileFilter(const QString &filter);

// Installs the responder, the clipboard and the printer selection above; makes the program
// locale (ProgramLocale) Qt's default and loads Qt's own German texts (context menus,
// standard dialogs; from qt6-translations-l10n), so that nothing the user sees is English.
void InstallQtServices();
