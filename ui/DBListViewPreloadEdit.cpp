// Editing in the data list view: the cell editor that floats over one cell and moves
// like a spreadsheet's, the row editor form over the selected row, the pick lists' codes,
// and the changes of whole columns and of the selected rows.
//
// Both editors only write the list's cell texts; storing them is the host's business
// (CellEditSave, BeforeSave).
#include "ui/DBListViewPreload.h"
#include "ui/DBListViewPreload_p.h"

#include "foundation/UtStrin.h"
#include "foundation/uTrace.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/ExceptionText.h"
#include "platform/FormatSettings.h"
#include "platform/Guard.h"
#include "platform/SysUtils.h"
#include "ui/CheckComboBox.h"
#include "ui/ufInPlaceLineEdit.h"

#include <QtCore/QPointer>
#include <QtCore/QScopeGuard>
#include <QtCore/QSignalBlocker>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QStyleOption>

#include <algorithm>
#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace DBListViewInput;

namespace {

// Lets the user change the list's cells, one at a time or a row at once. A move of the cell editor
// runs through cellEditGoTo, which asks the handlers, writes the old cell and takes the new
// position, and then placeCellEditor, which puts the box there and loads its text. The box hands
// keys and changes back through callbacks, and cellEditLoaded is the text a change is measured
// against. lineEdit builds the row form, runs it, and writes its fields back or restores the row
// from a snapshot. Display positions and column indexes are different numbers; ColtoOA and OAtoCol
// convert between them.
constexpr int kNarrowColumn = 5; // columns this narrow are stepped over

// A combo box without a list looks like a plain edit: no arrow, the text over the whole
// box.
class SimpleComboStyle : public QProxyStyle
{
public:
    // The three overrides below and showPopup all ask this one test, so drawing, layout, mouse and
    // popup switch together. If one of them decided differently, there could be an invisible arrow
    // that still reacts to clicks.
    static bool simple(const QWidget *w)
    {
        const auto *combo = qobject_cast<const QComboBox *>(w);
        return combo && combo->isEditable() && combo->count() == 0;
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget) const override
    {
        if (control == CC_ComboBox && simple(widget)) {
            QStyleOptionFrame frame;
            // Only the common part (rectangle, state, palette) is taken over from the combo's
            // option; the fields that belong to a frame are filled in by hand below.
            frame.QStyleOption::operator=(*option);
            frame.lineWidth = 1;
            frame.midLineWidth = 0;
            frame.state |= State_Sunken;
            baseStyle()->drawPrimitive(PE_PanelLineEdit, &frame, painter, widget);
            return;
        }
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget) const override
    {
        if (control == CC_ComboBox && simple(widget)) {
            // The edit field takes the room the arrow would have had: in a box of 100 x 20 it
            // starts at 3,2 and measures 94 x 16.
            if (sub == SC_ComboBoxEditField)
                return option->rect.adjusted(3, 2, -3, -2);
            if (sub == SC_ComboBoxArrow)
                return QRect();
        }
        return QProxyStyle::subControlRect(control, option, sub, widget);
    }

    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                     const QPoint &pos, const QWidget *widget) const override
    {
        if (control == CC_ComboBox && simple(widget))
            return SC_ComboBoxEditField;
        return QProxyStyle::hitTestComplexControl(control, option, pos, widget);
    }
};

} // namespace

// The cell editor: its keys go to the list before the box moves its caret or entry.
class TCellEditComboBox : public TCheckComboBox
{
public:
    explicit TCellEditComboBox(QWidget *parent) : TCheckComboBox(parent)
    {
        auto *style = new SimpleComboStyle;
        // QWidget::setStyle does not take ownership, so the box becomes the style's parent and
        // deletes it along with itself.
        style->setParent(this);
        setStyle(style);
        setInsertPolicy(QComboBox::NoInsert);
    }

    // The owner sets these after construction, and an empty one is skipped. onKey returns true
    // when it has used the key up; the box then does not see it.
    std::function<bool(QKeyEvent *)> onKey;
    std::function<void()> onDropDown;
    std::function<void()> onChanged;

    // Style "simple": a free text without list; otherwise a fixed list (dropDownList) or
    // a list with free text.
    void SetEntries(const QStringList &entries, bool dropDownList)
    {
        // An empty list gives an editable box whatever dropDownList says, because a fixed list
        // without entries could neither show nor take a text.
        const bool editable = entries.isEmpty() || !dropDownList;
        clear();
        // Switching to editable creates a new line edit and switching back deletes it. The
        // connection is therefore made only on a real switch: a second call with the same mode
        // would connect the same line edit twice and report each keystroke twice. textEdited comes
        // from typing only, so SetText does not set it off.
        if (isEditable() != editable) {
            setEditable(editable);
            if (QLineEdit *edit = lineEdit())
                connect(edit, &QLineEdit::textEdited, this, [this] { changed(); });
        }
        addItems(entries);
        // A combo box selects its first entry when entries are added to an empty one. With free
        // text that would look like a value the cell does not have.
        if (editable)
            setCurrentIndex(-1);
    }
    QString Text() const { return currentText(); }
    void SetText(const QString &text)
    {
        if (isEditable()) {
            // The index comes first, because setting it also replaces the edit text; -1 would
            // empty it. The text set afterwards stays even if it is no entry of the list.
            setCurrentIndex(findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
            setEditText(text);
        } else {
            // A fixed list can only show its own entries: a text that matches none, also one that
            // differs only in case, leaves the box empty.
            setCurrentIndex(findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
        }
    }
    void SelectText()
    {
        if (QLineEdit *edit = lineEdit())
            edit->selectAll();
    }
    // Tells whether Left may leave the cell. A fixed list has no caret, so the answer is true
    // there. With a selection its start counts: after SelectText a text of 5 characters has its
    // caret at 5 but its selection starts at 0, so Left leaves at once, and CaretAtEnd lets Right
    // do the same.
    bool CaretAtStart() const
    {
        const QLineEdit *edit = lineEdit();
        if (!edit)
            return true;
        return edit->hasSelectedText() ? edit->selectionStart() == 0 : edit->cursorPosition() == 0;
    }
    bool CaretAtEnd() const
    {
        const QLineEdit *edit = lineEdit();
        if (!edit)
            return true;
        const int end = int(edit->text().size());
        return edit->cursorPosition() == end ||
               (edit->hasSelectedText() && edit->selectionEnd() == end);
    }
    void changed()
    {
        if (onChanged)
            onChanged();
    }

    void showPopup() override
    {
        if (SimpleComboStyle::simple(this))
            return;
        if (onDropDown)
            onDropDown();
        TCheckComboBox::showPopup();
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (onKey && onKey(event))
            return;
        TCheckComboBox::keyPressEvent(event);
    }
    // In an editable box the inner line edit has the focus and gets the keys first, so
    // keyPressEvent alone would come too late. This is the second way to onKey.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && watched == lineEdit() && onKey &&
            onKey(static_cast<QKeyEvent *>(event)))
            return true;
        return TCheckComboBox::eventFilter(watched, event);
    }
    // the wheel scrolls the list, it does not step the entries
    void wheelEvent(QWheelEvent *event) override { event->ignore(); }
};

namespace {

// The cast relies on in->cellEdit being created as a TCellEditComboBox, as SetCellEditEnabled
// does. A null pointer stays null, so callers can test the result.
TCellEditComboBox *cellEditBox(TCheckComboBox *box)
{
    return static_cast<TCellEditComboBox *>(box);
}

// The text of a row editor's field control.
QString fieldText(const QWidget *control)
{
    if (const auto *edit = qobject_cast<const QLineEdit *>(control))
        return edit->text();
    if (const auto *combo = qobject_cast<const QComboBox *>(control))
        return combo->currentText();
    return QString();
}

// The counterpart of fieldText for the same two kinds of control. In a combo box the index is set
// before the text, since changing the index overwrites the edit text; a fixed list that lacks the
// text ends up with no entry.
void setFieldText(QWidget *control, const QString &text)
{
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        edit->setText(text);
    } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
        combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
        if (combo->isEditable())
            combo->setEditText(text);
    }
}

// Amounts show with thousands separators ("1.234,50"), which the number reading does not
// take: without them the text is read as the amount it shows.
QString plainNumber(const QString &text, const TField *field)
{
    if (!field || !IsFloatFieldType(field->DataType()))
        return text;
    double value = 0;
    // The text is tried as it stands first, so one that already reads as a number is never
    // stripped. With a comma for decimals "1.234,50" fails here, becomes "1234,50" and is returned
    // in that form. A text that reads as a number neither way goes back unchanged.
    if (TryStrToFloat(text, value))
        return text;
    QString plain = text;
    plain.remove(FormatSettings().ThousandSeparator);
    return TryStrToFloat(plain, value) ? plain : text;
}

int fieldColumn(const QWidget *control)
{
    // Gives the column index stored in the control's tag, or -1 for a control that is no field.
    // The remainder is the column only while kFieldTagBase is a multiple of 1000 and there are
    // fewer than 1000 columns.
    const QVariant tag = control ? control->property("tag") : QVariant();
    return tag.isValid() && tag.toInt() >= kFieldTagBase ? tag.toInt() % 1000 : -1;
}

// A pick list's entries in a combo box: blanks for empty entries, the entry index as data.
void fillPickEntries(QComboBox *combo, const TDBListViewPickList &pick)
{
    combo->clear();
    // Sorting moves the entries, so their position in the box no longer tells their place in the
    // pick list; the data does. The list B, A shows sorted as A with data 1 and B with data 0.
    for (int i = 0; i < pick.PickList.size(); ++i)
        combo->addItem(BlankIfEmpty(pick.PickList[i]), i);
    if (pick.Sorted)
        combo->model()->sort(0);
}

} // namespace

// ---------------------------------------------------------------------------------
// Cell editor: properties

bool TDBListViewPreload::CellEditEnabled() const
{
    return in->cellEditEnabled;
}

// Switching on needs at least one cell but opens none: the position stays -1/-1 until the first
// Edit. The box is created once and reused after that. Switching off drops a text that has not
// been written yet, so a caller who wants to keep it calls CellEdit_ForcedSave before.
void TDBListViewPreload::SetCellEditEnabled(bool on)
{
    if (on) {
        if (ItemsCount() == 0 || ColumnCount() == 0)
            throw Exception(
                u"At least one column and one row are required to enable cell editing."_s);
        if (in->cellEditEnabled)
            return;
        in->cellEditCol = -1;
        in->cellEditRow = -1;
        in->cellEditCell = QPersistentModelIndex();
        if (!in->cellEdit) {
            auto *box = new TCellEditComboBox(viewport());
            box->setObjectName(u"DBListView_CellEdit_ComboBox"_s);
            box->onKey = [this](QKeyEvent *event) {
                // Stays false if the guarded call ends before the assignment, and the key then
                // takes its normal way through the box.
                bool consumed = false;
                RunGuarded(this, u"Zellbearbeitung"_s, [&] { consumed = cellEditKeyDown(event); });
                return consumed;
            };
            box->onDropDown = [this] { cellEditDropDown(); };
            box->onChanged = [this] {
                // CellEditOnChange is meant for changes by the user. settingEditor is true while
                // the code itself fills the box, and the handler is not called then.
                if (in->cellEditEnabled && CellEditOnChange && !in->settingEditor)
                    RunGuarded(this, u"Zellbearbeitung"_s, [&] {
                        CellEditOnChange(*this, *in->cellEdit, in->cellEditCol, in->cellEditRow);
                    });
            };
            connect(box, qOverload<int>(&QComboBox::activated), box, [box] { box->changed(); });
            in->cellEdit = box;
        }
        in->cellEdit->hide();
        cellEditBox(in->cellEdit)->SetEntries({}, false);
        in->cellEditEnabled = true;
        return;
    }
    // Read before hide(), because hiding a focused widget moves the focus away and the question
    // could no longer be answered. The focus goes back to the list only if the editor had it, so
    // switching off does not take it from another control.
    const bool hadFocus = in->cellEdit && in->cellEdit->isAncestorOf(QApplication::focusWidget());
    if (in->cellEdit)
        in->cellEdit->hide();
    in->cellEditEnabled = false;
    in->cellEditCol = -1;
    in->cellEditRow = -1;
    in->cellEditCell = QPersistentModelIndex();
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
}

int TDBListViewPreload::CellEditRow() const
{
    return in->cellEditRow;
}

void TDBListViewPreload::SetCellEditRow(int row)
{
    if (!in->cellEditEnabled)
        return;
    // The clamping also serves an editor that stands nowhere yet: from -1/-1, setting row 3 opens
    // column 0 in row 3.
    Edit(std::clamp(in->cellEditCol, 0, ColumnCount() - 1), std::clamp(row, 0, ItemsCount() - 1),
         false);
}

int TDBListViewPreload::CellEditCol() const
{
    return in->cellEditCol;
}

void TDBListViewPreload::SetCellEditCol(int col)
{
    if (!in->cellEditEnabled)
        return;
    Edit(std::clamp(col, 0, ColumnCount() - 1), std::clamp(in->cellEditRow, 0, ItemsCount() - 1),
         false);
}

// Compares the box with the text it showed after loading, not with the cell. Typing something and
// changing it back therefore counts as unmodified, and an editor without a position is never
// modified.
bool TDBListViewPreload::CellEditModified() const
{
    return in->cellEditEnabled && in->cellEdit && in->cellEditCol >= 0 && in->cellEditRow >= 0 &&
           cellEditBox(in->cellEdit)->Text() != in->cellEditLoaded;
}

int TDBListViewPreload::CellEditPopupWidth() const
{
    return in->cellEditPopupWidth;
}

void TDBListViewPreload::SetCellEditPopupWidth(int width)
{
    in->cellEditPopupWidth = width;
}

TCheckComboBox *TDBListViewPreload::CellEditor() const
{
    return in->cellEdit.data();
}

TfInPlaceLineEdit *TDBListViewPreload::InPlaceLineEdit() const
{
    return in->inPlaceLineEdit.data();
}

// ---------------------------------------------------------------------------------
// Cell editor: moving

bool TDBListViewPreload::cellEditGoTo(int &col, int &row)
{
    if (!in->cellEditEnabled || !in->cellEdit)
        return false;
    if (col == in->cellEditCol && row == in->cellEditRow)
        return true;
    if (ColumnCount() == 0 || ItemsCount() == 0)
        return false;
    col = std::clamp(col, 0, ColumnCount() - 1);
    row = std::clamp(row, 0, ItemsCount() - 1);
    if (col == in->cellEditCol && row == in->cellEditRow)
        return true;
    QPointer<TDBListViewPreload> alive(this);
    if (CellEditAllowed && !CellEditAllowed(*this, col, row))
        return false;
    if (CellEditXYChanging) {
        if (!CellEditXYChanging(*this, *in->cellEdit, col, row))
            return false;
        col = std::clamp(col, 0, ColumnCount() - 1);
        row = std::clamp(row, 0, ItemsCount() - 1);
    }
    // Must come before the position changes: the handler and writeCellEditText both work on
    // cellEditCol and cellEditRow, which still name the old cell here.
    if (CellEditSave && CellEditModified() &&
        !CellEditSave(*this, *in->cellEdit, in->cellEditCol, in->cellEditRow))
        return false;
    if (!alive)
        return false;
    writeCellEditText();

    // The new position is stored before the selection moves. Code that reacts to the selection and
    // asks for the same cell again then leaves at the first comparison instead of running the
    // handlers a second time.
    in->cellEditCol = col;
    in->cellEditRow = row;
    const int column = ColtoOA(col);
    // The persistent index follows the cell when rows are sorted, inserted or removed;
    // cellEditFollowRows takes the numbers from it again.
    in->cellEditCell = QPersistentModelIndex(model()->index(row, column));
    if (FocusedRow() != row || !RowSelected(row))
        selectionModel()->setCurrentIndex(model()->index(row, 0),
                                          QItemSelectionModel::ClearAndSelect |
                                              QItemSelectionModel::Rows);

    // the editor's list: the column's pick list, or none
    auto *box = cellEditBox(in->cellEdit);
    {
        const QSignalBlocker quiet(box);
        // The blocker silences the box's signals, but onChanged is a plain callback and not a
        // signal, so the flag is needed as well.
        in->settingEditor = true;
        if (const TDBListViewPickList *pick = PickLists().FindByColumn(column)) {
            box->SetEntries(pick->PickList, pick->DropDownList);
            if (pick->DropDownList)
                box->setCurrentIndex(int(pick->PickList.indexOf(GetCellTextAtPos(col, row))));
        } else {
            box->SetEntries({}, false);
        }
        in->settingEditor = false;
    }
    if (CellEditXYChanged)
        CellEditXYChanged(*this, *in->cellEdit, col, row);
    return true;
}

// The result is true even if the cell does not exist or a handler refused the move; whoever must
// know asks CellEditCol and CellEditRow afterwards. The old position is noted before the move,
// since placeCellEditor reloads the text only when the cell has changed.
bool TDBListViewPreload::Edit(int ACol, int ARow, bool RefreshPos)
{
    if (!in->cellEditEnabled || ARow < 0 || ARow >= ItemsCount() || ACol < 0 ||
        ACol >= ColumnCount())
        return true;
    const int oldCol = in->cellEditCol;
    const int oldRow = in->cellEditRow;
    if (cellEditGoTo(ACol, ARow))
        placeCellEditor(oldCol, oldRow, RefreshPos);
    return true;
}

// With refreshPos only the rectangle follows the cell; text, focus, visibility and scroll position
// stay, so typing is not disturbed. Otherwise the cell is scrolled into view first, because the
// geometry is computed from the scrolled positions.
void TDBListViewPreload::placeCellEditor(int oldCol, int oldRow, bool refreshPos)
{
    auto *box = cellEditBox(in->cellEdit);
    const int col = in->cellEditCol;
    const int row = in->cellEditRow;
    if (!box || col < 0 || row < 0)
        return;
    const int column = ColtoOA(col);
    if (!refreshPos && !in->inVScroll)
        scrollTo(model()->index(row, column), QAbstractItemView::EnsureVisible);
    // The box covers its cell and 2 pixels more on each side: a column at 100 with width 80 gives
    // a box at 98 with width 84.
    box->setGeometry(columnViewportPosition(column) - 2, rowViewportPosition(row) - 2,
                     columnWidth(column) + 4, rowHeight(row) + 4);
    if (refreshPos)
        return;
    box->show();
    box->raise();
    if (col != oldCol || row != oldRow) {
        in->settingEditor = true;
        box->SetText(GetCellTextAtPos(col, row));
        in->settingEditor = false;
        // Read back from the box, not taken from the cell. If a fixed list lacks the cell's text,
        // the box is empty; compared with the cell's text it would count as modified at once, and
        // the next move would overwrite the cell.
        in->cellEditLoaded = box->Text();
        box->setFocus(Qt::OtherFocusReason);
        box->SelectText();
    }
}

void TDBListViewPreload::writeCellEditText()
{
    if (!CellEditModified())
        return;
    const QString text = cellEditBox(in->cellEdit)->Text();
    // The cell is written before cellEditLoaded is updated. Until then the editor still counts as
    // modified, so a cellTextChanged for this cell leaves the box alone.
    SetCellTextAtPos(in->cellEditCol, in->cellEditRow, text);
    in->cellEditLoaded = text;
}

// Saves without moving. If CellEditSave refuses, the text stays in the box and still counts as
// modified, so the next move asks the handler again.
void TDBListViewPreload::CellEdit_ForcedSave()
{
    if (!in->cellEditEnabled || in->cellEditCol < 0 || in->cellEditRow < 0 || !CellEditModified())
        return;
    if (CellEditSave && !CellEditSave(*this, *in->cellEdit, in->cellEditCol, in->cellEditRow))
        return;
    writeCellEditText();
}

void TDBListViewPreload::cellEditFollowRows()
{
    if (!in->cellEditEnabled || in->cellEditCol < 0 || in->cellEditRow < 0)
        return;
    if (!in->cellEditCell.isValid()) {
        // its row is gone: the editor stands on no cell
        in->cellEdit->hide();
        in->cellEditCol = -1;
        in->cellEditRow = -1;
        return;
    }
    in->cellEditRow = in->cellEditCell.row();
    in->cellEditCol = OAtoCol(in->cellEditCell.column());
    placeCellEditor(in->cellEditCol, in->cellEditRow, true);
}

// col is a column index here, not a display position; that is why it is compared with cellEditCell
// and not with cellEditCol. A cell editor the user has already typed in keeps its text.
void TDBListViewPreload::cellTextChanged(int col, int row, const QString &value)
{
    // the open row editor shows what was written into its row
    if (TfInPlaceLineEdit *form = in->inPlaceLineEdit; form && row == in->lineEditRow) {
        for (QWidget *control : form->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (fieldColumn(control) == col)
                setFieldText(control, value);
    }
    // an unchanged cell editor on that cell as well
    if (in->cellEditEnabled && in->cellEditCell.isValid() && in->cellEditCell.row() == row &&
        in->cellEditCell.column() == col && !CellEditModified()) {
        auto *box = cellEditBox(in->cellEdit);
        in->settingEditor = true;
        box->SetText(value);
        in->settingEditor = false;
        in->cellEditLoaded = box->Text();
    }
}

// Returns true if the key is used up; with false the box handles it as usual. The helpers below
// only look for a target cell, and the one call of Edit at the end makes the move, with its saving
// and its handlers.
bool TDBListViewPreload::cellEditKeyDown(QKeyEvent *event)
{
    if (!in->cellEditEnabled || in->cellEditCol < 0 || in->cellEditRow < 0)
        return false;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false; // Alt+Down opens the list, Ctrl+arrows move in the text
    const bool shift = mods & Qt::ShiftModifier;
    auto *box = cellEditBox(in->cellEdit);
    const int col = in->cellEditCol;
    const int row = in->cellEditRow;
    const int lastCol = ColumnCount() - 1;
    int targetCol = col;
    int targetRow = row;

    auto allowed = [this](int c, int r) {
        return !CellEditAllowed || CellEditAllowed(*this, c, r);
    };
    auto narrow = [this](int p) { return GetColumnWidthAtPos(p) <= kNarrowColumn; };
    // The outermost column can be reached even if it is narrow, so the search does not stop short
    // of the edge. With widths 80, 4 and 60, Left in the third column skips the second and lands
    // in the first; Right handles the last column likewise.
    auto toLeft = [&] {
        for (int p = col - 1; p >= 0; --p) {
            if (narrow(p) && p != 0)
                continue;
            if (allowed(p, row)) {
                targetCol = p;
                return true;
            }
        }
        return false;
    };
    auto toRight = [&] {
        for (int p = col + 1; p <= lastCol; ++p) {
            if (narrow(p) && p != lastCol)
                continue;
            if (allowed(p, row)) {
                targetCol = p;
                return true;
            }
        }
        return false;
    };
    auto vertically = [&](int step) {
        for (int r = row + step; r >= 0 && r < ItemsCount(); r += step)
            if (allowed(col, r)) {
                targetRow = r;
                return true;
            }
        return false;
    };

    bool move = false;
    bool consumed = false;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (shift) {
            // Shift+Enter goes up exactly one row and does not look for the next allowed one. In
            // the first row the target is -1, which Edit ignores; the key is used up all the same.
            targetRow = row - 1;
            move = true;
        } else {
            // saved in any case; on the last row the editor stays
            QPointer<TDBListViewPreload> alive(this);
            // Once this has saved, the text counts as unmodified, and the move that follows does
            // not call CellEditSave a second time.
            CellEdit_ForcedSave();
            if (!alive)
                return true;
            move = vertically(1);
        }
        consumed = true;
        break;
    case Qt::Key_Escape:
        if (shift || !CellEditModified())
            return false; // the form may close
        in->settingEditor = true;
        box->SetText(GetCellTextAtPos(col, row));
        in->settingEditor = false;
        in->cellEditLoaded = box->Text();
        box->SelectText();
        return true;
    case Qt::Key_Up:
        move = vertically(-1);
        break;
    case Qt::Key_Down:
        move = vertically(1);
        break;
    case Qt::Key_Left:
        // Without Shift the caret must have reached the edge of the text, so that the arrows still
        // work inside it; with Shift the editor leaves the cell from any caret position.
        if (shift || (col > 0 && box->CaretAtStart()))
            move = toLeft();
        break;
    case Qt::Key_Right:
        if (shift || (col < lastCol && box->CaretAtEnd()))
            move = toRight();
        break;
    case Qt::Key_Delete:
        if (shift || box->isEditable())
            return false;
        box->setCurrentIndex(-1);
        // Setting the index in code does not emit activated, so the change is reported by hand.
        box->changed();
        return true;
    case Qt::Key_F2:
        if (shift)
            return false;
        if (QLineEdit *edit = box->lineEdit()) {
            // Ends the selection made on entering the cell and puts the caret behind the text. In
            // a text that is not empty, Left then moves the caret instead of leaving the cell.
            edit->deselect();
            edit->end(false);
        }
        return true;
    default:
        return false;
    }
    if (move)
        Edit(targetCol, targetRow, false);
    return move || consumed;
}

void TDBListViewPreload::cellEditDropDown()
{
    auto *box = cellEditBox(in->cellEdit);
    if (!box)
        return;
    // -1 sets no width of its own. Any other value is cut at the list's right edge but is never
    // less than the column: with a width of 300, a list of 400 and the box at 150 the result is
    // 250; with the box at 350 it would be 50, and a column of 80 raises it to 80.
    if (in->cellEditPopupWidth == -1) {
        box->view()->setMinimumWidth(0);
        return;
    }
    int w = in->cellEditPopupWidth;
    if (width() < w + box->x())
        w = width() - box->x();
    w = std::max(w, GetColumnWidthAtPos(in->cellEditCol));
    box->view()->setMinimumWidth(w);
}

// ---------------------------------------------------------------------------------
// Row editor

int TDBListViewPreload::Edit(int LastField, bool MayEditAllFields)
{
    QPointer<TDBListViewPreload> alive(this);
    const int result = lineEdit(LastField, MayEditAllFields, false);
    if (!alive)
        return result;
    const int focused = FocusedRow();
    if (focused >= 0)
        selectionModel()->select(model()->index(focused, 0),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return result;
}

// Edits a copy of the selected row, with all visible fields open. The copy is already in the list
// while the form runs, so anything but mrOk takes it out again. The persistent index finds it even
// if a handler has sorted the list meanwhile.
int TDBListViewPreload::InsertAndEdit(int LastField)
{
    const int row = insertRowCopy(SelectedRow());
    const QPersistentModelIndex added(model()->index(row, 0));
    selectionModel()->select(added,
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QPointer<TDBListViewPreload> alive(this);
    const int result = lineEdit(LastField, true, true);
    if (!alive || !added.isValid())
        return result;
    if (result == mrOk) {
        SetFocusedRow(added.row());
    } else {
        removeRows({added.row()});
        const int focused = FocusedRow();
        if (focused >= 0)
            selectionModel()->select(model()->index(focused, 0),
                                     QItemSelectionModel::ClearAndSelect |
                                         QItemSelectionModel::Rows);
    }
    return result;
}

// Runs the row form for the selected row and returns mrOk only if the values were written and
// BeforeSave did not object. lastField is a column index: columns with a higher one get no field,
// and a value out of range means all columns. Handlers may destroy the list during the run, hence
// the alive tests before members are touched again.
int TDBListViewPreload::lineEdit(int lastField, bool mayEditAllFields, bool isInserting)
{
    const int selected = SelectedRow();
    if (selected < 0)
        return mrCancel;
    const int columns = ColumnCount();
    if (lastField < 0 || lastField >= columns)
        lastField = columns - 1;
    // the row is followed through sorts a handler may cause
    const QPersistentModelIndex rowIndex(model()->index(selected, 0));
    auto currentRow = [&] { return rowIndex.isValid() ? rowIndex.row() : -1; };

    QStringList snapshot;
    for (int c = 0; c <= lastField; ++c)
        snapshot.append(GetCellText(c, selected));

    const int left = horizontalHeader()->logicalIndexAt(0);
    scrollTo(model()->index(selected, left >= 0 ? left : 0), QAbstractItemView::EnsureVisible);
    const int lineHeight = rowHeight(selected) + 4;
    // The fields are laid out from x = 0 at the first column, so the origin takes in the
    // horizontal scroll: with the list scrolled by 120 the form starts 120 pixels left of the
    // viewport, and each field of the first line lies under its column.
    const QPoint origin =
        viewport()->mapToGlobal(QPoint(-horizontalOffset(), rowViewportPosition(selected) - 2));

    TDataSet *query = PreloadQuery();
    const bool hasQuery = query != nullptr;
    QPointer<TDBListViewPreload> alive(this);
    QPointer<TfInPlaceLineEdit> form = new TfInPlaceLineEdit(window());
    auto cleanUp = qScopeGuard([&] {
        // the form is no longer ours before it goes (its fields lose the focus then)
        if (alive) {
            in->inPlaceLineEdit = nullptr;
            in->lineEditRow = -1;
        }
        delete form.data();
        if (!alive)
            return; // a handler took the list away
        if (hasQuery) {
            // This runs on every way out, also while an exception is passing through. One that
            // escaped from a scope guard would end the program, so an error on closing is only
            // logged.
            try {
                query->Close();
            } catch (const std::exception &e) {
                TraceMsg(tkError, 0, u"TDBListViewPreload.LineEdit: "_s + ExceptionText(e));
            }
        }
    });
    form->setFont(font());
    form->move(origin);
    form->Lineheight = lineHeight;
    in->inPlaceLineEdit = form;
    in->lineEditRow = selected;

    // One field per column, under its column; a line too long for the list goes on.
    int x = 0;
    int y = 0;
    int widest = 0;
    QList<QWidget *> fields;
    for (int p = 0; p < columns; ++p) {
        const int i = ColtoOA(p);
        if (i > lastField)
            continue;
        const int fieldIndex = UseColumnTags() ? TranslateCol(i, 9999) : i;
        TField *field =
            hasQuery && fieldIndex < query->FieldCount() ? &query->Fields(fieldIndex) : nullptr;
        QWidget *control = nullptr;
        QLineEdit *edit = nullptr;
        QComboBox *combo = nullptr;
        const int pick = GetPickList(i);
        if (pick < 0) {
            control = edit = new QLineEdit(form);
        } else {
            const TDBListViewPickList &list = PickLists().PickListAt(pick);
            control = combo = new QComboBox(form);
            combo->setEditable(!list.DropDownList);
            combo->setInsertPolicy(QComboBox::NoInsert);
            fillPickEntries(combo, list);
        }
        const int width = GetColumnWidth(i);
        // A list 500 wide with three columns of 200 gets two fields in the first line and the
        // third at x = 0 one line down. The test for x > 0 keeps a column wider than the list from
        // leaving an empty line above it.
        if (x + width > this->width() && x > 0) {
            x = 0;
            y += lineHeight;
        }
        control->setGeometry(x, y, width, lineHeight);
        control->setProperty("tag", kFieldTagBase + i);
        control->setToolTip(GetHeaderCaption(i));

        // A field the query marks as read-only opens only with mayEditAllFields, and then only if
        // it is visible. Without a query all columns are open. Columns of width 0 or 1 stay
        // disabled in any case, so they cannot take the focus and the save below passes over them.
        const bool editable = (mayEditAllFields && (!hasQuery || !field || field->Visible())) ||
                              (hasQuery && (!field || !field->ReadOnly()));
        const bool enabled = (editable || !hasQuery) && width > 1;
        control->setEnabled(enabled);
        if (edit && field) {
            if (field->DataType() == ftAutoInc && enabled) {
                // a value the database gives: not typed, but shown as any other
                edit->setEnabled(false);
                QPalette pal = edit->palette();
                for (const auto role : {QPalette::Base, QPalette::Text, QPalette::Window})
                    pal.setColor(QPalette::Disabled, role, pal.color(QPalette::Active, role));
                edit->setPalette(pal);
            }
            if (IsDateTimeFieldType(field->DataType())) {
                connect(edit, &QLineEdit::textEdited, edit,
                        [edit] { TfInPlaceLineEdit::DateChange(edit); });
                edit->setMaxLength(10);
            } else if (IsStringFieldType(field->DataType()) && field->Size() > 0) {
                edit->setMaxLength(field->Size());
            }
        }
        control->installEventFilter(this);
        const QString text = GetCellText(i, selected);
        if (edit)
            edit->setText(text);
        else
            setFieldText(combo, BlankIfEmpty(text));
        if (AfterFieldCreate) {
            AfterFieldCreate(*control, i);
            if (!alive)
                return mrCancel;
        }
        fields.append(control);
        x += width;
        widest = std::max(widest, x);
    }
    const int buttons = 2 * lineHeight;
    // Leaves room for two squares of the line height behind the last field. With fields up to 400
    // and a line of 24 the form is 448 wide; if the last line ends at 200, the 400 of the longest
    // line are enough.
    form->resize(std::max(widest, x + buttons), lineHeight + y);
    if (!fields.isEmpty())
        for (QWidget *control : fields)
            if (control->isEnabled()) {
                control->setFocus(Qt::OtherFocusReason);
                break;
            }

    // Puts back the columns covered by the snapshot, whether the form or a handler changed them.
    // Equal texts are skipped, so an untouched row is not written at all. If the row is gone there
    // is nothing to restore.
    auto restore = [&] {
        const int row = currentRow();
        if (row < 0)
            return;
        for (int c = 0; c <= lastField && c < snapshot.size(); ++c)
            if (GetCellText(c, row) != snapshot[c])
                SetCellText(c, row, snapshot[c]);
    };

    int result = mrCancel;
    bool wasSaved = false;
    // Comes round again only when BeforeSave has cleared wasSaved. The controls live outside the
    // loop, so the form reopens with them; the cells are written by then, and a cancel in the next
    // round takes that back through restore().
    do {
        result = form->exec() == mrOk ? mrOk : mrCancel;
        if (!alive)
            return mrCancel;
        if (!form)
            break;
        if (result != mrOk)
            break;
        try {
            const int row = currentRow();
            if (row < 0)
                break;
            in->lineEditRow = row;
            ItemsBeginUpdate();
            auto endUpdate = qScopeGuard([this] { ItemsEndUpdate(); });
            for (QWidget *control : fields) {
                const int col = fieldColumn(control);
                if (col < 0 || !control->isEnabled())
                    continue;
                QString text = fieldText(control);
                if (qobject_cast<QLineEdit *>(control)) {
                    const int fieldIndex = UseColumnTags() ? TranslateCol(col, 9999) : col;
                    TField *field = hasQuery && fieldIndex < query->FieldCount()
                                        ? &query->Fields(fieldIndex)
                                        : nullptr;
                    text = FormatCellText(col, plainNumber(text, field), field, true);
                }
                SetCellText(col, row, text);
            }
            // The update ends before BeforeSave is called, so the handler does not run inside it.
            // Dismissing first keeps the guard from ending it a second time; the guard remains for
            // an exception while the cells are written.
            endUpdate.dismiss();
            ItemsEndUpdate();
            wasSaved = true;
            if (BeforeSave)
                BeforeSave(*this, isInserting, wasSaved);
        } catch (...) {
            // a failed save leaves the row as it was
            if (alive)
                restore();
            throw;
        }
        if (!alive)
            return mrCancel;
    } while (!wasSaved && form);

    if (result == mrOk && wasSaved)
        SetModified(true);
    else
        restore();
    return result == mrOk && wasSaved ? mrOk : mrCancel;
}

void TDBListViewPreload::lineEditFieldExit(QWidget *control)
{
    const int col = fieldColumn(control);
    if (col < 0 || !OnEditFieldExit)
        return;
    QString value = fieldText(control);
    const QString before = value;
    OnEditFieldExit(*control, col, value);
    // a handler that changes the value means the field to show it
    if (value != before)
        setFieldText(control, value);
}

void TDBListViewPreload::lineEditComboEnter(QWidget *control)
{
    auto *combo = qobject_cast<QComboBox *>(control);
    const int col = fieldColumn(control);
    const int pick = col >= 0 ? GetPickList(col) : -1;
    if (!combo || pick < 0)
        return;
    const TDBListViewPickList &list = PickLists().PickListAt(pick);
    if (list.PickList.isEmpty())
        return;
    // the host may have changed the pick list meanwhile
    const int index = combo->currentIndex();
    const QString text = combo->currentText();
    fillPickEntries(combo, list);
    if (combo->isEditable())
        combo->setEditText(text);
    // Refilling clears the box, so the text noted before finds the entry at its new place. A free
    // text that belonged to no entry keeps index -1. Setting the index changes the edit text,
    // which is why it is written once more below.
    combo->setCurrentIndex(
        index != -1 ? combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) : -1);
    if (combo->isEditable())
        combo->setEditText(text);
}

// ---------------------------------------------------------------------------------
// Pick-list codes, whole columns, selected rows

QString TDBListViewPreload::Decode(int Value, int Column) const
{
    const int pick = GetPickList(Column);
    if (Value < 0 || pick < 0)
        return QString();
    const QStringList &entries = PickLists().PickListAt(pick).PickList;
    return Value < entries.size() ? entries[Value] : QString();
}

// Replaces the text in Value by the entry's number. An empty text or a column without a pick list
// is no error and stays as it is; a text that is not in the list also stays, but is logged and
// returns false.
bool TDBListViewPreload::Encode(QString &Value, int Column) const
{
    const int pick = GetPickList(Column);
    if (Value.isEmpty() || pick < 0)
        return true;
    const TDBListViewPickList &list = PickLists().PickListAt(pick);
    const int i = list.IndexOf(Value);
    if (i < 0) {
        TraceMsg(tkWarning, 0,
                 Format(u"TDBListViewPreload.Encode: [%s] ist kein Eintrag der Auswahlliste von "
                        u"Spalte %d"_s,
                        {Value, Column}));
        return false;
    }
    // Code 0 means that the entry has none, and its place counts instead: the third entry gives 40
    // if its code is 40, and 2 if its code is 0.
    Value = QString::number(list.Code(i) != 0 ? list.Code(i) : i);
    return true;
}

void TDBListViewPreload::FormatColumnAsFloat(int Column, const QString &FormatString)
{
    if (Column < 0 || Column >= ColumnCount())
        return;
    ItemsBeginUpdate();
    auto end = qScopeGuard([this] { ItemsEndUpdate(); });
    // The formatted text replaces the cell's text, so digits the format drops are gone: with two
    // decimals 1.239 is read as 1.24 from then on.
    for (int r = 0; r < ItemsCount(); ++r)
        SetCellText(Column, r, Format(FormatString, {GetCellFloat(Column, r)}));
}

void TDBListViewPreload::FormatColumnAsInteger(int Column, const QString &FormatString)
{
    if (Column < 0 || Column >= ColumnCount())
        return;
    ItemsBeginUpdate();
    auto end = qScopeGuard([this] { ItemsEndUpdate(); });
    // The value is rounded and passed on as a 64-bit integer, because an integer format needs an
    // integer argument: 7.8 is written as 8.
    for (int r = 0; r < ItemsCount(); ++r)
        SetCellText(Column, r, Format(FormatString, {qint64(Round(GetCellFloat(Column, r)))}));
}

void TDBListViewPreload::SetTags(int Column, const QString &TagF, const QString &TagT)
{
    if (Column < 0 || Column >= ColumnCount())
        return;
    ItemsBeginUpdate();
    auto end = qScopeGuard([this] { ItemsEndUpdate(); });
    for (int r = 0; r < ItemsCount(); ++r) {
        const QString text = GetCellText(Column, r);
        // Only the first letter decides, in either case: "false" and "F" become TagF. Everything
        // else becomes TagT, the empty cell included.
        const bool isFalse = !text.isEmpty() && text[0].toUpper() == u'F';
        SetCellText(Column, r, isFalse ? TagF : TagT);
    }
}

int TDBListViewPreload::DeleteSelectedRows()
{
    std::vector<int> rows;
    for (const QItemSelectionRange &range : selectionModel()->selection())
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.push_back(r);
    std::sort(rows.begin(), rows.end());
    // Selection ranges may share rows, and each row must be removed and counted once: the ranges 2
    // to 4 and 4 to 5 give 2, 3, 4, 5 and the result 4. unique drops only neighbours, so the
    // sorting has to come first.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Taken before the move, which may leave the vector empty.
    const int count = int(rows.size());
    removeRows(std::move(rows));
    return count;
}
