#include "invoicebook/forms/ufFilterImport.h"

#include "invoicebook/forms/ufProgessBar.h"
#include "invoicebook/uLumerantFilterImport.h"
#include "platform/Dialogs.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

bool &filterImportRunning()
{
    static bool running = false;
    return running;
}

} // namespace

int RunFilterImport(QWidget *owner, TDatabase &db, const std::function<void()> &reloadLists,
                    int pauseMs)
{
    if (!FilterImportAvailable() || filterImportRunning())
        return 0;
    filterImportRunning() = true;
    struct RunningGuard
    {
        ~RunningGuard() { filterImportRunning() = false; }
    } runningGuard;

    TImportStammdaten stammdaten;
    TFilterImport import(db, stammdaten);
    const int count = import.Start();
    if (count == 0) {
        ShowMessage(u"Es sind keine Daten zu verarbeiten!"_s);
        return 0;
    }
    TfProgressBar progress;
    progress.Setup(owner, 1, count > 0 ? count : 20);

    // One record per tick; the event loop keeps the window alive during the pauses.
    std::exception_ptr failure;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        try {
            if (count > 0)
                progress.IncProgress();
            else
                progress.IncProgressWrapped();
            if (!import.Step()) {
                loop.quit();
                return;
            }
        } catch (...) {
            failure = std::current_exception();
            loop.quit();
            return;
        }
        timer.start(pauseMs);
    });
    timer.start(0);
    loop.exec();
    progress.HideProgress();

    if (import.Imported() > 0 && reloadLists)
        reloadLists();
    if (failure)
        std::rethrow_exception(failure);
    // the end of the run is said, with what it brought
    const QString done = import.Imported() == 1
                             ? u"Es wurde 1 Rechnung importiert."_s
                             : u"Es wurden %1 Rechnungen importiert."_s.arg(import.Imported());
    QStringList notes;
    for (const QString &note : {import.Incomplete(), FilterImportRefusedMessage(import.Refused()),
                                FilterImportToCheckMessage(import.ToCheck()),
                                FilterImportConvertedMessage(import.Converted()),
                                FilterImportChangedMessage(import.Changed())}) {
        if (!note.isEmpty())
            notes << note;
    }
    if (!notes.isEmpty())
        MessageDlg(done + u"\r\n"_s + notes.join(u"\r\n"_s), mtWarning, mbOK);
    else
        MessageDlg(done, mtInformation, mbOK);
    return import.Imported();
}
