/*
 * Lists the values of one data field in a modal picker and answers the chosen one as text.
 * PickLookupValue turns the field name into an index, runs the dialog and reads the value only
 * after it was accepted. The rows are built when the window is first shown, not in the
 * constructor, so Builder can still be replaced in between. Double-click, OK and Cancel all end in
 * done, which stores the value, asks again or closes.
 */
#include "personnelcost/forms/ufLookupList.h"

#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "personnelcost/data/uDataModuleHalvoni.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "ui/DBListViewPreload.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::StringLiterals;

namespace LookupListUnit {

// The database-wait cursor for the time the list is built.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// The lowest byte is red: 0x00C08040 gives red 0x40, green 0x80 and blue 0xC0.
QColor fromBgr(quint32 bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

} // namespace LookupListUnit

TLookupSettings TLookupSettings::FromGrid(const THalvoniGrid *Grid)
{
    TLookupSettings s;
    // The three values are copied, so later changes to the grid do not reach a picker that is
    // already open.
    if (Grid) {
        s.ReportDate = Grid->ReportDate();
        s.DurationBase = Grid->DurationBase();
        s.FteBase = Grid->FteBase();
    }
    return s;
}

TfLookupList::TfLookupList(int FieldIndex, const TLookupSettings &Settings, QWidget *parent)
    : QDialog(parent), fFieldIndex(FieldIndex), fSettings(Settings), lvList(new QTreeWidget(this)),
      fBaseCaption(u"Matchcode-Anzeige für "_s)
{
    setObjectName(u"fLookupList"_s);
    setWindowTitle(fBaseCaption);
    Builder = [](TLookupList &List, int Index) { List.Build(Index); };

    lvList->setObjectName(u"lvList"_s);
    lvList->setColumnCount(3);
    lvList->setHeaderLabels({u"Firma"_s, u"Wert"_s, u"Bezeichnung"_s});
    lvList->setColumnWidth(1, 100);
    lvList->setColumnWidth(2, 300);
    lvList->setRootIsDecorated(false);
    lvList->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvList->setSelectionMode(QAbstractItemView::SingleSelection);
    lvList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(lvList, &QTreeWidget::itemDoubleClicked, this, [this] { done(Accepted); });

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(u"OK"_s, QDialogButtonBox::AcceptRole);
    ok->setObjectName(u"btOK"_s);
    QPushButton *cancel = buttons->addButton(u"Abbruch"_s, QDialogButtonBox::RejectRole);
    cancel->setObjectName(u"btCancel"_s);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { done(Accepted); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lvList);
    layout->addWidget(buttons);
    resize(520, 360);
}

TfLookupList::~TfLookupList() = default;

void TfLookupList::showEvent(QShowEvent *event)
{
    if (!fFilled) {
        // Set before filling, so a failed build is not repeated when the window is shown again.
        fFilled = true;
        const QStringList &names = MorvekPersonalstamm32TypeDef::DataFieldNames();
        const QString name =
            fFieldIndex >= 0 && fFieldIndex < names.size() ? names[fFieldIndex] : QString();
        setWindowTitle(fBaseCaption + u' ' + name);
        // Building may read the employee data from the database: a failure is shown and
        // leaves the list empty.
        RunGuarded(this, u"Matchcode-Anzeige"_s, [this] { fill(); });
    }
    QDialog::showEvent(event);
}

void TfLookupList::fill()
{
    lvList->clear();
    TLookupList list;
    list.ReportDate = fSettings.ReportDate;
    list.DurationBase = fSettings.DurationBase;
    list.FteBase = fSettings.FteBase;
    {
        // The inner block ends the wait cursor before the rows are added, and also when Builder
        // throws.
        LookupListUnit::WaitCursor wait;
        if (Builder)
            Builder(list, fFieldIndex);
    }
    const QColor alternate = LookupListUnit::fromBgr(AlternateRowColor);
    for (int i = 0; i < list.Count(); ++i) {
        const TLookupListItem *entry = list[i];
        auto *item =
            new QTreeWidgetItem(lvList, {QString::number(entry->Company),
                                         QString::number(entry->Value), entry->Description});
        // Rows 0, 2, 4 and so on get the colour.
        if (i % 2 == 0) {
            for (int c = 0; c < 3; ++c)
                item->setBackground(c, alternate);
        }
    }
}

void TfLookupList::done(int r)
{
    if (r == Accepted) {
        const QList<QTreeWidgetItem *> selected = lvList->selectedItems();
        // OK in the box keeps the list open for another try. Any other answer closes it as
        // cancelled, through QDialog::done directly, so that this check is not entered a second
        // time.
        if (selected.isEmpty()) {
            if (MessageDlg(u"Bitte wählen Sie einen Eintrag aus!"_s, mtError, mbOKCancel) == mrOk)
                return;
            QDialog::done(Rejected);
            return;
        }
        // Column 1 holds the value; company and description are not part of the answer.
        fSelectedValue = selected.first()->text(1);
    }
    QDialog::done(r);
}

std::optional<QString> PickLookupValue(const QString &FieldName, const TLookupSettings &Settings,
                                       QWidget *parent)
{
    TfLookupList dlg(MorvekPersonalstamm32TypeDef::DataFieldIndexOf(FieldName), Settings, parent);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.SelectedValue();
}
