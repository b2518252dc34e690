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

#include <QtGui/QKeyEvent>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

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

// The commands that open, save or close a report: greyed only while a calculation runs.
const QStringList &fileCommandNames()
{
    static const QStringList names{
        u"acNew"_s, u"acOpen"_s, u"mRecent"_s, u"acSave"_s, u"acSaveAs"_s, u"acExit"_s,
    };
    return names;
}

const QString ReadOnlyReason = u"Der Bericht ist schreibgeschützt."_s;
const QString CalculatingReason = u"Der Bericht wird gerade berechnet."_s;

// What the status line says of a command refused.
QString refusalText(const QString &Command, const QString &Reason)
{
    return u"%1 ist nicht möglich: %2"_s.arg(Command, Reason);
}

// Whether the warning about reversed signs beside profit and loss rows comes before a
// calculation (the program's setting, switched in the menu; "Ignorieren" in the warning
// silences it only for the report shown, see MayRecalculateOrSay).
const QString SettingsSection = u"Sarvelo"_s;
const QString SignWarningKey = u"Vorzeichenwarnung"_s;

bool signWarningWanted()
{
    const auto values = GetHKUserSection(SettingsSection);
    for (const auto &[key, value] : values)
        if (key.compare(SignWarningKey, Qt::CaseInsensitive) == 0)
            return value.trimmed().toInt() != 0;
    return true;
}

// Through the settings store, which traces a failed write; the user's other keys of the
// section stay as they are, also those another program writes at the same moment.
void setSignWarningWanted(bool Value)
{
    UpdateHKUserSection(SettingsSection, [Value](QList<QPair<QString, QByteArray>> values) {
        values.removeIf([](const QPair<QString, QByteArray> &entry) {
            return entry.first.compare(SignWarningKey, Qt::CaseInsensitive) == 0;
        });
        values.append({SignWarningKey, Value ? QByteArrayLiteral("1") : QByteArrayLiteral("0")});
        return values;
    });
}

} // namespace

void TfMainSarvelo::CreateSettingsCommands(QMenu *Report)
{
    Report->addSeparator();
    AddAction(Report, u"acReportSettings"_s, u"Be&richtseinstellungen..."_s, QKeySequence(),
              &TfMainSarvelo::ReportSettingsClicked);
    // the corner cell opens them too; the view's editing gestures on a report that may not
    // be edited say why nothing happens
    connect(fView, &TBalanceGridView::CornerDoubleClicked, this,
            [this] { RunCommand(u"Berichtseinstellungen"_s, [&] { EditReportSettings(); }); });
    connect(fView, &TBalanceGridView::EditRefused, this,
            [this](const QString &Command) { MayEditOrSay(Command); });

    auto *signWarning = Report->addAction(u"&Vorzeichenwarnung vor dem Berechnen"_s);
    signWarning->setObjectName(u"acSignWarning"_s);
    signWarning->setCheckable(true);
    signWarning->setChecked(signWarningWanted());
    connect(signWarning, &QAction::toggled, this, [this](bool on) {
        RunGuarded(this, u"Vorzeichenwarnung"_s, [&] {
            setSignWarningWanted(on);
            // asked again from the next calculation on
            fSignWarningIgnored = false;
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
    // "Ignorieren" holds for this report until its conflict is gone or another report is
    // shown; the warning switched off forgets it too
    if (fGrid->ValidateBalanceSheet().IsEmpty() || !signWarningWanted())
        fSignWarningIgnored = false;
    else if (!fSignWarningIgnored)
        fSignWarningIgnored =
            MessageDlg(BalanceSignWarningText(), mtWarning, mbOK | mbIgnore) == mrIgnore;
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
        statusBar()->showMessage(u"Berichtseinstellungen geändert"_s);
    }
    UpdateActions();
    return changed;
}

bool TfMainSarvelo::IdleOrSay(const QString &Command)
{
    if (!fGrid->Calculating())
        return true;
    // a message box would let every event through until it is closed
    statusBar()->showMessage(refusalText(Command, CalculatingReason));
    return false;
}

QString TfMainSarvelo::EditBlockedReason() const
{
    if (fGrid->Calculating())
        return CalculatingReason;
    if (fGrid->MayEdit())
        return QString();
    return fGrid->Settings().Lock_ReadOnly ? ReadOnlyReason
                                           : u"Der Bericht darf nicht bearbeitet werden."_s;
}

bool TfMainSarvelo::MayEditOrSay(const QString &Command)
{
    if (!IdleOrSay(Command))
        return false;
    const QString reason = EditBlockedReason();
    if (reason.isEmpty())
        return true;
    const QString text = refusalText(Command, reason);
    statusBar()->showMessage(text);
    // (the lock may have come without the window knowing: the commands are greyed now)
    UpdateEditActions();
    ShowMessage(text);
    return false;
}

namespace {

QAction *commandAction(const QMainWindow &Window, const QString &Name)
{
    if (auto *action = Window.findChild<QAction *>(Name))
        return action;
    if (auto *menu = Window.findChild<QMenu *>(Name))
        return menu->menuAction();
    return nullptr;
}

} // namespace

void TfMainSarvelo::UpdateEditActions()
{
    const bool calculating = fGrid->Calculating();
    const bool mayEdit = fGrid->MayEdit() && !calculating;
    const QString tip = calculating ? CalculatingReason : mayEdit ? QString() : ReadOnlyReason;
    for (const QString &name : fileCommandNames())
        if (QAction *action = commandAction(*this, name)) {
            action->setEnabled(!calculating);
            action->setStatusTip(calculating ? CalculatingReason : QString());
        }
    for (const QString &name : editCommandNames()) {
        QAction *action = commandAction(*this, name);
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

void TfMainSarvelo::WatchGreyedCommands()
{
    // a greyed command's key goes on to the view, a click on its button is lost
    fView->installEventFilter(this);
    for (QToolBar *bar : findChildren<QToolBar *>())
        for (QAction *action : bar->actions())
            if (editCommandNames().contains(action->objectName()))
                if (QWidget *button = bar->widgetForAction(action))
                    button->installEventFilter(this);
}

bool TfMainSarvelo::eventFilter(QObject *Watched, QEvent *Event)
{
    QAction *greyed = nullptr;
    if (Event->type() == QEvent::KeyPress && Watched == fView) {
        // nothing is greyed for a reason the key could name: every key goes on as it came
        if (EditBlockedReason().isEmpty())
            return QMainWindow::eventFilter(Watched, Event);
        const QKeySequence pressed(static_cast<QKeyEvent *>(Event)->keyCombination());
        for (const QString &name : editCommandNames()) {
            QAction *action = commandAction(*this, name);
            if (action && !action->isEnabled() && !action->shortcut().isEmpty() &&
                action->shortcut() == pressed)
                greyed = action;
        }
    } else if (Event->type() == QEvent::MouseButtonPress) {
        if (auto *button = qobject_cast<QToolButton *>(Watched); button && !button->isEnabled())
            greyed = button->defaultAction();
    }
    const QString reason = greyed ? EditBlockedReason() : QString();
    if (reason.isEmpty())
        return QMainWindow::eventFilter(Watched, Event);
    const QString command = QString(greyed->text()).remove(u'&').remove(u"..."_s);
    statusBar()->showMessage(refusalText(command, reason));
    return true;
}
