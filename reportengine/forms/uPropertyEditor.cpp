/*
 * Builds the rows of a property inspector on a panel and writes what the user enters back to the
 * entries. The list's MakeEditor clears the panel, measures the captions and then makes one row
 * for each entry, with a widget chosen by the entry's display format. A widget's signal sets the
 * value on the entry and then calls Edited, which tells the owning list. Editors are marked with a
 * dynamic property by which RemovePropertyEditor finds them again; captions and tool buttons are
 * kept and reused by object name. Handlers hold their entry through a QPointer, since it may go
 * before the widget does.
 */
#include "reportengine/forms/uPropertyEditor.h"

#include "foundation/UtStrin.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/SysUtils.h"
#include "reportengine/QvReportListItem.h"
#include "reportengine/forms/ufDataSetFilter.h"
#include "reportengine/forms/ufRichEdit.h"
#include "reportengine/uRTF.h"
#include "ui/EditNumeric.h"
#include "ui/uTEdit.h"

#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QTextDocument>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>

#include <algorithm>

namespace uPropertyEditorDetail {

constexpr int LabelWidth = 80;
const char *const LabelWidthProperty = "propertyLabelWidth";

// The label column: 80 pixels, or wider where the panel's font needs it for the widest
// caption of the list shown (set by the list's MakeEditor), so that no caption is cut.
int labelWidthOf(const QWidget *panel)
{
    // A panel without the property yields an invalid QVariant, which reads as 0, so 80 applies; a
    // stored 96 gives 96.
    return std::max(LabelWidth, panel->property(LabelWidthProperty).toInt());
}
constexpr int RowHeight = 24;
constexpr int EditorHeight = 21;
// Marks a widget as belonging to an entry. RemovePropertyEditor leaves unmarked children of the
// panel alone, so an editor made without it would stay behind.
const char *const EntryProperty = "propertyEntry";

// One button of a toggle group. The resource text selects the glyph and also forms the button's
// object name, so it has to be unique across the three tables. The value is a bit mask for frames
// and visibility, and degrees for the text angle.
struct Toggle
{
    const char *resource;
    const char16_t *hint;
    int value;
};

// The edges are single bits and the last row is their sum, 1 + 2 + 4 + 8 = 15, so it shows as
// pressed exactly when all four are set.
const Toggle FrameToggles[] = {
    {"FRAMETOP", u"Rahmen oben", 1},      {"FRAMERIGHT", u"Rahmen rechts", 2},
    {"FRAMEBOTTOM", u"Rahmen unten", 4},  {"FRAMELEFT", u"Rahmen links", 8},
    {"FRAMEALL", u"Rahmen komplett", 15},
};
// VISALL covers the three page bits, 1 + 2 + 4 = 7; the other rows are independent bits. A value
// of 5 presses VISFIRST and VISLAST but not VISALL.
const Toggle VisibilityToggles[] = {
    {"VISFIRST", u"Sichtbar auf der ersten Seite", 1},
    {"VISMIDDLE", u"Sichtbar von Seite Zwei bis Seitenanzahl", 2},
    {"VISLAST", u"Sichtbar auf der letzten Seite", 4},
    {"VISALL", u"Sichtbar auf allen Seiten", 7},
    {"VISNOTFIRST", u"nie auf der ersten Seite sichtbar", 64},
    {"VISNOTLAST", u"nicht auf der letzten Seite sichtbar", 8},
    {"VISCOPY", u"auf Kopien sichtbar", 16},
    {"VISNOTORIGINAL", u"nicht auf Orignial sichtbar", 32},
};
const Toggle AngleToggles[] = {
    {"TEXT000", u"normal", 0},
    {"TEXT090", u"90° gedreht", 90},
    {"TEXT180", u"180° gedreht", 180},
    {"TEXT270", u"270° gedreht", 270},
};

// The glyphs of the toggle buttons, drawn in code: frames as the edges they draw, the
// page buttons as short signs, the angles as a turned "A".
QIcon ToggleIcon(const QString &resource, const QWidget *button)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    const QColor ink = button->palette().color(QPalette::ButtonText);
    p.setPen(QPen(ink, 1));
    if (resource.startsWith(u"FRAME")) {
        // A dotted box lies under the solid edges. With a one pixel pen drawRect reaches x +
        // width, 2 + 11 = 13, which is where the solid right and bottom lines run.
        p.setPen(QPen(ink, 1, Qt::DotLine));
        p.drawRect(2, 2, 11, 11);
        p.setPen(QPen(ink, 2));
        if (resource == u"FRAMETOP" || resource == u"FRAMEALL")
            p.drawLine(2, 2, 13, 2);
        if (resource == u"FRAMERIGHT" || resource == u"FRAMEALL")
            p.drawLine(13, 2, 13, 13);
        if (resource == u"FRAMEBOTTOM" || resource == u"FRAMEALL")
            p.drawLine(2, 13, 13, 13);
        if (resource == u"FRAMELEFT" || resource == u"FRAMEALL")
            p.drawLine(2, 2, 2, 13);
    } else if (resource.startsWith(u"TEXT")) {
        QFont f = p.font();
        f.setPixelSize(12);
        f.setBold(true);
        p.setFont(f);
        // The origin moves to the middle of the pixmap so that the letter turns about its own
        // centre. "TEXT090" yields 90, and the minus sign makes it a counterclockwise turn, since
        // QPainter rotates clockwise.
        p.translate(8, 8);
        p.rotate(-resource.mid(4).toInt());
        p.drawText(QRect(-8, -8, 16, 16), Qt::AlignCenter, QStringLiteral("A"));
    } else {
        static const QHash<QString, QString> signs = {
            {QStringLiteral("VISFIRST"), QStringLiteral("1")},
            {QStringLiteral("VISMIDDLE"), QStringLiteral("2")},
            {QStringLiteral("VISLAST"), QStringLiteral("n")},
            {QStringLiteral("VISALL"), QStringLiteral("*")},
            {QStringLiteral("VISNOTFIRST"), QStringLiteral("-1")},
            {QStringLiteral("VISNOTLAST"), QStringLiteral("-n")},
            {QStringLiteral("VISCOPY"), QStringLiteral("K")},
            {QStringLiteral("VISNOTORIGINAL"), QStringLiteral("-O")},
        };
        QFont f = p.font();
        f.setPixelSize(10);
        p.setFont(f);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, signs.value(resource));
    }
    return QIcon(pm);
}

QIcon FileOpenIcon(const QWidget *button)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(button->palette().color(QPalette::ButtonText));
    p.drawRect(1, 4, 12, 9);
    p.drawLine(1, 4, 4, 1);
    p.drawLine(4, 1, 8, 1);
    p.drawLine(8, 1, 9, 4);
    return QIcon(pm);
}

// A click on a QLabel (the dialog and rich-text panels).
class ClickFilter : public QObject
{
public:
    // The parent is the label being watched, so the filter lives exactly as long as the label.
    ClickFilter(QObject *parent, std::function<void()> onClick)
        : QObject(parent), m_onClick(std::move(onClick))
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The release of any mouse button counts as a click. It is consumed even when the widget
        // is disabled or read-only, in which case nothing is called.
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *w = qobject_cast<QWidget *>(watched);
            if (w && w->isEnabled() && !IsReadOnlyEmulated(w) && m_onClick)
                m_onClick();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onClick;
};

// Tells the list that an entry was changed by the user. Handlers call it after writing the value,
// so a listener reads the new one; without a list or a listener nothing happens.
void Edited(TPropertyListItem &entry)
{
    if (entry.OwnerList() && entry.OwnerList()->PropertyEdited)
        entry.OwnerList()->PropertyEdited(&entry);
}

// Makes a new editor for an entry, named, marked and placed in its row. The width never falls
// below 10, so on a very narrow panel a computed -5 still leaves something to see. The explicit
// show() is needed because Qt keeps a child hidden when it is added to a parent already shown.
template <class W>
W *Place(QWidget *panel, const QString &name, TPropertyListItem &entry, int left, int top,
         int width)
{
    auto *w = new W(panel);
    w->setObjectName(name);
    w->setProperty(EntryProperty, QVariant::fromValue<QObject *>(&entry));
    w->setGeometry(left, top, std::max(10, width), EditorHeight);
    w->show();
    return w;
}

// A label dressed up as a sunken field. QLabel has no clicked signal, so the caller installs a
// ClickFilter on it.
QLabel *PanelLabel(QWidget *panel, const QString &name, TPropertyListItem &entry, int left, int top,
                   int width, const QString &caption)
{
    auto *label = Place<QLabel>(panel, name, entry, left, top, width);
    label->setText(caption);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

QToolButton *ToggleButton(QWidget *panel, const Toggle &t, TPropertyListItem &entry, int left,
                          int top, bool locked)
{
    // The name comes from the toggle and not from the entry. A panel therefore holds one set of
    // these buttons, and one list can show one entry each of the frame, visibility and angle
    // kinds.
    const QString name = QStringLiteral("Prop") + QString::fromLatin1(t.resource);
    auto *b = panel->findChild<QToolButton *>(name, Qt::FindDirectChildrenOnly);
    if (!b) {
        b = new QToolButton(panel);
        b->setObjectName(name);
        b->setAutoRaise(true);
        b->setCheckable(true);
        b->setToolTip(QString::fromUtf16(t.hint));
        b->setIcon(ToggleIcon(QString::fromLatin1(t.resource), b));
        b->setIconSize(QSize(16, 16));
    }
    // A reused button still carries the handler of its former entry; without this a click would
    // run both.
    b->disconnect();
    b->setProperty(EntryProperty, QVariant::fromValue<QObject *>(&entry));
    b->setGeometry(left, top, 17, 17);
    b->setEnabled(!locked);
    b->show();
    return b;
}

void MakeToggleGroup(QWidget *panel, TPropertyListItem &entry, int x, int y, bool locked,
                     const Toggle *toggles, int count, TDisplayFormat kind)
{
    QList<QPointer<QToolButton>> group;
    for (int i = 0; i < count; ++i)
        group << ToggleButton(panel, toggles[i], entry, x + labelWidthOf(panel) + 20 * i, y + 2,
                              locked);
    // The buttons outlive the entries they were made for, so the handlers must notice when the
    // entry is gone.
    const QPointer<TPropertyListItem> pe(&entry);
    auto refresh = [pe, group, toggles, count, kind]() {
        if (!pe)
            return;
        const int bits = pe->OrdinalValue();
        // Text that is no number becomes -1, which matches none of the angles, so no button is
        // pressed.
        const int angle = StrToIntDef(pe->GetValue(), -1);
        for (int i = 0; i < count; ++i) {
            if (!group[i])
                continue;
            const QSignalBlocker block(group[i].data());
            // Angles exclude each other and are compared for equality. For masks all bits of the
            // button must be set: a frame value of 3 presses top and right, but 3 & 15 is 3 and
            // not 15, so the button for the whole frame stays up.
            group[i]->setChecked(kind == dfTextAngle
                                     ? angle == toggles[i].value
                                     : (bits & toggles[i].value) == toggles[i].value);
        }
    };
    refresh();
    for (int i = 0; i < count; ++i) {
        QToolButton *b = group[i];
        const int value = toggles[i].value;
        // The clicked signal comes from the user and not from setChecked, so refresh cannot call
        // this handler again.
        QObject::connect(b, &QToolButton::clicked, b, [pe, b, value, kind, refresh](bool down) {
            RunGuarded(b, QStringLiteral("Eigenschaft ändern"), [&] {
                if (!pe)
                    return;
                TPropertyListItem &entry = *pe;
                bool changed = false;
                // The new check state is ignored for angles: a click on the pressed button sets
                // the same angle again, and refresh presses the button once more.
                if (kind == dfTextAngle) {
                    entry.SetValue(QString::number(value));
                    changed = entry.Changed();
                } else if (kind == dfFrame) {
                    changed = entry.ToggleFrame(value, down);
                } else {
                    changed = entry.ToggleVisibility(value, down);
                }
                // Runs even when nothing changed, because Qt has already flipped the clicked
                // button. It also brings the others into line, such as the four edges after a
                // click on FRAMEALL.
                refresh();
                if (changed)
                    Edited(entry);
            });
        });
    }
}

// The dialog behind a sort-order, field-list, SQL-filter or dataset-filter panel.
void RunDialogEditor(TPropertyListItem &entry, QLabel *panel)
{
    TPropertyList *list = entry.OwnerList();
    // The dialogs work on the dataset that NeedMoreData supplies, so without that callback a click
    // has no effect.
    if (!list || !list->NeedMoreData)
        return;
    TPropertyMoreData data;
    list->NeedMoreData(&entry, data);
    const QObject *owner = entry.Owner();
    // The dialog starts from the owner's property of the same name and not from the entry's
    // GetValue(), which is what the panel shows. Without an owner it starts empty.
    QString value =
        owner ? owner->property(entry.Name().toLatin1().constData()).toString() : QString();
    const TPropertyDialogEditors &dialogs = PropertyDialogEditors();
    bool ok = false;
    switch (entry.DisplayFormat()) {
    case dfSortOrder:
    case dfFieldlist:
        if (dialogs.SortOrder)
            ok = dialogs.SortOrder(panel->window(),
                                   entry.DisplayFormat() == dfFieldlist
                                       ? QStringLiteral("Feldliste zusammenstellen")
                                       : QString(),
                                   data.DataSet, value);
        break;
    case dfSQLFilter:
        if (dialogs.SQLFilter)
            ok = dialogs.SQLFilter(panel->window(), data.DataSet, value);
        break;
    case dfDataSetFilter:
        // The list's own filter editor takes precedence over the registered dialog. It has no way
        // to report a cancel, so whatever it returns is written.
        if (list->EditorFilter) {
            value = list->EditorFilter(&entry, data.DataSet, value);
            ok = true;
        } else if (dialogs.DataSetFilter) {
            ok = dialogs.DataSetFilter(panel->window(), data.DataSet, value);
        }
        break;
    default:
        break;
    }
    if (!ok)
        return;
    entry.SetValue(value);
    // The text is read back from the entry, so the panel shows what the entry made of the value.
    // The leading space matches the text the panel was created with.
    panel->setText(QLatin1Char(' ') + entry.GetValue());
    Edited(entry);
}

void RunRichEditor(TPropertyListItem &entry, QLabel *panel)
{
    TfRichEdit form(panel->window());
    // The format decides both directions: a memo goes in and comes out as plain text, everything
    // else as RTF.
    const bool memo = entry.DisplayFormat() == dfMemo;
    if (memo) {
        form.SetFlatTextOnly(true);
        form.Editor()->setAcceptRichText(false);
        form.Document()->setPlainText(entry.GetValue());
    } else {
        SetRichEditRTF(entry.GetValue(), form.Document());
    }
    // Cleared after the filling, so that from here on the flag stands for the user's edits alone.
    form.Document()->setModified(false);
    if (form.exec() != QDialog::Accepted)
        return;
    entry.SetValue(memo ? form.Document()->toPlainText() : GetRichEditRTF(form.Document()));
    panel->setText(entry.GetValue());
    Edited(entry);
}

// The value goes into the default data role, where findData looks for it, and the object into the
// role after it. Callers fill before they connect their signals, because the first item added to
// an empty combo box becomes current and would otherwise count as an edit.
void FillChoices(QComboBox *combo, const QList<TPropertyChoice> &choices)
{
    for (const TPropertyChoice &c : choices) {
        combo->addItem(c.Text, c.Value);
        if (c.Object)
            combo->setItemData(combo->count() - 1, QVariant::fromValue<QObject *>(c.Object),
                               Qt::UserRole + 1);
    }
}

} // namespace uPropertyEditorDetail

TPropertyDialogEditors &PropertyDialogEditors()
{
    // One set for the whole program. A member left empty means that dialog is not available, and
    // RunDialogEditor then leaves the value alone.
    static TPropertyDialogEditors editors;
    return editors;
}

// Makes one row: the caption, reused by name if the panel already has it, and the editor for the
// entry's format. Initial values are set before the signals are connected, so building a row
// writes nothing back. On return y stands at the next row, 24 pixels down; x is unchanged.
void MakeEditor(TPropertyListItem &entry, QWidget *panel, int &x, int &y, bool locked)
{
    using namespace uPropertyEditorDetail;
    const QString name = entry.Name();
    const QString labelName = QStringLiteral("PropEdLabel") + name;
    auto *label = panel->findChild<QLabel *>(labelName, Qt::FindDirectChildrenOnly);
    if (!label) {
        label = new QLabel(panel);
        label->setObjectName(labelName);
    }
    label->setText(entry.DisplayName());
    const int labelWidth = labelWidthOf(panel);
    label->setGeometry(x, y + 2, labelWidth, EditorHeight - 4);
    label->show();

    const int left = x + labelWidth;
    // Leaves the margin x on both sides: a panel 300 wide with x = 5 and a caption column of 80
    // gives 300 - 10 - 80 = 210, so the editor runs from 85 to 295.
    const int width = panel->width() - 2 * x - labelWidth;
    QWidget *editor = nullptr;
    const QPointer<TPropertyListItem> e(&entry);
    const QString guardText = QStringLiteral("Eigenschaft ändern");

    switch (entry.DisplayFormat()) {
    case dfString: {
        auto *edit =
            Place<QLineEdit>(panel, QStringLiteral("PropEdEdit") + name, entry, left, y, width);
        edit->setText(entry.GetValue());
        auto write = [e, edit, guardText] {
            RunGuarded(edit, guardText, [&] {
                if (!e)
                    return;
                e->SetValue(edit->text());
                Edited(*e);
            });
        };
        // Each keystroke is written at once, and the text once more when editing ends. A setText
        // from code does not emit textEdited.
        QObject::connect(edit, &QLineEdit::textEdited, edit, write);
        QObject::connect(edit, &QLineEdit::editingFinished, edit, write);
        editor = edit;
        break;
    }
    case dfNumeric:
    case dfInteger: {
        auto *edit =
            Place<TEditNumeric>(panel, QStringLiteral("PropEdEdit") + name, entry, left, y, width);
        edit->SetEnableCalculator(true);
        if (entry.DisplayFormat() == dfInteger)
            edit->SetAutoDezimalPlaces(0);
        edit->setText(entry.GetValue());
        // Written only when editing ends, so a half-typed number such as a lone minus sign does
        // not reach the entry.
        QObject::connect(edit, &QLineEdit::editingFinished, edit, [e, edit, guardText] {
            RunGuarded(edit, guardText, [&] {
                if (!e)
                    return;
                e->SetValue(edit->text());
                Edited(*e);
            });
        });
        editor = edit;
        break;
    }
    case dfField: {
        auto *combo =
            Place<QComboBox>(panel, QStringLiteral("PropEdComboBox") + name, entry, left, y, width);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::InsertAlphabetically);
        // The list is still empty here; FillFieldChoices and AddFieldChoices find this combo box
        // by its name and add the fields later.
        combo->setEditText(entry.GetValue());
        QObject::connect(combo, &QComboBox::currentTextChanged, combo, [e, combo, guardText] {
            RunGuarded(combo, guardText, [&] {
                if (!e)
                    return;
                e->SetValue(combo->currentText());
                Edited(*e);
            });
        });
        editor = combo;
        break;
    }
    case dfSortOrder:
    case dfFieldlist:
    case dfSQLFilter:
    case dfDataSetFilter: {
        QLabel *p = PanelLabel(panel, QStringLiteral("PropEdPnl") + name, entry, left, y, width,
                               QLatin1Char(' ') + entry.GetValue());
        p->installEventFilter(new ClickFilter(p, [e, p, guardText] {
            RunGuarded(p, guardText, [&] {
                if (e)
                    RunDialogEditor(*e, p);
            });
        }));
        editor = p;
        break;
    }
    case dfOrderProp: {
        auto *combo =
            Place<QComboBox>(panel, QStringLiteral("PropEdComboBox") + name, entry, left, y, width);
        if (entry.OwnerList() && entry.OwnerList()->NeedMoreData) {
            TPropertyMoreData data;
            entry.OwnerList()->NeedMoreData(&entry, data);
            FillChoices(combo, data.Choices);
        }
        // An ordinal that is not among the choices gives index -1, which shows no selection.
        combo->setCurrentIndex(combo->findData(entry.OrdinalValue()));
        QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [e, combo, guardText] {
            RunGuarded(combo, guardText, [&] {
                if (!e)
                    return;
                // Without a selection currentData() is invalid and would convert to 0, writing an
                // ordinal nobody chose.
                if (combo->currentIndex() < 0)
                    return;
                e->SetOrdinalValue(combo->currentData().toInt());
                Edited(*e);
            });
        });
        editor = combo;
        break;
    }
    case dfFrame:
        // The counts in these three calls must follow the lengths of the tables. The editor
        // pointer stays null for them, so the lock is passed on to the buttons instead of being
        // applied at the end.
        MakeToggleGroup(panel, entry, x, y, locked, FrameToggles, 5, dfFrame);
        break;
    case dfVisibility:
        MakeToggleGroup(panel, entry, x, y, locked, VisibilityToggles, 8, dfVisibility);
        break;
    case dfTextAngle:
        MakeToggleGroup(panel, entry, x, y, locked, AngleToggles, 4, dfTextAngle);
        break;
    case dfPicture: {
        auto *edit = Place<QLineEdit>(panel, QStringLiteral("PropEdEdit") + name, entry, left, y,
                                      width - 21);
        edit->setText(entry.GetValue());
        QObject::connect(edit, &QLineEdit::textEdited, edit, [e, edit, guardText] {
            RunGuarded(edit, guardText, [&] {
                if (!e)
                    return;
                e->SetValue(edit->text());
                Edited(*e);
            });
        });
        // The button has a fixed name and is reused like the toggles, so a panel has one of it and
        // one picture entry to go with it.
        auto *button = panel->findChild<QToolButton *>(QStringLiteral("PropEdPicDlg"),
                                                       Qt::FindDirectChildrenOnly);
        if (!button) {
            button = new QToolButton(panel);
            button->setObjectName(QStringLiteral("PropEdPicDlg"));
            button->setAutoRaise(true);
            button->setIcon(FileOpenIcon(button));
        }
        button->disconnect();
        button->setProperty(EntryProperty, QVariant::fromValue<QObject *>(&entry));
        // With left = 85 and width = 210 the edit is 189 wide and ends at 274; the button starts
        // at 275 and is 17 wide.
        button->setGeometry(left + width - 20, y + 2, 17, 17);
        button->setEnabled(!locked);
        button->show();
        QObject::connect(button, &QToolButton::clicked, button, [e, edit, button, guardText] {
            RunGuarded(button, guardText, [&] {
                if (!e)
                    return;
                TFileDialogRequest request;
                request.title = QStringLiteral("Bild auswählen");
                request.filter = QStringLiteral(
                    "Bilder (*.bmp;*.jpg;*.jpeg;*.png;*.gif)|*.bmp;*.jpg;*.jpeg;*.png;*.gif|"
                    "Alle Dateien (*.*)|*.*");
                request.fileName = e->GetValue();
                const QString file = PromptOpenFileName(request);
                // An empty name means no file was chosen; the present picture stays.
                if (file.isEmpty())
                    return;
                e->SetValue(file);
                // This does not emit textEdited, so the edit's own handler stays quiet and the
                // change has to be reported here.
                edit->setText(e->GetValue());
                Edited(*e);
            });
        });
        editor = edit;
        break;
    }
    case dfBoolean: {
        auto *check =
            Place<QCheckBox>(panel, QStringLiteral("PropEdCheckbox") + name, entry, left, y, width);
        check->setChecked(IsYesStr(entry.GetValue()));
        QObject::connect(check, &QCheckBox::clicked, check, [e, check, guardText](bool on) {
            RunGuarded(check, guardText, [&] {
                if (!e)
                    return;
                e->SetOrdinalValue(on ? 1 : 0);
                Edited(*e);
            });
        });
        editor = check;
        break;
    }
    case dfDataSet:
    case dfVariable: {
        auto *combo =
            Place<QComboBox>(panel, QStringLiteral("PropEdComboBox") + name, entry, left, y, width);
        if (entry.OwnerList() && entry.OwnerList()->NeedMoreData) {
            TPropertyMoreData data;
            entry.OwnerList()->NeedMoreData(&entry, data);
            FillChoices(combo, data.Choices);
        }
        // Matched by the exact text, unlike dfOrderProp, which matches by ordinal; the handler
        // writes the text back as well.
        combo->setCurrentIndex(combo->findText(entry.GetValue(), Qt::MatchExactly));
        QObject::connect(combo, &QComboBox::currentTextChanged, combo, [e, combo, guardText] {
            RunGuarded(combo, guardText, [&] {
                if (!e)
                    return;
                e->SetValue(combo->currentText());
                Edited(*e);
            });
        });
        editor = combo;
        break;
    }
    case dfRichText:
    case dfMemo: {
        QLabel *p = PanelLabel(panel, QStringLiteral("PropEdPnl") + name, entry, left, y, width,
                               entry.GetValue());
        p->installEventFilter(new ClickFilter(p, [e, p, guardText] {
            RunGuarded(p, guardText, [&] {
                if (e)
                    RunRichEditor(*e, p);
            });
        }));
        editor = p;
        break;
    }
    default:
        break;
    }
    if (editor && locked) {
        LockField(editor, lockDisabled);
        // panels are labels here, which the lock leaves alone: they must not open dialogs
        if (qobject_cast<QLabel *>(editor))
            editor->setEnabled(false);
    }
    // Counts for every format, so an entry without an editor of its own still takes up a row with
    // its caption.
    y += RowHeight;
}

void MakeEditor(TPropertyList &list, QWidget *panel, int &x, int &y, bool locked)
{
    if (!panel)
        return;
    // Whatever the caller passed in is overwritten; on return y tells where the last row ended.
    x = 5;
    y = 5;
    panel->hide();
    // The destructor shows the panel again on every way out, an exception from a row included.
    // Until then it stays hidden, so the rows do not appear one by one.
    struct ShowAgain
    {
        QWidget *panel;
        ~ShowAgain() { panel->show(); }
    } showAgain{panel};
    LockControlsByTag(panel, lockInvisible, 42);
    // Has to come before the new rows: it hides the captions of the former list and takes the
    // names from its editors, which the new ones may use again.
    RemovePropertyEditor(panel);
    int widest = 0;
    for (int i = 0; i < list.Count(); ++i)
        widest =
            std::max(widest, panel->fontMetrics().horizontalAdvance(list.Items(i)->DisplayName()));
    // Must be set before the second loop, since each row reads it. A widest caption of 90 pixels
    // makes the column 96 wide; one of 50 gives 56, and the minimum of 80 applies.
    panel->setProperty(uPropertyEditorDetail::LabelWidthProperty, widest + 6);
    for (int i = 0; i < list.Count(); ++i)
        MakeEditor(*list.Items(i), panel, x, y, locked);
}

void RemovePropertyEditor(QWidget *panel)
{
    if (!panel)
        return;
    const QObjectList children = panel->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto *w = qobject_cast<QWidget *>(*it);
        // Children without the mark are not editors and stay as they are, apart from the row
        // captions, which are hidden and found again by name.
        if (!w || !w->property(uPropertyEditorDetail::EntryProperty).isValid()) {
            if (auto *label = qobject_cast<QLabel *>(*it);
                label && label->objectName().startsWith(u"PropEdLabel"))
                label->hide();
            continue;
        }
        if (qobject_cast<QToolButton *>(w)) {
            w->hide(); // kept and found again by name
            w->disconnect();
            // Setting an invalid QVariant removes a dynamic property, so the button no longer
            // counts as in use until ToggleButton or the picture row marks it again.
            w->setProperty(uPropertyEditorDetail::EntryProperty, QVariant());
            continue;
        }
        // The editor may be the one whose signal is running: free it once control returns.
        w->hide();
        // The widget remains a child of the panel until the event loop deletes it. Without a name
        // it cannot be found in place of a new editor for the same property.
        w->setObjectName(QString());
        w->setProperty(uPropertyEditorDetail::EntryProperty, QVariant());
        // Cut off from its handlers, the dying widget can no longer write to its entry.
        w->disconnect();
        w->deleteLater();
    }
}

void InstallPropertyEditorHooks()
{
    InstallSortFilterDialogs();
    TPropertyEditorHooks &hooks = PropertyEditorHooks();
    hooks.MakeEditor = [](TPropertyList &list, QObject *panel, bool locked) {
        int x = 5, y = 5;
        // An object that is no widget casts to null, and the list's MakeEditor then returns at
        // once.
        MakeEditor(list, qobject_cast<QWidget *>(panel), x, y, locked);
    };
    hooks.RemovePropertyEditor = [](QObject *panel) {
        if (auto *w = qobject_cast<QWidget *>(panel)) {
            w->hide();
            RemovePropertyEditor(w);
            w->show();
        }
    };
    hooks.FillFieldChoices = [](TPropertyListItem &entry, QObject *panel, const QStringList &fields,
                                const QString &current) {
        auto *combo =
            panel->findChild<QComboBox *>(QStringLiteral("PropEdComboBox") + entry.Name());
        if (!combo)
            return;
        // Filling changes the current text, and the combo box's handler would write each such
        // change to the entry.
        const QSignalBlocker block(combo);
        // Empty names are skipped, but the data keeps the position in the list passed in: for
        // "Ort", "" and "Name" the items carry 0 and 2, also after sorting.
        for (int i = 0; i < fields.size(); ++i)
            if (!fields[i].isEmpty())
                combo->addItem(fields[i], i);
        // Sorted before "<keines>" is added, so that this choice stays at the end.
        combo->model()->sort(0);
        combo->addItem(QStringLiteral("<keines>"), -1);
        const int index = combo->findText(current, Qt::MatchExactly);
        combo->setCurrentIndex(index);
        // A value that is not among the fields is still shown as typed text; setting index -1 has
        // just cleared the line.
        if (index < 0)
            combo->setEditText(current);
    };
    hooks.AddFieldChoices = [](TPropertyListItem &entry, QObject *panel, const QStringList &choices,
                               const QString &current) {
        auto *combo =
            panel->findChild<QComboBox *>(QStringLiteral("PropEdComboBox") + entry.Name());
        if (!combo)
            return;
        const QSignalBlocker block(combo);
        for (const QString &choice : choices)
            combo->addItem(choice);
        // The first item added to an empty combo box becomes current by itself, so the selection
        // is set back to the entry's value. If that value is not in the list, the combo box stays
        // as it is.
        if (combo->currentIndex() < 0 || combo->currentText() != current) {
            const int index = combo->findText(current, Qt::MatchExactly);
            if (index >= 0)
                combo->setCurrentIndex(index);
        }
    };
}
