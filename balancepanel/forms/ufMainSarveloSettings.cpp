// The host's report settings and its read-only reports: the "Berichtseinstellungen" command,
// the corner cell's double click, the refusals of editing commands while the report may not
// be edited, and the editing commands greyed meanwhile.

#include "balancepanel/forms/ufMainSarvelo.h"

#include "balancepanel/forms/uBalanceGridView.h"
#include "balancepanel/forms/ufReportSettings.h"
#include "balancepanel/uBalancePanel.h"
#include "foundation/uRegistry.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/IniFile.h"

#include <QtWidgets/QMenu>
#include <QtWidgets/QStatusBar>

using namespace Qt::Literals::StringLiterals;

namespace {

// The commands that change the report (object names of their actions and submenus).
const QStringList &editCommandNames()
{
    static const QStringList names{
        u"acUndo"_s,
        u"acRedo"_s,
        u"acCut"_s,
        u"acPaste"_s,
        u"acEditRow"_s,
        u"acEditColumn"_s,
        u"acExpand"_s,
        u"acCollapse"_s,
        u"mInsertRow"_s,
        u"mInsertColumn"_s,
        u"acExpandGroup"_s,
        u"acExpandRefresh"_s,
        u"acExpandOptions"_s,
        // the Format menu and tool bar
        u"mRahmen"_s,
        u"acFrameOutline"_s,
        u"acFrameInner"_s,
        u"acFrameTop"_s,
        u"acFrameBottom"_s,
        u"acFrameLeft"_s,
        u"acFrameRight"_s,
        u"acFrameNone"_s,
        u"mZahlenformat"_s,
        u"acBackColor"_s,
        u"acBackColorNone"_s,
        u"acNote"_s,
        u"acThresholds"_s,
        u"acReferenceRow"_s,
        u"acCopyFormat"_s,
        // the row tools
        u"acClearCells"_s,
        u"acDeleteRows"_s,
        u"acDeleteColumns"_s,
        u"acMoveRowsUp"_s,
        u"acMoveRowsDown"_s,
        u"acMoveColumnsLeft"_s,
        u"acMoveColumnsRight"_s,
        u"acRowProperties"_s,
        u"acSortRows"_s,
        u"acDeleteAccount"_s,
    };
    return names;
}

const QString ReadOnlyReason = u"Der Bericht ist schreibgeschützt."_s;

// Whether the warning about reversed signs beside profit and loss rows comes before a
// calculation (the program's setting; "Ignorieren" in the warning turns it off).
const QString SettingsSection = u"Sarvelo"_s;
const QString SignWarningKey = u"Vorzeichenwarnung"_s;

bool signWarningWanted()
{
    TIniFile ini(UserIniFileName());
    return ini.ReadBool(SettingsSection, SignWarningKey, true);
}

void setSignWarningWanted(bool Value)
{
    TIniFile ini(UserIniFileName());
    ini.WriteBool(SettingsSection, SignWarningKey, Value);
}

} // namespace

void TfMainSarvelo::CreateSettingsCommands(QMenu *Report)
{
    Report->addSeparator();
    AddAction(Report, u"acReportSettings"_s, u"Berichts&einstellungen..."_s, QKeySequence(),
              &TfMainSarvelo::ReportSettingsClicked);
    // the corner cell opens them too; the view's editing gestures on a report that may not
    // be edited say why nothing happens
    fGrid->OnSetup = [this] {
        RunCommand(u"Berichtseinstellungen"_s, [&] { EditReportSettings(); });
    };
    fView->EditRefusedHook = [this](const QString &Command) { MayEditOrSay(Command); };

    auto *signWarning = Report->addAction(u"&Vorzeichenwarnung vor dem Berechnen"_s);
    signWarning->setObjectName(u"acSignWarning"_s);
    signWarning->setCheckable(true);
    signWarning->setChecked(signWarningWanted());
    connect(signWarning, &QAction::toggled, this, [this](bool on) {
        RunGuarded(this, u"Vorzeichenwarnung"_s, [&] {
            setSignWarningWanted(on);
            // asked again from the next calculation on
            fGrid->WarningIgnored = false;
        });
    });
}

bool TfMainSarvelo::MayRecalculateOrSay()
{
    if (fGrid->Settings().Lock_UpdateGrid) {
        const QString text = u"Neu berechnen ist nicht möglich: Die Neuberechnung ist für "
                             u"diesen Bericht gesperrt."_s;
        statusBar()->showMessage(text);
        ShowMessage(text);
        return false;
    }
    if (!signWarningWanted()) {
        fGrid->ValidateBalanceSheet(false);
        return true;
    }
    fGrid->ValidateBalanceSheet(true);
    if (fGrid->WarningIgnored) {
        // "Ignorieren": not asked again until the menu turns the warning on
        setSignWarningWanted(false);
        if (auto *action = findChild<QAction *>(u"acSignWarning"_s)) {
            const QSignalBlocker quiet(action);
            action->setChecked(false);
        }
    }
    return true;
}

void TfMainSarvelo::ReportSettingsClicked()
{
    EditReportSettings();
}

bool TfMainSarvelo::EditReportSettings()
{
    const bool changed = ::EditReportSettings(*fGrid, this);
    if (changed) {
        fView->Refresh();
        statusBar()->showMessage(u"Berichtseinstellungen geändert"_s);
    }
    UpdateActions();
    return changed;
}

bool TfMainSarvelo::MayEditOrSay(const QString &Command)
{
    if (fGrid->MayEdit())
        return true;
    const QString reason = fGrid->Settings().Lock_ReadOnly
                               ? ReadOnlyReason
                               : u"Der Bericht darf nicht bearbeitet werden."_s;
    const QString text = u"%1 ist nicht möglich: %2"_s.arg(Command, reason);
    statusBar()->showMessage(text);
    // (the lock may have come without the window knowing: the commands are greyed now)
    UpdateEditActions();
    ShowMessage(text);
    return false;
}

void TfMainSarvelo::UpdateEditActions()
{
    const bool mayEdit = fGrid->MayEdit();
    const QString tip = mayEdit ? QString() : ReadOnlyReason;
    for (const QString &name : editCommandNames()) {
        QAction *action = findChild<QAction *>(name);
        if (!action)
            if (auto *menu = findChild<QMenu *>(name))
                action = menu->menuAction();
        if (!action)
            continue;
        if (name == u"acUndo"_s)
            action->setEnabled(mayEdit && fGrid->CanUndo());
        else if (name == u"acRedo"_s)
            action->setEnabled(mayEdit && fGrid->CanRedo());
        else
            action->setEnabled(mayEdit);
        action->setStatusTip(tip);
    }
}
