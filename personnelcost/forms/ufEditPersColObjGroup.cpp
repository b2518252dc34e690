/*
 * Edits a group column: its data field, totals, row look, page breaks and sub-groups. Fill loads
 * the column into the controls, the click handlers keep dependent controls in step, CheckOK tidies
 * the sub-group table, and Apply rebuilds the column's sub-group list from that table. A grand
 * total or value group has no selectable data field; the field box then turns editable but
 * disabled to show a fixed text, and other methods read that editable state as the sign of this
 * mode. Font and color live in fRowFont and fRowColor, which only SetRowLook changes.
 */
#include "personnelcost/forms/ufEditPersColObjGroup.h"

#include "personnelcost/report/uHalvoniFilterInterface.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace HalvoniPanelDefs;
using namespace MorvekPersonalstamm32TypeDef;

namespace EditPersColObjGroupDetail {

// The six frame styles drawn as lines: dashed, dotted, solid of width 1 to 4.
QIcon frameStyleIcon(int style)
{
    QPixmap pixmap(60, 12);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    QPen pen(Qt::black);
    pen.setWidth(style >= 2 ? style - 1 : 1);
    pen.setStyle(style == 0 ? Qt::DashLine : style == 1 ? Qt::DotLine : Qt::SolidLine);
    p.setPen(pen);
    p.drawLine(2, 6, 58, 6);
    return QIcon(pixmap);
}

QString firstUpper(const QString &field)
{
    // Turns a field name into a readable title: "LOHNARTENNUMMER" becomes "Lohnartennummer", and
    // an empty name stays empty.
    const QString lower = field.toLower();
    return lower.isEmpty() ? lower : lower.left(1).toUpper() + lower.mid(1);
}

} // namespace EditPersColObjGroupDetail

TfEditPersColObjGroup::TfEditPersColObjGroup(TPersColObject &Column, QWidget *parent)
    : TfEditPersColObjBase(Column, parent)
{
    using namespace EditPersColObjGroupDetail;
    setObjectName(u"fEditPersColObjGroup"_s);
    setWindowTitle(u"Gruppenbereich"_s);
    edTitle = AddEditRow(u"Titel"_s, u"edTitle"_s);
    edName = AddEditRow(u"Name"_s, u"edName"_s);
    auto *fieldRow = new QHBoxLayout;
    auto *fieldLabel = new QLabel(u"Feld"_s, this);
    fieldLabel->setMinimumWidth(90); // aligned with the edits above
    fieldRow->addWidget(fieldLabel);
    cbDataField = new QComboBox(this);
    cbDataField->setObjectName(u"cbDataField"_s);
    QStringList fields = DataFieldNames();
    fields.sort();
    cbDataField->addItems(fields);
    cbDataField->setMaxVisibleItems(20);
    fieldRow->addWidget(cbDataField, 1);
    Body()->addLayout(fieldRow);

    Tabs = new QTabWidget(this);
    Tabs->setObjectName(u"Tabs"_s);
    Body()->addWidget(Tabs);

    // Einstellungen
    auto *settings = new QWidget(Tabs);
    auto *sl = new QGridLayout(settings);
    cbGesamtsumme = new QCheckBox(u"Gesamtsumme"_s, settings);
    cbGesamtsumme->setObjectName(u"cbGesamtsumme"_s);
    cbGesamtsumme->setToolTip(
        u"Gesamtsumme - Über alle Folgespalten (Nur bei 1. Spalte möglich)"_s);
    cbMengenBez = new QCheckBox(u"Mengenbez. anzeigen"_s, settings);
    cbMengenBez->setObjectName(u"cbMengenBez"_s);
    cbAndruck = new QComboBox(settings);
    cbAndruck->setObjectName(u"cbAndruck"_s);
    // Fill and Apply cast between list positions and enumeration values, here for TAndruckArt and
    // below for TSumShowType, so the entries have to keep the order of the enumerators.
    cbAndruck->addItems({u"Wert und Bezeichnung"_s, u"Nur Wert"_s, u"Nur Bezeichnung"_s});
    cbSumShowType = new QComboBox(settings);
    cbSumShowType->setObjectName(u"cbSumShowType"_s);
    for (int i = 0; i < 4; ++i)
        cbSumShowType->addItem(SumShowTypeText(TSumShowType(i)));
    // The value group is kept for old reports; its controls are not offered.
    cbValueGroup = new QCheckBox(u"Wertegruppe"_s, settings);
    cbValueGroup->setObjectName(u"cbValueGroup"_s);
    cbValueGroup->hide();
    // Although hidden, these two controls still carry the column's values from Fill to Apply. The
    // list holds captions rather than column names, and Fill looks the stored value group column
    // up among them.
    cbValueGroupColumn = new QComboBox(settings);
    cbValueGroupColumn->setObjectName(u"cbValueGroupColumn"_s);
    cbValueGroupColumn->hide();
    if (const THalvoniGrid *grid = Column.Grid())
        for (int c = 1; c < grid->ColCount(); ++c)
            if (const TPersColObject *col = grid->GetColObject(c);
                col && col->SumsValid() && !qobject_cast<const TPersColObjCalc *>(col))
                cbValueGroupColumn->addItem(col->GetCaptionText());
    sl->addWidget(cbGesamtsumme, 0, 0, 1, 2);
    sl->addWidget(cbMengenBez, 1, 0, 1, 2);
    sl->addWidget(new QLabel(u"Andruck"_s, settings), 2, 0);
    sl->addWidget(cbAndruck, 2, 1);
    sl->addWidget(new QLabel(u"Summendarstellung"_s, settings), 3, 0);
    sl->addWidget(cbSumShowType, 3, 1);
    sl->setRowStretch(4, 1);
    Tabs->addTab(settings, u"Einstellungen"_s);

    // Format
    auto *format = new QWidget(Tabs);
    auto *fl = new QGridLayout(format);
    auto *look = new QGroupBox(u"Formatvorgabe Zeilen"_s, format);
    auto *ll = new QGridLayout(look);
    auto *btFont = new QPushButton(u"Schriftart"_s, look);
    btFont->setObjectName(u"btFont"_s);
    // Keeps Return from pressing this button, as push buttons in a QDialog are auto-default unless
    // told otherwise.
    btFont->setAutoDefault(false);
    auto *btColor = new QPushButton(u"Hintergrundfarbe"_s, look);
    btColor->setObjectName(u"btColor"_s);
    btColor->setAutoDefault(false);
    mePreview = new QPlainTextEdit(u"Beispieltext"_s, look);
    mePreview->setObjectName(u"mePreview"_s);
    mePreview->setReadOnly(true);
    mePreview->setFixedHeight(44);
    mePreview->setToolTip(u"Vorschau"_s);
    ll->addWidget(btFont, 0, 0);
    ll->addWidget(btColor, 1, 0);
    ll->addWidget(mePreview, 0, 1, 2, 1);
    auto *frameRow = new QHBoxLayout;
    frameRow->addWidget(new QLabel(u"Rahmen"_s, look));
    const auto frameButton = [&](const QString &text, const QString &name) {
        auto *b = new QToolButton(look);
        b->setObjectName(name);
        b->setText(text);
        b->setCheckable(true);
        b->setToolTip(u"Feldrahmen setzen/löschen"_s);
        frameRow->addWidget(b);
        return b;
    };
    sbFrameTop = frameButton(u"oben"_s, u"sbFrameTop"_s);
    sbFrameBottom = frameButton(u"unten"_s, u"sbFrameBottom"_s);
    sbFrameRect = frameButton(u"Rechteck"_s, u"sbFrameRect"_s);
    cbFrameStyle = new QComboBox(look);
    cbFrameStyle->setObjectName(u"cbFrameStyle"_s);
    cbFrameStyle->setIconSize(QSize(60, 12));
    // The position is the stored frame style, so the number of entries has to agree with the
    // bounds 0 to 5 that Fill applies.
    for (int i = 0; i < 6; ++i)
        cbFrameStyle->addItem(frameStyleIcon(i), QString());
    frameRow->addWidget(cbFrameStyle);
    frameRow->addStretch(1);
    ll->addLayout(frameRow, 2, 0, 1, 2);
    fl->addWidget(look, 0, 0, 1, 2);
    auto *breaks = new QGroupBox(u"Automatischer Seitenwechsel"_s, format);
    auto *bl = new QHBoxLayout(breaks);
    // The three buttons exclude each other because they share a parent. "Keiner" has no flag of
    // its own: Apply writes the first two, and both are false when it is chosen.
    rbFFPrev = new QRadioButton(u"davor"_s, breaks);
    rbFFPrev->setObjectName(u"rbFFPrev"_s);
    rbFFAfter = new QRadioButton(u"dahinter"_s, breaks);
    rbFFAfter->setObjectName(u"rbFFAfter"_s);
    rbFFNone = new QRadioButton(u"Keiner"_s, breaks);
    rbFFNone->setObjectName(u"rbFFNone"_s);
    bl->addWidget(rbFFPrev);
    bl->addWidget(rbFFAfter);
    bl->addWidget(rbFFNone);
    fl->addWidget(breaks, 1, 0, 1, 2);
    cbVisible = new QCheckBox(u"Spalte im Ausdruck sichtbar"_s, format);
    cbVisible->setObjectName(u"cbVisible"_s);
    fl->addWidget(cbVisible, 2, 0, 1, 2);
    fl->setRowStretch(3, 1);
    Tabs->addTab(format, u"Format"_s);

    // Untergruppen
    tsSubGroups = new QWidget(Tabs);
    auto *ul = new QVBoxLayout(tsSubGroups);
    sgSubGroups =
        MakeConditionTable(u"sgSubGroups"_s, {u"Name"_s, u"Operation"_s, u"Wert 1"_s, u"Wert 2"_s});
    sgSubGroups->setParent(tsSubGroups);
    // Double-click is deliberately not among the triggers, since it opens the condition editor
    // through cellDoubleClicked below; a cell is edited in place by clicking a selected one or
    // with the edit key.
    sgSubGroups->setEditTriggers(QAbstractItemView::SelectedClicked |
                                 QAbstractItemView::EditKeyPressed);
    sgSubGroups->installEventFilter(this);
    ul->addWidget(sgSubGroups);
    ul->addLayout(MakeConditionButtons(
        tsSubGroups, [this] { AddSubGroup(); }, [this] { DeleteSubGroups(); },
        [this] { DuplicateSubGroup(); }));
    auto *others = new QHBoxLayout;
    others->addWidget(new QLabel(u"Bez. Sonstige: "_s, tsSubGroups));
    edOthersCaption = new QLineEdit(tsSubGroups);
    edOthersCaption->setObjectName(u"edOthersCaption"_s);
    others->addWidget(edOthersCaption, 1);
    cbOthersActive = new QCheckBox(u"Sonstige Aktiv"_s, tsSubGroups);
    cbOthersActive->setObjectName(u"cbOthersActive"_s);
    others->addWidget(cbOthersActive);
    ul->addLayout(others);
    ul->addWidget(new QLabel(
        u"Untergruppen mit identischen Namen werden zu einer zusammengefasst"_s, tsSubGroups));
    Tabs->addTab(tsSubGroups, u"Untergruppen"_s);

    // activated and clicked fire on user action only, not on setCurrentIndex or setChecked. Fill
    // can therefore load stored values without overwriting title and name, but has to set up the
    // dependent controls itself.
    connect(cbDataField, &QComboBox::activated, this, &TfEditPersColObjGroup::DataFieldChosen);
    connect(cbGesamtsumme, &QCheckBox::clicked, this, &TfEditPersColObjGroup::GesamtsummeClicked);
    // The rectangle replaces the single lines, so switching it on clears top and bottom.
    connect(sbFrameRect, &QToolButton::clicked, this, [this](bool on) {
        if (on) {
            sbFrameTop->setChecked(false);
            sbFrameBottom->setChecked(false);
        }
    });
    connect(btFont, &QPushButton::clicked, this, [this] {
        bool ok = false;
        // A cancelled font dialog leaves ok false and a cancelled color dialog returns an invalid
        // color; in both cases the current look stays.
        const QFont font = QFontDialog::getFont(&ok, fRowFont, this);
        if (ok)
            SetRowLook(font, fRowColor);
    });
    connect(btColor, &QPushButton::clicked, this, [this] {
        const QColor color = QColorDialog::getColor(fRowColor, this);
        if (color.isValid())
            SetRowLook(fRowFont, color);
    });
    connect(sgSubGroups, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        EditConditionRow(sgSubGroups, row, cbDataField->currentText());
    });
}

// With Editable true the box shows a fixed text that need not be in the list, which setEditText
// can do only on an editable combo box, and is disabled so that the user cannot change it. With
// false it is an ordinary selection list again and Text is ignored.
void TfEditPersColObjGroup::SetFieldEditable(bool Editable, const QString &Text)
{
    cbDataField->setEditable(Editable);
    if (Editable)
        cbDataField->setEditText(Text);
    cbDataField->setEnabled(!Editable);
}

void TfEditPersColObjGroup::Fill()
{
    const auto *group = qobject_cast<const TPersColObjGroup *>(&Column());
    edTitle->setText(Column().Caption());
    edName->setText(Column().ColumnName());
    cbVisible->setChecked(Column().Visible());
    if (!group)
        return;
    const THalvoniGrid *grid = Column().Grid();
    const int index = cbDataField->findText(group->DataFieldName());
    // A field name that is not in the list falls back to the first entry. For a grand total or
    // value group the fixed text set further down replaces what is shown here.
    cbDataField->setCurrentIndex(qMax(0, index));
    cbAndruck->setCurrentIndex(int(group->AndruckArt()));
    cbSumShowType->setCurrentIndex(int(group->SumShowType()));
    // The last group column of the grid is fixed to sstBoth: the choice is overridden and locked,
    // and Apply then stores sstBoth for it.
    const bool last = grid && grid->LastColumnOfClass(u"TPersColObjGroup"_s) == group->TheCol();
    if (last) {
        cbSumShowType->setCurrentIndex(int(sstBoth));
        cbSumShowType->setEnabled(false);
    }
    SetRowLook(group->RowFont(), ColorToQColor(group->RowColor()));
    sbFrameTop->setChecked(group->RowFrameTop());
    sbFrameBottom->setChecked(group->RowFrameBottom());
    sbFrameRect->setChecked(group->RowFrameRect());
    cbFrameStyle->setCurrentIndex(qBound(0, group->RowFrameStyle(), 5));
    if (group->FormFeedPrev())
        rbFFPrev->setChecked(true);
    else if (group->FormFeedAfter())
        rbFFAfter->setChecked(true);
    else
        rbFFNone->setChecked(true);
    std::vector<TConditionRow> rows;
    const ThvSubGroupList &subs = group->SubGroups();
    for (int i = 0; i < subs.Count(); ++i) {
        const TFilterDefListItem &s = *subs.Items(i);
        // A negative operation means none is set and gives a blank caption; CheckOK drops such a
        // row when it tidies the table.
        rows.push_back({s.DataField,
                        s.Operation >= 0 ? FilterOperationCaption(s.Operation) : QString(),
                        s.FromValue, s.ToValue});
    }
    SetConditionRows(sgSubGroups, rows);
    edOthersCaption->setText(subs.OthersCaption);
    cbOthersActive->setChecked(subs.OthersActive);

    // A grand total is possible in column 1 only. In any other column the box is locked and shown
    // unchecked, so Apply clears the flag there.
    const bool first = group->TheCol() == 1;
    cbGesamtsumme->setEnabled(first);
    cbGesamtsumme->setChecked(first && group->Gesamtsumme());
    cbValueGroup->setChecked(group->IsValueGroup());
    cbValueGroupColumn->setEnabled(group->IsValueGroup());
    cbValueGroupColumn->setCurrentIndex(cbValueGroupColumn->findText(group->ValueGroupColumn()));
    // The value group takes precedence over the grand total. For a grand total the sub-group tab
    // is hidden as well, because CheckOK discards its rows.
    if (group->IsValueGroup()) {
        SetFieldEditable(true, u"WERTEGRUPPE"_s);
        cbGesamtsumme->setChecked(false);
        cbGesamtsumme->setEnabled(false);
    } else if (cbGesamtsumme->isChecked()) {
        SetFieldEditable(true, u"GESAMTSUMME"_s);
        Tabs->setTabVisible(Tabs->indexOf(tsSubGroups), false);
    }
    // Has to come after the field box got its final mode, since UpdateMengenBez reads it; the
    // check mark in turn depends on the enabled state set here.
    UpdateMengenBez();
    cbMengenBez->setChecked(cbMengenBez->isEnabled() && group->ShowLoaMengenBez());
}

// The option is offered only for a real selection of LOHNARTENNUMMER. The editable test rules out
// the fixed texts of grand total and value group.
void TfEditPersColObjGroup::UpdateMengenBez()
{
    cbMengenBez->setEnabled(!cbDataField->isEditable() &&
                            cbDataField->currentText() == u"LOHNARTENNUMMER"_s);
}

void TfEditPersColObjGroup::DataFieldChosen()
{
    const QString field = cbDataField->currentText();
    // Title and name follow the chosen field unless the title already matches it apart from case.
    // With the title "Kosten", choosing LOHNARTENNUMMER sets the title "Lohnartennummer" and the
    // name "LOHNARTENNUMMER"; choosing the same field again changes nothing.
    if (field != edTitle->text().toUpper()) {
        edTitle->setText(EditPersColObjGroupDetail::firstUpper(field));
        edName->setText(field);
    }
    UpdateMengenBez();
}

// Switches between grand total and ordinary group. The field box is changed first because
// UpdateMengenBez at the end depends on its mode and text.
void TfEditPersColObjGroup::GesamtsummeClicked()
{
    const int tab = Tabs->indexOf(tsSubGroups);
    if (cbGesamtsumme->isChecked()) {
        SetFieldEditable(true, u"GESAMTSUMME"_s);
        cbValueGroup->setChecked(false);
        cbValueGroup->setEnabled(false);
        Tabs->setTabVisible(tab, false);
    } else {
        SetFieldEditable(false, QString());
        // The former field is not remembered, so the first one is selected. setCurrentIndex does
        // not emit activated, hence the direct call that brings title and name in line.
        cbDataField->setCurrentIndex(0);
        DataFieldChosen();
        Tabs->setTabVisible(tab, true);
    }
    UpdateMengenBez();
}

// Sets the look in one place so that the preview and the values Apply stores cannot drift apart.
// Base is the palette role a text edit uses for its background.
void TfEditPersColObjGroup::SetRowLook(const QFont &Font, const QColor &Color)
{
    fRowFont = Font;
    fRowColor = Color;
    mePreview->setFont(Font);
    QPalette pal = mePreview->palette();
    pal.setColor(QPalette::Base, Color);
    mePreview->setPalette(pal);
}

void TfEditPersColObjGroup::AddSubGroup()
{
    // n is the one-based number for the caption and n - 1 the index of the new row: with two rows
    // present, "Untergruppe 3" goes to row 2. Both values start blank, so if they are still blank
    // on OK the tidying removes the row.
    const int n = sgSubGroups->rowCount() + 1;
    AppendConditionRow(sgSubGroups,
                       {u"Untergruppe "_s + QString::number(n), FilterOperationCaption(0), {}, {}});
    sgSubGroups->clearSelection();
    sgSubGroups->selectRow(n - 1);
    EditConditionRow(sgSubGroups, n - 1, cbDataField->currentText());
}

void TfEditPersColObjGroup::DeleteSubGroups()
{
    DeleteSelectedConditionRows(sgSubGroups);
}

void TfEditPersColObjGroup::DuplicateSubGroup()
{
    DuplicateSelectedConditionRow(sgSubGroups, cbDataField->currentText());
}

bool TfEditPersColObjGroup::eventFilter(QObject *watched, QEvent *event)
{
    // While a cell is edited its keys go to the cell's editor, not to the table.
    if (watched == sgSubGroups && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Delete removes the selected rows only while the table itself has the focus; returning
        // true stops the table from handling the key as well.
        if (key == Qt::Key_Delete) {
            DeleteSubGroups();
            return true;
        }
    }
    return TfEditPersColObjBase::eventFilter(watched, event);
}

void TfEditPersColObjGroup::FormKeyDown(int &Key, Qt::KeyboardModifiers Shift)
{
    // In the table, Return opens the editor for the current row instead of walking on or
    // confirming the dialog. Setting Key to 0 swallows it before the base class's keyboard
    // handling; with a modifier it takes the normal path.
    if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && Shift == Qt::NoModifier &&
        focusWidget() == sgSubGroups) {
        Key = 0;
        EditConditionRow(sgSubGroups, sgSubGroups->currentRow(), cbDataField->currentText());
        return;
    }
    TfEditPersColObjBase::FormKeyDown(Key, Shift);
}

bool TfEditPersColObjGroup::CheckOK()
{
    // The tidied rows go back into the table before anything is checked, because Apply reads the
    // table again and relies on it. A grand total covers the following columns and keeps no
    // sub-groups, so its rows are emptied here.
    std::vector<TConditionRow> rows = ConditionRows(sgSubGroups);
    TidyConditionRows(rows);
    if (cbGesamtsumme->isChecked())
        rows.clear();
    SetConditionRows(sgSubGroups, rows);
    // an operation typed by hand must be one of the captions (raises the German error)
    for (const TConditionRow &row : rows)
        FilterOperationIndex(Trim(row.Operation));
    // A value group is defined by its sub-groups, so at least one row has to be left after
    // tidying.
    if (cbValueGroup->isChecked() && rows.empty()) {
        MessageDlg(
            u"Sie haben das Feld \"Wertegruppe\" aktiviert, aber keine Untergruppen definiert!"_s,
            mtWarning, mbOK);
        return false;
    }
    return CheckNameEdit(edName);
}

void TfEditPersColObjGroup::Apply()
{
    auto *group = qobject_cast<TPersColObjGroup *>(&Column());
    Column().SetCaption(edTitle->text());
    Column().SetColumnName(Trim(edName->text()));
    Column().SetVisible(cbVisible->isChecked());
    if (!group)
        return;
    // For a grand total or value group this stores the fixed text shown in the disabled box as the
    // field name.
    group->SetDataFieldName(Trim(cbDataField->currentText()));
    group->SetRowFont(fRowFont);
    // TColor keeps red in the lowest byte: red 255, green 128, blue 0 gives 255 + 128 * 256 =
    // 33023, or $0080FF. Alpha is dropped.
    group->SetRowColor(
        TColor(fRowColor.red() | (fRowColor.green() << 8) | (fRowColor.blue() << 16)));
    group->SetRowFrameTop(sbFrameTop->isChecked());
    group->SetRowFrameBottom(sbFrameBottom->isChecked());
    group->SetRowFrameRect(sbFrameRect->isChecked());
    group->SetRowFrameStyle(cbFrameStyle->currentIndex());
    // Read before the setters below overwrite both flags; the notice at the end appears only when
    // a page break is newly switched on, not when it moves from before to after the group.
    const bool hadPageBreak = group->FormFeedPrev() || group->FormFeedAfter();
    group->SetFormFeedPrev(rbFFPrev->isChecked());
    group->SetFormFeedAfter(rbFFAfter->isChecked());
    group->SetGesamtsumme(cbGesamtsumme->isChecked());
    // A check mark left over from another field does not count: once the box is disabled, false is
    // stored.
    group->SetShowLoaMengenBez(cbMengenBez->isEnabled() && cbMengenBez->isChecked());
    group->SetIsValueGroup(cbValueGroup->isChecked());
    group->SetValueGroupColumn(cbValueGroupColumn->currentText());
    // A list without a selection reports -1, which is stored as the first enumeration value.
    group->SetAndruckArt(TAndruckArt(qMax(0, cbAndruck->currentIndex())));
    group->SetSumShowType(TSumShowType(qMax(0, cbSumShowType->currentIndex())));
    ThvSubGroupList &subs = group->SubGroups();
    // The list is rebuilt from scratch in table order, so a change to a row's position or number
    // needs no matching with old items. Pointers to former items must not be kept across this
    // call.
    subs.Clear();
    for (const TConditionRow &row : ConditionRows(sgSubGroups)) {
        auto item = std::make_unique<TFilterDefListItem>();
        item->DataField = row.Field;
        // The caption is turned back into its index, the reverse of what Fill did. CheckOK has
        // already run the same conversion on these rows, so an unknown caption is reported before
        // the column is touched.
        item->Operation = qint8(FilterOperationIndex(Trim(row.Operation)));
        item->FromValue = row.Value1;
        item->ToValue = row.Value2;
        // Ownership of the item passes to the list; item is empty afterwards and must not be used
        // again.
        subs.Add(std::move(item));
    }
    subs.OthersCaption = edOthersCaption->text();
    subs.OthersActive = cbOthersActive->isChecked();
    // the page-break rows come from the table generation, that is with the next evaluation
    if (!hadPageBreak && (group->FormFeedPrev() || group->FormFeedAfter()))
        MessageDlg(u"Sie haben für diese Gruppe einen Seitenvorschub aktiviert.\r\n"
                   u"Bitte beachten Sie, daß dieser erst nach der Aktualisierung \r\n"
                   u"der Daten erzeugt wird."_s,
                   mtInformation, mbOK);
}
