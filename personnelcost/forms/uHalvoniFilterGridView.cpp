/*
 * Shows a TFilterGrid as a table with its own headers and cell painting, and turns mouse and
 * keyboard input into selections and edits. The grid counts columns and rows from 1, with 0 for
 * the headings, while model indexes and header sections count from 0, so crossing between them
 * shifts by 1. Header presses and drags go to headerPressed and headerDragged, which select
 * ranges; double clicks and Return lead to EditColumn and EditRow, which open a TFilterGridChange,
 * ask a hook and write the answer through the change. The current cell lives in both the grid and
 * the selection model, and the handlers keep the two together.
 */
#include "personnelcost/forms/uHalvoniFilterGridView.h"

#include "platform/Dialogs.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QStyledItemDelegate>

using namespace Qt::StringLiterals;

namespace FilterGridViewUnit {

// How close to a section edge a press sizes instead of selecting (after, before the edge).
constexpr int sizingAfter = 6;
constexpr int sizingBefore = 4;
constexpr int pictureSize = 12;

// Measuring and painting of the headers both use this font; if only one of them changed, the texts
// would no longer fit their sections.
QFont smallBold(const QFont &base)
{
    QFont f = base;
    f.setPointSize(6);
    f.setBold(true);
    return f;
}

// The header picture: a small funnel, drawn rather than loaded.
void drawFilterPicture(QPainter &p, const QPoint &topLeft)
{
    // With a picture size of 12 the rim runs from (1,1) to (11,1), the sides narrow to a stem
    // between x 5 and 7 at height 6, and the stem ends in a slant from (7,11) to (5,10).
    QPainterPath funnel;
    const QPointF o = topLeft;
    funnel.moveTo(o + QPointF(1, 1));
    funnel.lineTo(o + QPointF(pictureSize - 1, 1));
    funnel.lineTo(o + QPointF(pictureSize / 2.0 + 1, pictureSize / 2.0));
    funnel.lineTo(o + QPointF(pictureSize / 2.0 + 1, pictureSize - 1));
    funnel.lineTo(o + QPointF(pictureSize / 2.0 - 1, pictureSize - 2));
    funnel.lineTo(o + QPointF(pictureSize / 2.0 - 1, pictureSize / 2.0));
    funnel.closeSubpath();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0, 0, 128));
    p.setBrush(QColor(255, 255, 160));
    p.drawPath(funnel);
    p.restore();
}

// For a section that starts at 100 and is 80 wide, positions 100 to 103 and 174 to 179 count as
// edge; 104 to 173 select.
bool nearEdge(int pos, int start, int size)
{
    return pos >= start + size - sizingAfter || pos < start + sizingBefore;
}

// C without N when that is a rectangle (possibly empty); nullopt otherwise.
std::optional<QRect> subtract(const QRect &c, const QRect &n)
{
    // The caller passes only rectangles that meet. When n covers c completely the result is an
    // empty rectangle, which is an answer of its own and not the same as nullopt.
    const QRect x = c.intersected(n);
    if (x == c)
        return QRect();
    // The overlap spans the full width, so the remainder is one rectangle only if the overlap
    // touches the top or the bottom. Taking row 4 from rows 2 to 4 leaves rows 2 to 3; taking row
    // 3 would leave two pieces and falls through to nullopt.
    if (x.left() == c.left() && x.right() == c.right()) {
        if (x.top() == c.top())
            return QRect(QPoint(c.left(), x.bottom() + 1), c.bottomRight());
        if (x.bottom() == c.bottom())
            return QRect(c.topLeft(), QPoint(c.right(), x.top() - 1));
    }
    // The same test for an overlap of full height, which has to touch the left or the right side.
    if (x.top() == c.top() && x.bottom() == c.bottom()) {
        if (x.left() == c.left())
            return QRect(QPoint(x.right() + 1, c.top()), c.bottomRight());
        if (x.right() == c.right())
            return QRect(c.topLeft(), QPoint(x.left() - 1, c.bottom()));
    }
    return std::nullopt;
}

} // namespace FilterGridViewUnit

namespace fgv = FilterGridViewUnit;

// A header that sorts each mouse press into sizing, left to QHeaderView, or selecting, passed to
// the view. m_sizing and m_pressed keep that decision until the button is released, so a drag does
// not change its meaning when the mouse crosses an edge.
class TFilterGridView::Header : public QHeaderView
{
public:
    Header(Qt::Orientation orientation, TFilterGridView *view)
        : QHeaderView(orientation, view), m_view(view)
    {
        setMouseTracking(true);
        // Keeps QHeaderView from announcing section presses, on which the table would select
        // columns or rows by itself, next to the selection made in headerPressed.
        setSectionsClickable(false);
        setHighlightSections(false);
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        painter->save();
        painter->fillRect(rect, palette().button());
        painter->setPen(palette().mid().color());
        // drawRect with a one pixel pen reaches one pixel beyond the rectangle's width and height,
        // so the frame is drawn one smaller to stay inside the section.
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
        painter->setFont(fgv::smallBold(font()));
        const QFontMetrics fm(painter->font());
        if (orientation() == Qt::Horizontal) {
            fgv::drawFilterPicture(*painter, rect.topLeft());
            painter->setPen(Qt::blue);
            // drawText at a point takes the baseline, so the ascent is added to the top margin of
            // 2; the text starts 16 pixels from the left, clear of the picture.
            painter->drawText(rect.left() + fgv::pictureSize + 4, rect.top() + 2 + fm.ascent(),
                              m_view->fGrid->CellText(logicalIndex + 1, 0));
        } else {
            painter->setPen(QColor(0, 128, 0));
            painter->drawText(rect.left() + 2, rect.top() + 2 + fm.ascent(),
                              m_view->fGrid->CellText(0, logicalIndex + 1));
        }
        painter->restore();
    }

    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        // Must follow the layout of paintSection: 12 pixels of picture plus 8 leave a gap of 4 on
        // each side of the text, and the height never falls below the picture's 14 with its
        // margin.
        const QFontMetrics fm(fgv::smallBold(font()));
        if (orientation() == Qt::Horizontal)
            return {fgv::pictureSize + 8 +
                        fm.horizontalAdvance(m_view->fGrid->CellText(logicalIndex + 1, 0)),
                    std::max(fm.height() + 4, fgv::pictureSize + 2)};
        return {fm.horizontalAdvance(m_view->fGrid->CellText(0, logicalIndex + 1)) + 6,
                fm.height() + 4};
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        const int section = sectionAt(event);
        // A press outside the sections counts as sizing too, which leaves it and its moves to the
        // base class.
        m_sizing = section < 0 || onEdge(event, section);
        if (m_sizing || event->button() != Qt::LeftButton) {
            QHeaderView::mousePressEvent(event);
            return;
        }
        m_pressed = true;
        m_view->headerPressed(orientation(), section, event->modifiers());
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        const int section = sectionAt(event);
        // While a selecting drag runs, moves go only to the view; positions beyond the last
        // section are ignored and keep the range reached so far.
        if (m_pressed) {
            if (section >= 0)
                m_view->headerDragged(orientation(), section);
            return;
        }
        // A sizing drag stays with the base class even when the mouse leaves the edge zone;
        // without a button down the base class also gets the moves near an edge.
        if (m_sizing || section < 0 || onEdge(event, section)) {
            QHeaderView::mouseMoveEvent(event);
            return;
        }
        // Over a header cell of a data column: the column's field can be edited.
        if (orientation() == Qt::Horizontal)
            viewport()->setCursor(Qt::PointingHandCursor);
        else
            viewport()->unsetCursor();
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        m_pressed = false;
        m_sizing = false;
        QHeaderView::mouseReleaseEvent(event);
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        const int section = sectionAt(event);
        if (section < 0 || onEdge(event, section)) {
            QHeaderView::mouseDoubleClickEvent(event);
            return;
        }
        // Only column headings carry a field to edit; a double click on a row heading does nothing
        // more.
        if (orientation() == Qt::Horizontal)
            m_view->EditColumn(section + 1);
    }

private:
    int sectionAt(const QMouseEvent *event) const
    {
        const QPoint p = event->position().toPoint();
        return logicalIndexAt(orientation() == Qt::Horizontal ? p.x() : p.y());
    }
    bool onEdge(const QMouseEvent *event, int section) const
    {
        const QPoint p = event->position().toPoint();
        const int pos = orientation() == Qt::Horizontal ? p.x() : p.y();
        return fgv::nearEdge(pos, sectionViewportPosition(section), sectionSize(section));
    }

    TFilterGridView *m_view;
    bool m_pressed = false;
    bool m_sizing = false;
};

// Paints the condition cells: a column without a filter field is a plain grey area without text or
// selection colour, the others show their wrapped text in the table's colours.
class TFilterGridView::Delegate : public QStyledItemDelegate
{
public:
    Delegate(TFilterGridView *view) : QStyledItemDelegate(view), m_view(view) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const int col = index.column() + 1;
        painter->save();
        if (!m_view->fGrid->IsColumnFiltered(col)) {
            painter->fillRect(option.rect, QColor(Qt::lightGray));
            painter->restore();
            return;
        }
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(option.rect,
                          selected ? option.palette.highlight() : option.palette.base());
        painter->setPen(selected ? option.palette.highlightedText().color()
                                 : option.palette.text().color());
        const QFontMetrics fm(option.font);
        // Moves the text down by four tenths of the line height; multiplying first matters in
        // integers, since a height of 15 gives 6 while 4 / 10 alone would be 0.
        const QRect r = option.rect.adjusted(2, fm.height() * 4 / 10, -10, 0);
        painter->drawText(r, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                          index.data().toString());
        painter->restore();
    }

private:
    TFilterGridView *m_view;
};

TFilterGridView::TFilterGridView(TFilterGrid *grid, QWidget *parent)
    : QTableView(parent), fGrid(grid), fColumnHeader(new Header(Qt::Horizontal, this)),
      fRowHeader(new Header(Qt::Vertical, this))
{
    // The headers are installed before the model is set, and setModel must come before the
    // connections below that rely on the table's handling of the model.
    setObjectName(u"FilterGrid"_s);
    setHorizontalHeader(fColumnHeader);
    setVerticalHeader(fRowHeader);
    setModel(grid);
    setItemDelegate(new Delegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The table's in-place editors stay off, because conditions are edited through EditRow and its
    // hook.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(true);
    // Without tracking, mouseMoveEvent would come only with a button held down, and the cursor
    // shape would not follow the mouse.
    setMouseTracking(true);
    fColumnHeader->setDefaultSectionSize(TFilterGrid::DefaultColWidth);
    fColumnHeader->setSectionResizeMode(QHeaderView::Interactive);
    fRowHeader->setSectionResizeMode(QHeaderView::Interactive);
    // The table's corner button selects everything already; this keeps the range to the
    // condition cells whatever the table's own idea of "all" is.
    if (auto *corner = findChild<QAbstractButton *>())
        connect(corner, &QAbstractButton::clicked, this, &TFilterGridView::cornerPressed);
    connect(this, &QTableView::clicked, this, [this](const QModelIndex &index) {
        fGrid->SetCurrentCell(index.column() + 1, index.row() + 1);
    });
    // Connected after setModel, so the table's own reset, which drops the current index, runs
    // first and the grid's current cell is then put back.
    connect(grid, &QAbstractItemModel::modelReset, this,
            [this] { setCurrentIndex(fGrid->index(fGrid->Row() - 1, fGrid->Col() - 1)); });
}

TFilterGridView::~TFilterGridView() = default;

// Gives the selection in grid coordinates, with columns as x and rows as y. It is the bounding
// rectangle: cells (1,1) and (3,2) picked one by one give columns 1 to 3 and rows 1 to 2. Without
// a selection the result is empty.
QRect TFilterGridView::SelectedRange() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    QRect range;
    for (const QModelIndex &i : selected)
        range |= QRect(i.column() + 1, i.row() + 1, 1, 1);
    return range;
}

void TFilterGridView::applySelection(const QRect &range)
{
    // An empty range is a valid request: it comes from taking the whole selection away, or from a
    // grid that has only its heading row.
    if (range.isEmpty()) {
        clearSelection();
        return;
    }
    const QItemSelection selection(fGrid->index(range.top() - 1, range.left() - 1),
                                   fGrid->index(range.bottom() - 1, range.right() - 1));
    // The new range replaces the old selection; the current index is left where it is.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// With shift, a range outside the selection is added and one that meets it is taken away, always
// keeping a rectangle. With rows 2 to 4 selected, shift on row 4 leaves 2 to 3, shift on row 3
// changes nothing, and shift on row 8 gives 2 to 8, because united also takes in the rows between.
void TFilterGridView::SelectRange(const QRect &range, bool shift)
{
    const QRect current = SelectedRange();
    if (!shift || current.isEmpty()) {
        applySelection(range);
        return;
    }
    if (current.intersects(range)) {
        if (const std::optional<QRect> rest = fgv::subtract(current, range))
            applySelection(*rest);
        return; // the rest would not be a rectangle: the selection stays
    }
    applySelection(current.united(range));
}

void TFilterGridView::headerPressed(Qt::Orientation orientation, int section,
                                    Qt::KeyboardModifiers mods)
{
    // RowCount includes the heading row, so a count of 6 means condition rows 1 to 5.
    const int rows = fGrid->RowCount() - 1;
    fPressSection = section;
    fPressRange = orientation == Qt::Horizontal
                      ? QRect(section + 1, 1, 1, rows)
                      : QRect(1, section + 1, TFilterGrid::DataColCount, 1);
    SelectRange(fPressRange, mods & Qt::ShiftModifier);
    if (!(mods & Qt::ShiftModifier)) {
        // The current cell moves into the pressed row or column, so that the row commands
        // ("Filter löschen", "Filter duplizieren") act on the row the user picked.
        const int col = orientation == Qt::Horizontal ? section + 1 : fGrid->Col();
        const int row = orientation == Qt::Vertical ? section + 1 : fGrid->Row();
        // The grid is set first and its position is then read back, so the table's current index
        // follows what the grid holds. NoUpdate is needed because any selecting flag would disturb
        // the range selected just above.
        fGrid->SetCurrentCell(col, row);
        selectionModel()->setCurrentIndex(fGrid->index(fGrid->Row() - 1, fGrid->Col() - 1),
                                          QItemSelectionModel::NoUpdate);
    }
}

void TFilterGridView::headerDragged(Qt::Orientation orientation, int section)
{
    if (fPressSection < 0)
        return;
    const int rows = fGrid->RowCount() - 1;
    // Sorting the two ends lets a drag run either way: pressed on section 2 and dragged to section
    // 0 gives columns or rows 1 to 3. Each move builds the range anew from the pressed section, so
    // dragging back shrinks it again.
    const int a = std::min(fPressSection, section) + 1;
    const int b = std::max(fPressSection, section) + 1;
    applySelection(orientation == Qt::Horizontal
                       ? QRect(QPoint(a, 1), QPoint(b, rows))
                       : QRect(QPoint(1, a), QPoint(TFilterGrid::DataColCount, b)));
}

void TFilterGridView::cornerPressed()
{
    applySelection(QRect(1, 1, TFilterGrid::DataColCount, fGrid->RowCount() - 1));
}

void TFilterGridView::EditColumn(int ACol)
{
    if (ACol < 1 || ACol > TFilterGrid::DataColCount || !OnEditColumnField)
        return;
    // The change is requested before the picker opens, so the user is not asked for a field when
    // no change can be made.
    const TFilterGridChange change(*fGrid, u"Filter bearbeiten");
    if (!change)
        return;
    // The picker gets the lower left corner of the column's heading in screen coordinates.
    const QPoint at = fColumnHeader->mapToGlobal(
        QPoint(fColumnHeader->sectionViewportPosition(ACol - 1), fColumnHeader->height()));
    // An empty optional is a cancelled choice: the change is then never written to.
    const std::optional<QString> field = OnEditColumnField(ACol, fGrid->FieldNames()[ACol - 1], at);
    if (field && !fGrid->SetColumnField(change.Write(), ACol, *field))
        Beep(); // the picker lets no field of another column through; the grid refuses it too
}

void TFilterGridView::EditRow(int ACol, int ARow)
{
    // Refuses the heading row, rows past the end and columns without a filter field quietly; a
    // valid cell that has no entry in the filter list is answered with a beep below.
    if (!fGrid->IsColumnFiltered(ACol) || ARow < 1 || ARow >= fGrid->RowCount())
        return;
    const int i = fGrid->FilterDefs().GetIndexByColRow(ACol, ARow);
    if (i < 0) {
        Beep();
        return;
    }
    if (!OnEditCondition)
        return;
    const TFilterGridChange change(*fGrid, u"Filter bearbeiten");
    if (!change)
        return;
    // The hook edits a copy, so a cancelled dialog leaves the grid's own condition untouched. On
    // acceptance only the operation and the two values are carried over, through SetCondition.
    TFilterDefListItem cell = *fGrid->FilterDefs()[i];
    const QRect r = visualRect(fGrid->index(ARow - 1, ACol - 1));
    if (OnEditCondition(cell, viewport()->mapToGlobal(r.topLeft())))
        fGrid->SetCondition(change.Write(), ACol, ARow, cell.Operation, cell.FromValue,
                            cell.ToValue);
}

void TFilterGridView::keyPressEvent(QKeyEvent *event)
{
    // The table handles the key first, so that after an arrow key the grid receives the new
    // current cell and not the one just left.
    QTableView::keyPressEvent(event);
    const QModelIndex current = currentIndex();
    if (current.isValid())
        fGrid->SetCurrentCell(current.column() + 1, current.row() + 1);
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && current.isValid()) {
        // Return is the cell's: it edits the condition and goes no further, to the window
        // that would confirm from it
        event->accept();
        EditRow(current.column() + 1, current.row() + 1);
    }
}

void TFilterGridView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        QTableView::mouseDoubleClickEvent(event);
        return;
    }
    // The grid's current cell is set before the editor opens, so the grid already points to the
    // condition being edited.
    fGrid->SetCurrentCell(index.column() + 1, index.row() + 1);
    EditRow(index.column() + 1, index.row() + 1);
}

void TFilterGridView::mouseMoveEvent(QMouseEvent *event)
{
    QTableView::mouseMoveEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    // The text cursor marks the cells where a double click can edit a condition; grey columns and
    // the empty area keep the normal one.
    if (index.isValid() && fGrid->IsColumnFiltered(index.column() + 1))
        viewport()->setCursor(Qt::IBeamCursor);
    else
        viewport()->unsetCursor();
}
