/*
 * Shows invoice lines as a table whose rows are painted whole, with two lines of text each,
 * instead of cell by cell. The list's paintEvent finds the rows to paint and passes each one to
 * the delegate's PaintRow, together with functions that give the left edge and width of a column.
 * Selection, colours and focus therefore depend on this code and not on the usual item painting.
 * Insert, Enter, Delete and a double click are passed on through callbacks the owner may set.
 */
#include "invoicebook/forms/RechZeilenListe.h"

#include "invoicebook/Rechnungszeilen.h"
#include "invoicebook/uSharedFunc.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>

using namespace Qt::Literals::StringLiterals;

namespace {

// Height of one text line in pixels; a row needs two of them, so the list's row height has to fit
// this value.
constexpr int kTextLine = 15;
const QColor kTeal(0, 128, 128);
const QColor kPurple(128, 0, 128);

} // namespace

// ---- The delegate ---------------------------------------------------------------------

TRechZeilenDelegate::TRechZeilenDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

// The function left must give offsets from rect's own left edge, without the scroll position; rect
// already carries that.
void TRechZeilenDelegate::PaintRow(QPainter *painter, const QRect &rect,
                                   const TRechZeilenModel &model, int row, bool selected,
                                   bool focused, const std::function<int(int)> &left,
                                   const std::function<int(int)> &width) const
{
    const TRechZeile &z = model.Zeile(row);
    const QPalette pal = QApplication::palette();
    QColor back, fore;
    if (selected && focused) {
        back = pal.color(QPalette::Highlight);
        fore = pal.color(QPalette::HighlightedText);
    } else if (selected) {
        back = pal.color(QPalette::Button);
        fore = pal.color(QPalette::WindowText);
    } else {
        // Rows 0, 2, 4 get the tint of Tabellierpapier and the odd ones the plain base colour. A
        // selection replaces both.
        back = row % 2 ? pal.color(QPalette::Base) : Darstellung.Tabellierpapier;
        fore = pal.color(QPalette::Text);
    }
    // The caller uses one painter for all rows, so pen and font must be put back at the end.
    painter->save();
    painter->fillRect(rect, back);
    QFont font = painter->font();
    font.setPointSize(8);
    font.setBold(false);
    painter->setFont(font);

    // the cell of column c on text line n, or a span of columns
    const auto cell = [&](int c, int n, int spanTo = -1) {
        const int l = rect.left() + left(c) + 2;
        const int r =
            rect.left() + left(spanTo < 0 ? c : spanTo) + width(spanTo < 0 ? c : spanTo) - 2;
        // A column narrower than the margins gets width 0 instead of a negative one, and draw then
        // skips it.
        return QRect(l, rect.top() + kTextLine * n + 1, std::max(0, r - l), kTextLine);
    };
    const auto draw = [&](const QRect &r, const QString &text, Qt::Alignment align) {
        if (r.width() <= 0 || text.isEmpty())
            return;
        const QString shown = painter->fontMetrics().elidedText(text, Qt::ElideRight, r.width());
        painter->drawText(r, int(align | Qt::AlignVCenter | Qt::TextSingleLine), shown);
    };
    // Caps a box at w pixels from its left edge. A right-aligned number in a wide column thus ends
    // at 65 pixels, near the start of the column, not at its far edge.
    const auto fixed = [&](int c, int n, int w) {
        QRect r = cell(c, n);
        r.setWidth(std::min(r.width(), w));
        return r;
    };
    // BuchArt is -1 for a line without a booking template. Such a line is shown in the normal way
    // even when the assistant is switched on.
    const bool assistantRow = Darstellung.Assistent && z.BuchArt != -1;
    // Grey takes the place of teal only on the highlight colour; a selected row in a list without
    // focus keeps teal.
    const QColor second = selected && focused ? QColor(Qt::lightGray) : kTeal;

    painter->setPen(fore);
    draw(cell(rzBrutto, 0), z.Spalte(rzBrutto), Qt::AlignRight);
    if (!assistantRow)
        draw(cell(rzUSt, 0), z.UStSchl, Qt::AlignHCenter);
    draw(cell(rzNetto, 0), z.Spalte(rzNetto), Qt::AlignRight);
    draw(cell(rzSteuer, 0), z.Spalte(rzSteuer), Qt::AlignRight);
    // An assistant row shows no accounts or cost objects, so its text may run from the Gegenkonto
    // column to the end of the text column.
    if (assistantRow) {
        draw(cell(rzGegenkonto, 0, rzText), z.Text, Qt::AlignLeft);
    } else {
        draw(fixed(rzGegenkonto, 0, 65), z.Gegenkonto, Qt::AlignRight);
        if (Darstellung.KSTundKTReingabe) {
            if (Darstellung.AlphaKTR)
                draw(fixed(rzKTR, 0, 130), z.KTR, Qt::AlignLeft);
            else
                draw(fixed(rzKTR, 0, 65), z.KTR, Qt::AlignRight);
        }
        draw(fixed(rzKST, 0, 65), z.KST, Qt::AlignRight);
        draw(cell(rzText, 0), z.Text, Qt::AlignLeft);
    }

    // the second line
    const bool hasQuantity = z.Menge != 0 || !z.ME.trimmed().isEmpty();
    // The quantity is drawn in the Steuer column of the second line, so the text before it has to
    // end one column earlier when there is one.
    QRect firstPart = cell(rzBrutto, 1, hasQuantity ? rzNetto : rzSteuer);
    if (assistantRow) {
        QFont bold = font;
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(kPurple);
        const TGespBuchungList &templates = GespBuchungList();
        // A BuchArt at or beyond the number of templates gives an empty name, which draw skips.
        const QString name =
            z.BuchArt < templates.Count() ? templates.Items(z.BuchArt)->Bezeichnung : QString();
        draw(hasQuantity ? firstPart : cell(rzBrutto, 1, rzText), name, Qt::AlignLeft);
        // Back to the normal font, or the quantity and unit below would come out bold.
        painter->setFont(font);
    } else {
        painter->setPen(second);
        draw(firstPart, z.UStText, Qt::AlignLeft);
    }
    if (hasQuantity) {
        painter->setPen(second);
        const QRect c5 = cell(rzSteuer, 1);
        // The right 25 pixels are left for the unit: a box of 76 gives the quantity 51. The unit
        // follows after a gap of 2 pixels, since QRect::right() is the last pixel inside, and its
        // box ends at the column's edge.
        const QRect qty(c5.left(), c5.top(), std::max(0, c5.width() - 25), c5.height());
        draw(qty, z.Spalte(rzMenge), Qt::AlignRight);
        draw(QRect(qty.right() + 3, c5.top(), 25, c5.height()), z.ME, Qt::AlignLeft);
    }
    if (!assistantRow) {
        painter->setPen(second);
        draw(cell(rzGegenkonto, 1), z.GegenkontoBez, Qt::AlignLeft);
        if (Darstellung.KSTundKTReingabe)
            draw(cell(rzKTR, 1), z.KTRBez, Qt::AlignLeft);
        draw(cell(rzKST, 1), z.KSTBez, Qt::AlignLeft);
    }

    // Drawn last so that the red lines lie over the text. They run through the middle of both text
    // lines, 8 and 23 pixels below the row's top.
    if (z.Geloescht) {
        painter->setPen(QPen(Qt::red, 1));
        for (int n = 0; n < 2; ++n) {
            const int y = rect.top() + kTextLine * n + 1 + kTextLine / 2;
            painter->drawLine(rect.left() + 13, y, rect.right() - 13, y);
        }
    }
    painter->restore();
}

// ---- The list ---------------------------------------------------------------------------

TRechZeilenListe::TRechZeilenListe(QWidget *parent)
    : QTableView(parent), m_delegate(new TRechZeilenDelegate(this))
{
    setItemDelegate(m_delegate);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // PaintRow places its text at fixed heights, so rows must not be resized by the user or by
    // their content.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(ZeilenHoehe);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    // Makes horizontalOffset a number of pixels, which ColumnsWidth and paintEvent calculate with.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

TRechZeilenListe::~TRechZeilenListe() = default;

// The typed pointer and the view's own model must stay the same object: painting and SelectRow use
// m_model, the selection uses the view's. Set the model through this method and not through
// setModel.
void TRechZeilenListe::SetZeilenModel(TRechZeilenModel *model)
{
    m_model = model;
    setModel(model);
}

int TRechZeilenListe::SelectedRow() const
{
    // A view has no selection model until a model is set.
    if (!selectionModel())
        return -1;
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TRechZeilenListe::SelectRow(int row)
{
    if (!m_model || row < 0 || row >= m_model->Count()) {
        clearSelection();
        return;
    }
    // Sets the current cell first, so that the arrow keys continue from this row, then selects the
    // row as a whole.
    setCurrentIndex(m_model->index(row, 1));
    selectRow(row);
}

// Left edge of column c as seen in the viewport: with widths 80 and 60 and a scroll of 30, column
// 2 starts at 110. Passing the number of columns gives the right edge of the last one.
int TRechZeilenListe::ColumnsWidth(int c) const
{
    int x = 0;
    for (int i = 0; i < c; ++i)
        x += columnWidth(i);
    return x - horizontalOffset();
}

// Covers the visible width only and ignores horizontal scrolling, unlike the rectangle used for
// painting.
QRect TRechZeilenListe::RowRect(int row) const
{
    return QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
}

// Replaces the painting of QTableView completely; the base method is not called, so grid and cell
// content have to come from here.
void TRechZeilenListe::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().color(QPalette::Base));
    if (!m_model)
        return;
    const int selected = SelectedRow();
    const bool focused = hasFocus();
    const int first = std::max(0, rowAt(event->rect().top()));
    // rowAt gives -1 below the last row, which means the area reaches past the end and painting
    // goes on to the last row. With an empty model last stays -1 and the loop does not run.
    int last = rowAt(event->rect().bottom());
    if (last < 0)
        last = m_model->Count() - 1;
    // Adding the offset back cancels the subtraction in ColumnsWidth and leaves the plain sum of
    // the widths.
    const int fullWidth = ColumnsWidth(rzSpaltenAnzahl) + horizontalOffset();
    for (int row = first; row <= last && row < m_model->Count(); ++row) {
        // The rectangle starts left of the viewport by the scroll distance. With a scroll of 30, a
        // column at 140 is painted at -30 + 140 = 110. It is at least as wide as the viewport, so
        // the background fills the space beside the last column.
        const QRect rect(-horizontalOffset(), rowViewportPosition(row),
                         std::max(fullWidth, viewport()->width()), rowHeight(row));
        m_delegate->PaintRow(
            &painter, rect, *m_model, row, row == selected, focused,
            [this](int c) { return ColumnsWidth(c) + horizontalOffset(); },
            [this](int c) { return columnWidth(c); });
    }
}

void TRechZeilenListe::keyPressEvent(QKeyEvent *event)
{
    // The Enter key of the number pad comes with KeypadModifier. Combinations with Ctrl, Shift or
    // Alt go to the base class.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Insert:
            if (OnKeyInsert)
                OnKeyInsert();
            // The key counts as handled even without a callback, so it reaches neither the table
            // nor the parent; Enter and Delete do the same.
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (OnKeyEnter)
                OnKeyEnter();
            return;
        case Qt::Key_Delete:
            if (OnKeyDelete)
                OnKeyDelete();
            return;
        default:
            break;
        }
    }
    QTableView::keyPressEvent(event);
}

void TRechZeilenListe::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The base class handles the click before the callback runs, which is the one for Enter, so
    // both open a line in the same way.
    QTableView::mouseDoubleClickEvent(event);
    if (OnKeyEnter)
        OnKeyEnter();
}

void TRechZeilenListe::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    // entering the list selects the first row when none is
    if (m_model && m_model->Count() > 0 && SelectedRow() < 0)
        SelectRow(0);
    // Repaints the whole area because the colours of the selected row depend on the focus.
    viewport()->update();
}
