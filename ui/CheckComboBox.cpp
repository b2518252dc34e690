/*
 * Keeps one ticked flag per entry of a combo box and shows the ticked entries as the text of the
 * closed box. The flags sit in m_selected by entry position and are fitted to the entry count
 * before they are read or set one by one. Picking an entry reaches Select, which flips its flag;
 * the delegate reads the flag back for the open list, and paintEvent draws the text that FaceText
 * puts together. Independently of that, a key can open the calculator, whether the box or its line
 * edit receives it.
 */
#include "ui/CheckComboBox.h"

#include "platform/Guard.h"
#include "ui/ufSmallCalculator.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStylePainter>
#include <QtWidgets/QStyledItemDelegate>

using namespace Qt::Literals::StringLiterals;

namespace {

// A function static is built on the first call, so the colour is ready even for code that runs
// during static initialisation. One value serves all boxes; changing it repaints none of them by
// itself.
QColor &cueColor()
{
    static QColor color(0x57, 0x57, 0x57);
    return color;
}

// Draws each entry of the open list with a check box showing its ticked flag.
class CheckItemDelegate : public QStyledItemDelegate
{
public:
    explicit CheckItemDelegate(TCheckComboBox *combo) : QStyledItemDelegate(combo), m_combo(combo)
    {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Set on the style option instead of in the item data, so the entries need no check state
        // of their own: each paint reads the combo's flag.
        option->features |= QStyleOptionViewItem::HasCheckIndicator;
        option->checkState = m_combo->Selected(index.row()) ? Qt::Checked : Qt::Unchecked;
    }

private:
    TCheckComboBox *m_combo;
};

} // namespace

QColor CheckComboCueColor()
{
    return cueColor();
}

void SetCheckComboCueColor(const QColor &color)
{
    cueColor() = color;
}

TCheckComboBox::TCheckComboBox(QWidget *parent) : QComboBox(parent)
{
    // activated also comes when the current entry is picked again, which a change signal would not
    // report; without it a second pick could not untick the same entry.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        RunGuarded(this, u"TCheckComboBox.Select"_s, [&] { Select(index); });
    });
}

TCheckComboBox::~TCheckComboBox() = default;

void TCheckComboBox::SetCheckBoxes(bool on)
{
    m_checkBoxes = on;
    if (on) {
        // Made once, with the view's former delegate remembered at that moment, so switching off
        // can put that one back and later switching creates nothing new.
        if (!m_checkDelegate) {
            m_plainDelegate = view()->itemDelegate();
            m_checkDelegate = new CheckItemDelegate(this);
        }
        setItemDelegate(m_checkDelegate);
        setCurrentIndex(0);
    } else if (m_checkDelegate) {
        setItemDelegate(m_plainDelegate);
    }
    update();
}

void TCheckComboBox::SetCueBanner(const QString &text)
{
    m_cueBanner = text;
    const QString shown = text.left(254);
    setPlaceholderText(shown);
    if (QLineEdit *edit = lineEdit())
        edit->setPlaceholderText(shown);
    update();
}

void TCheckComboBox::SetDivider(const QString &divider)
{
    m_divider = divider;
    update();
}

void TCheckComboBox::SetGetCheckedItemsString(TGetCheckedItemsString handler)
{
    m_getCheckedItemsString = std::move(handler);
    update();
}

void TCheckComboBox::FitFlags() const
{
    // new entries start unticked; flags of removed entries must not come back with the
    // next entry added
    m_selected.resize(size_t(count()), false);
}

bool TCheckComboBox::Selected(int index) const
{
    FitFlags();
    return index >= 0 && size_t(index) < m_selected.size() && m_selected[size_t(index)];
}

void TCheckComboBox::SetSelected(int index, bool ticked)
{
    FitFlags();
    if (index < 0 || size_t(index) >= m_selected.size())
        return;
    m_selected[size_t(index)] = ticked;
    update();
}

int TCheckComboBox::SelCount() const
{
    // flags left over from removed entries do not count
    int n = 0;
    for (int i = 0; i < count(); ++i)
        n += Selected(i) ? 1 : 0;
    return n;
}

int TCheckComboBox::FirstSelectedItem() const
{
    for (int i = 0; i < count(); ++i)
        if (Selected(i))
            return i;
    return -1;
}

void TCheckComboBox::SelectAll()
{
    m_selected.assign(size_t(count()), true);
    update();
}

void TCheckComboBox::ClearSelection()
{
    m_selected.assign(size_t(count()), false);
    update();
}

void TCheckComboBox::Select(int index)
{
    if (!m_checkBoxes || index < 0)
        return;
    // SetSelected repaints the closed box only; the open list is a separate widget and needs its
    // own update below for the new tick to show.
    SetSelected(index, !Selected(index));
    view()->viewport()->update();
}

// Three sources in order, each used only when the one before gave an empty text: the handler, the
// ticked entries, the cue. With entries A, B, C, ticks on A and C and the divider "; " the second
// gives "A; C". cue may be null.
QString TCheckComboBox::FaceText(bool *cue) const
{
    if (cue)
        *cue = false;
    QString text;
    if (m_getCheckedItemsString)
        text = m_getCheckedItemsString(this);
    if (text.isEmpty()) {
        QStringList ticked;
        for (int i = 0; i < count(); ++i)
            if (Selected(i))
                ticked << itemText(i);
        text = ticked.join(m_divider);
    }
    if (text.isEmpty()) {
        text = m_cueBanner;
        if (cue)
            *cue = true;
    }
    return text;
}

void TCheckComboBox::paintEvent(QPaintEvent *event)
{
    if (!m_checkBoxes) {
        QComboBox::paintEvent(event);
        return;
    }
    FitFlags();
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    bool cue = false;
    option.currentText = FaceText(&cue);
    option.currentIcon = QIcon();
    if (cue)
        option.palette.setColor(QPalette::ButtonText, CheckComboCueColor());
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

bool TCheckComboBox::CalculatorKey(QKeyEvent *event)
{
    const QString typed = event->text();
    // Keys without a text, such as the arrows, fail the length test, which has to stand before
    // typed.at(0).
    if (!m_enableCalculator || !isEditable() || typed.size() != 1 ||
        !TfSmallCalculator::IsCalculatorKey(this, typed.at(0)))
        return false;
    RunGuarded(this, u"Rechner"_s, [&] {
        TfSmallCalculator calculator(window(), this, m_decimalPlaces, typed.at(0));
        calculator.exec();
    });
    return true;
}

void TCheckComboBox::keyPressEvent(QKeyEvent *event)
{
    if (CalculatorKey(event)) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

// An editable box types into its line edit, which sees the keys first.
bool TCheckComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched == lineEdit() &&
        CalculatorKey(static_cast<QKeyEvent *>(event)))
        return true;
    return QComboBox::eventFilter(watched, event);
}

void TCheckComboBox::childEvent(QChildEvent *event)
{
    QComboBox::childEvent(event);
    // a child is fully built only when polished; one handed over ready-made comes added
    if (event->added() || event->polished())
        if (auto *edit = qobject_cast<QLineEdit *>(event->child())) {
            // Both events can arrive for the same edit. Installing a filter again only moves it to
            // the front, so a key is not handled twice.
            edit->installEventFilter(this);
            if (!m_cueBanner.isEmpty())
                edit->setPlaceholderText(m_cueBanner.left(254));
        }
}
