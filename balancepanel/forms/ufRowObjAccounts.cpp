/*
 * Builds the dialogs that edit which accounts a report row collects: plain accounts, value lines,
 * cost centres and cost types. The dialogs share one range list editor, filled from the row's
 * account list when the dialog is built. User changes live only in the list's items until Save,
 * which turns them back into an account string and hands it to the row, and then only if the list
 * was changed. The dialogs form a chain of classes in which each constructor adds its controls
 * below those of its base, and each Save runs the base's Save before writing its own fields. The
 * cost centre picker is held once for the whole program and should be installed before a cost type
 * dialog is built.
 */
#include "balancepanel/forms/ufRowObjAccounts.h"

#include "balancepanel/uBalancePanelColObjects.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The function-local static is created on first use, so the picker can be installed at any time
// during start-up without depending on initialisation order.
TCostCentrePicker &pickerSlot()
{
    static TCostCentrePicker picker;
    return picker;
}

// A value other than the three named ones gives an empty text, so the "Anzeigen" column stays
// blank instead of showing a wrong sign.
QString signText(TEvaluationType Sign)
{
    switch (Sign) {
    case atAlways:
        return u"Immer"_s;
    case atPositive:
        return u"positiv"_s;
    case atNegative:
        return u"negativ"_s;
    default:
        return QString();
    }
}

} // namespace

// Replaces the picker for the whole program. A cost type dialog that is already open keeps its
// "..." button as it was, because visibility is decided in the constructor.
void SetCostCentrePicker(TCostCentrePicker Picker)
{
    pickerSlot() = std::move(Picker);
}

// Returns a reference to the shared slot, so it also reflects a picker installed later. Test it
// before calling: it is empty until one has been set.
const TCostCentrePicker &CostCentrePicker()
{
    return pickerSlot();
}

// Only the two lowest bits of the image number carry the sign; higher bits are dropped. Image 6
// (binary 110) gives 2, for example.
TEvaluationType SignOfImage(int Image)
{
    return TEvaluationType(Image & 3);
}

// ---- the range list ---------------------------------------------------------------------

TRangeListEditor::TRangeListEditor(QWidget *Parent, TfKonteneingabe::TEntryKind Kind,
                                   TPlacement Placement, const QString &ListName)
    : QObject(Parent), fKind(Kind), fPlacement(Placement)
{
    fPanel = new QWidget(Parent);
    fPanel->setObjectName(u"pnlRanges"_s);
    auto *row = new QHBoxLayout(fPanel);
    row->setContentsMargins(0, 0, 0, 0);
    fList = new QTreeWidget(fPanel);
    fList->setObjectName(ListName);
    fList->setToolTip(u"Zeile Bearbeiten durch Doppelklick oder [Enter]"_s);
    fList->setRootIsDecorated(false);
    fList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fList->setHeaderLabels({u"Firma"_s, u"von"_s, u"bis"_s, u"Anzeigen"_s});
    fList->setMinimumHeight(110);
    fList->setStyleSheet(u"QTreeWidget { background-color: #E0FFFF; }"_s);
    fList->header()->setStretchLastSection(true);
    fList->setColumnWidth(0, 45);
    fList->setColumnWidth(1, 85);
    fList->setColumnWidth(2, 85);
    // The key presses of the list go through eventFilter first, which is where insert, delete and
    // edit by keyboard are handled.
    fList->installEventFilter(this);
    row->addWidget(fList, 1);
    auto *buttons = new QVBoxLayout;
    fInsert = new QToolButton(fPanel);
    fInsert->setObjectName(u"sbInsert"_s);
    fInsert->setText(u"+"_s);
    fInsert->setToolTip(u"Bereich einfügen [Einfg]"_s);
    fDelete = new QToolButton(fPanel);
    fDelete->setObjectName(u"sbDeleteAccounts"_s);
    fDelete->setText(u"-"_s);
    fDelete->setToolTip(u"Markierte Bereiche löschen [Entf]"_s);
    buttons->addWidget(fInsert);
    buttons->addWidget(fDelete);
    buttons->addStretch(1);
    row->addLayout(buttons);

    connect(fInsert, &QToolButton::clicked, this, [this] {
        RunGuarded(fPanel, fPanel->window()->windowTitle(), [this] { InsertRange(); });
    });
    connect(fDelete, &QToolButton::clicked, this, [this] { DeleteRanges(); });
    connect(fList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        RunGuarded(fPanel, fPanel->window()->windowTitle(), [&] { EditRange(item); });
    });
}

// The column texts are data, not just display: Rows reads company, from and to back out of them. A
// range of a single account leaves "bis" empty, whether To is -1 or equals From, so 4000 to 4000
// shows only the first number. The sign is kept as a number in the user role; its text in column 3
// is not read back.
void TRangeListEditor::SetLine(QTreeWidgetItem *Item, int Company, int From, int To,
                               TEvaluationType Sign)
{
    Item->setText(0, QString::number(Company));
    Item->setText(1, RangeAccountText(From));
    Item->setText(2, To == -1 || To == From ? QString() : RangeAccountText(To));
    Item->setData(0, Qt::UserRole, int(Sign));
    Item->setText(3, signText(Sign));
}

// Replaces the whole content and clears the changed flag, so opening a dialog and pressing OK does
// not rewrite the row's accounts.
void TRangeListEditor::Fill(const TAccountList &Ranges)
{
    fList->clear();
    TAccountListViewRows rows;
    Ranges.FillListView(rows, true);
    // added in one go: a list of thousands of ranges must not be inserted line by line
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    for (const TAccountListViewRow &row : rows) {
        auto *item = new QTreeWidgetItem;
        item->setText(0, row.Caption);
        // value() gives an empty text for a sub-item that is absent, where plain indexing would
        // run out of range.
        item->setText(1, row.SubItems.value(0));
        item->setText(2, row.SubItems.value(1));
        // The image number is stored whole, including bits above the sign, and Rows passes it back
        // unchanged. Once a line is edited or re-signed, the plain sign replaces it.
        item->setData(0, Qt::UserRole, row.ImageIndex);
        item->setText(3, signText(SignOfImage(row.ImageIndex)));
        items.append(item);
    }
    fList->addTopLevelItems(items);
    fChanged = false;
}

// The reverse of Fill: one row per item, top to bottom, built from the first three column texts
// and the number in the user role.
TAccountListViewRows TRangeListEditor::Rows() const
{
    TAccountListViewRows rows;
    for (int i = 0; i < fList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = fList->topLevelItem(i);
        TAccountListViewRow row;
        row.Caption = item->text(0);
        row.SubItems = {item->text(1), item->text(2)};
        row.ImageIndex = item->data(0, Qt::UserRole).toInt();
        rows.append(row);
    }
    return rows;
}

// Goes through a temporary account list, so the string is formed by TAccountList itself and the
// row's own list stays untouched.
QString TRangeListEditor::AccountString() const
{
    TAccountList list;
    list.BuildFromListView(Rows(), true);
    return list.BuildAccountString();
}

// The flag is kept besides disabling the controls because insert, edit and delete test it
// themselves and so refuse direct calls too.
void TRangeListEditor::SetEditable(bool on)
{
    fEditable = on;
    fList->setEnabled(on);
    fInsert->setEnabled(on);
    fDelete->setEnabled(on);
    if (!on)
        fList->setStyleSheet(u"QTreeWidget { background-color: palette(button); }"_s);
}

// Re-signs every line, selected or not. The list counts as changed even if all signs were already
// the same, so the next save writes the accounts.
void TRangeListEditor::SetAllSigns(TEvaluationType Sign)
{
    for (int i = 0; i < fList->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = fList->topLevelItem(i);
        item->setData(0, Qt::UserRole, int(Sign));
        item->setText(3, signText(Sign));
    }
    fChanged = true;
}

// The size must be settled before the position, because the width decides where the window fits.
// In row placement it opens just below and right of the insert button. Otherwise, if it would pass
// the right screen edge, its right edge is aligned with the button's: button at 1800 and 24 wide,
// entry 300 wide, screen ending at 1919, gives 1800 + 24 - 300 = 1524.
bool TRangeListEditor::runEntry(TfKonteneingabe &Entry)
{
    Entry.adjustSize();
    const QPoint at = fInsert->mapToGlobal(QPoint(0, 0));
    if (fPlacement == plRow) {
        Entry.move(at + QPoint(4, 4));
    } else {
        int left = at.x();
        const QScreen *screen = QGuiApplication::primaryScreen();
        if (screen && left + Entry.width() > screen->availableGeometry().right())
            left = at.x() + fInsert->width() - Entry.width();
        Entry.move(left, at.y() + 4);
    }
    return Entry.exec() == QDialog::Accepted;
}

// The item is created only after the entry was accepted, so cancelling leaves list and changed
// flag alone. New ranges go to the end of the list.
void TRangeListEditor::InsertRange()
{
    if (!fEditable)
        return;
    TfKonteneingabe entry(fPanel->window(), fKind);
    // The callback is optional. It is asked at each insert, so the entry starts with the sign
    // chosen in the dialog at that moment.
    if (InsertSign)
        entry.PresetShowOn(InsertSign());
    if (!runEntry(entry))
        return;
    auto *item = new QTreeWidgetItem(fList);
    SetLine(item, entry.Company(), entry.AccountFrom(), entry.AccountTo(), entry.ShowOn());
    fList->setCurrentItem(item);
    fChanged = true;
}

// Item is null when Enter is pressed in a list without a current line. With EditNeedsInsertButton
// set, a hidden insert button blocks editing as well.
void TRangeListEditor::EditRange(QTreeWidgetItem *Item)
{
    if (!Item || !fEditable || (EditNeedsInsertButton && !fInsert->isVisible()))
        return;
    TfKonteneingabe entry(fPanel->window(), fKind);
    // The stored number may still be a full image number from Fill, so it is reduced to the sign
    // before it is handed over.
    entry.Preset(Item->text(0), Item->text(1), Item->text(2),
                 SignOfImage(Item->data(0, Qt::UserRole).toInt()));
    if (!runEntry(entry))
        return;
    SetLine(Item, entry.Company(), entry.AccountFrom(), entry.AccountTo(), entry.ShowOn());
    fChanged = true;
}

// Runs from the bottom up so that removing a line does not shift the ones still to be tested.
// After the loop, first is the lowest index removed, or -1 if nothing was selected.
void TRangeListEditor::DeleteRanges()
{
    if (!fEditable)
        return;
    int first = -1;
    for (int i = fList->topLevelItemCount() - 1; i >= 0; --i) {
        if (fList->topLevelItem(i)->isSelected()) {
            // takeTopLevelItem gives up ownership of the item, so it has to be deleted here.
            delete fList->takeTopLevelItem(i);
            first = i;
            fChanged = true;
        }
    }
    if (SelectAfterDelete && first >= 0 && fList->topLevelItemCount() > 0) {
        QTreeWidgetItem *item = fList->topLevelItem(first < fList->topLevelItemCount() ? first : 0);
        fList->setCurrentItem(item);
        fList->scrollToItem(item);
    }
}

// Returning true swallows the key. Otherwise Enter could travel on to the dialog and press its
// default button instead of editing the line.
bool TRangeListEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == fList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Insert) {
            RunGuarded(fPanel, fPanel->window()->windowTitle(), [this] { InsertRange(); });
            return true;
        }
        if (key == Qt::Key_Delete) {
            DeleteRanges();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            RunGuarded(fPanel, fPanel->window()->windowTitle(),
                       [this] { EditRange(fList->currentItem()); });
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---- accounts ---------------------------------------------------------------------------

TfRowObjAccounts::TfRowObjAccounts(TRowObject &Row, const QPoint &ScreenPoint, QWidget *parent)
    : TfRowObjAccounts(Row, ScreenPoint, parent, TfKonteneingabe::ekAccounts)
{
    // The delegated constructor has already built the range list and the sign buttons. Classes
    // derived through that other constructor do not get the connections made here, so there a sign
    // button does not re-sign the ranges.
    setObjectName(u"fRowObjAccounts"_s);
    Ranges->SelectAfterDelete = true;
    // a click on a sign button re-signs every range
    for (auto [button, sign] : {std::pair{rbAlways, atAlways}, std::pair{rbPositive, atPositive},
                                std::pair{rbNegative, atNegative}}) {
        const TEvaluationType s = sign;
        // clicked, unlike toggled, is not emitted by setChecked, so presetting the buttons from
        // code does not mark the list as changed.
        connect(button, &QRadioButton::clicked, this, [this, s] { Ranges->SetAllSigns(s); });
    }
}

TfRowObjAccounts::TfRowObjAccounts(TRowObject &Row, const QPoint &ScreenPoint, QWidget *parent,
                                   TfKonteneingabe::TEntryKind Kind)
    : TfRowObjHeadline(Row, ScreenPoint, parent)
{
    Ranges = new TRangeListEditor(this, Kind, TRangeListEditor::plRow);
    Body()->addWidget(Ranges->Panel());
    Ranges->Fill(Row.AccountList());
    AddValuePosition();
    AddShowOn();
    Ranges->InsertSign = [this] { return ChosenShowOn(); };
    cbChangeSign = AddCheck(u"cbChangeSign"_s, u"Vorzeichen der Werte umkehren"_s);
    cbChangeSign->setChecked(Row.ChangeSign());
    cbNotSummed = AddCheck(u"cbNotSummed"_s, u"Zeile bei Summen nicht berücksichtigen"_s);
    cbNotSummed->setChecked(Row.NotSummed());
}

// An untouched list is not written back, so the row keeps its account string exactly as it was
// instead of a rebuilt one.
void TfRowObjAccounts::SaveRanges()
{
    if (!Ranges->Changed())
        return;
    Row().SetAccounts(Ranges->AccountString());
}

// Writes directly into the row, headline fields first and the ranges last.
bool TfRowObjAccounts::Save()
{
    TfRowObjHeadline::Save();
    SaveValuePosition();
    Row().SetPanelShowOn(ChosenShowOn());
    Row().SetChangeSign(cbChangeSign->isChecked());
    Row().SetNotSummed(cbNotSummed->isChecked());
    SaveRanges();
    return true;
}

// ---- value lines and cost centres -------------------------------------------------------

TfRowObjWZ::TfRowObjWZ(TRowObject &Row, const QPoint &ScreenPoint, QWidget *parent,
                       TfKonteneingabe::TEntryKind Kind)
    : TfRowObjAccounts(Row, ScreenPoint, parent, Kind)
{
    // Base constructors run first, so the name set by the most derived class is the one that
    // remains.
    setObjectName(u"fRowObjWZ"_s);
    Ranges->EditNeedsInsertButton = true;
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(u"Daten:"_s, this));
    cbUseData = new QComboBox(this);
    cbUseData->setObjectName(u"cbUseData"_s);
    cbUseData->addItems({u"Beträge"_s, u"Mengen"_s, u"Beträge und Mengen"_s});
    // The list index is the stored value, so the order of the entries must not change. Values out
    // of range are clamped: 5 selects the last entry, -1 the first.
    cbUseData->setCurrentIndex(qBound(0, Row.UseDataField(), 2));
    row->addWidget(cbUseData, 1);
    Body()->addLayout(row);
}

bool TfRowObjWZ::Save()
{
    TfRowObjAccounts::Save();
    Row().SetUseDataField(cbUseData->currentIndex());
    return true;
}

// Differs from the value line dialog only in the kind of entry and the object name; loading and
// saving are inherited.
TfRowObjKST::TfRowObjKST(TRowObject &Row, const QPoint &ScreenPoint, QWidget *parent)
    : TfRowObjWZ(Row, ScreenPoint, parent, TfKonteneingabe::ekKST)
{
    setObjectName(u"fRowObjKST"_s);
}

// ---- cost types -------------------------------------------------------------------------

TfRowObjKOA::TfRowObjKOA(TRowObject &Row, const QPoint &ScreenPoint, QWidget *parent)
    : TfRowObjAccounts(Row, ScreenPoint, parent, TfKonteneingabe::ekWZ)
{
    setObjectName(u"fRowObjKOA"_s);
    auto *data = new QHBoxLayout;
    cbUseData = new QComboBox(this);
    cbUseData->setObjectName(u"cbUseData"_s);
    cbUseData->addItems({u"Betrag"_s, u"Mengen"_s});
    cbFixProp = new QComboBox(this);
    cbFixProp->setObjectName(u"cbFixProp"_s);
    cbFixProp->addItems({u"alle"_s, u"Fix-Kosten"_s, u"Prop.-Kosten"_s});
    // One number holds both choices: the low byte is the data field, the part above it the cost
    // filter. 513 = 2 * 256 + 1 selects "Mengen" and "Prop.-Kosten". Save packs them the same way,
    // so both places must change together.
    const int use = Row.UseDataField();
    cbUseData->setCurrentIndex(qBound(0, use & 0xFF, 1));
    cbFixProp->setCurrentIndex(qBound(0, use / 256, 2));
    data->addWidget(cbUseData);
    data->addWidget(cbFixProp);
    Body()->addLayout(data);

    auto *kst = new QHBoxLayout;
    kst->addWidget(new QLabel(u"KST:"_s, this));
    edKST = new QLineEdit(this);
    edKST->setObjectName(u"edKST"_s);
    edKST->setMaxLength(20);
    edKST->setFixedWidth(90);
    sbSelectKST = new QToolButton(this);
    sbSelectKST->setObjectName(u"sbSelectKST"_s);
    sbSelectKST->setText(u"..."_s);
    sbSelectKST->setToolTip(u"Kostenstelle auswählen"_s);
    sbSelectKST->setVisible(bool(CostCentrePicker()));
    pnlKST = new QPushButton(this);
    pnlKST->setObjectName(u"pnlKST"_s);
    pnlKST->setFlat(true);
    // Push buttons in a dialog are auto-default; switched off, this one is not pressed by Enter.
    pnlKST->setAutoDefault(false);
    pnlKST->setStyleSheet(u"text-align: left;"_s);
    kst->addWidget(edKST);
    kst->addWidget(sbSelectKST);
    kst->addWidget(pnlKST, 1);
    Body()->addLayout(kst);
    edKST->setText(Row.Accounts2());
    fKSTEcho = new TAccountEcho(
        edKST,
        [this](const QString &Text, bool) {
            pnlKST->setText(Text.isEmpty() ? QString() : u' ' + Text);
        },
        true, RangeNumberNames(TfKonteneingabe::ekKST, 0));
    // Needs fKSTEcho, so it comes after its creation. With false, a dialog opened on an unknown
    // cost centre neither beeps nor grabs the focus.
    CheckKST(false);
    edKST->installEventFilter(this);
    connect(sbSelectKST, &QToolButton::clicked, this,
            [this] { RunGuarded(this, windowTitle(), [this] { selectKST(); }); });
    connect(pnlKST, &QPushButton::clicked, this, [this] {
        // Shows number and name of a known cost centre in the memo, or the text as typed if it is
        // unknown.
        Memo1->setPlainText(fKSTEcho->Exists()
                                ? RangeAccountText(fKSTEcho->Account()) + u' ' + fKSTEcho->Name()
                                : edKST->text());
    });
}

// A known cost centre is rewritten in the standard number format. An unknown one returns false,
// and only when the user leaves the field with text in it does the focus come back with a beep; an
// empty field is accepted silently.
bool TfRowObjKOA::CheckKST(bool FromControl)
{
    if (fKSTEcho->Exists()) {
        edKST->setText(RangeAccountText(fKSTEcho->Account()));
        return true;
    }
    if (FromControl && !edKST->text().trimmed().isEmpty()) {
        edKST->setFocus();
        edKST->selectAll();
        Beep();
    }
    return false;
}

bool TfRowObjKOA::eventFilter(QObject *watched, QEvent *event)
{
    // The check is skipped when the focus moves to BitBtn1, so an unknown cost centre does not
    // pull the focus back from that button, and while the dialog is not visible.
    if (watched == edKST && event->type() == QEvent::FocusOut && focusWidget() != BitBtn1 &&
        isVisible())
        CheckKST(true);
    return TfRowObjAccounts::eventFilter(watched, event);
}

void TfRowObjKOA::selectKST()
{
    if (!CostCentrePicker())
        return;
    int number = 0;
    // The result is not tested: the picker opens for an unreadable text too. The same variable
    // then carries the chosen number back.
    ReadRangeAccount(edKST->text(), number);
    if (CostCentrePicker()(this, number)) {
        edKST->setText(RangeAccountText(number));
        CheckKST(false);
    }
    // Focus returns to the field with its text selected whether or not something was picked, so
    // typing replaces it at once.
    edKST->setFocus();
    edKST->selectAll();
}

bool TfRowObjKOA::Save()
{
    TfRowObjAccounts::Save();
    // The inverse of the split in the constructor: "Mengen" (1) with "Fix-Kosten" (1) is stored as
    // 1 + 256 = 257.
    Row().SetUseDataField(cbUseData->currentIndex() + 256 * cbFixProp->currentIndex());
    // a cost centre the cached list does not know is kept as typed
    Row().SetAccounts2(edKST->text());
    return true;
}
