// The data list view's keys (type-ahead search, Enter, Escape, Insert, Delete), mouse
// (cell clicks, a row's picture, the cell editor's placing), header tracking (sizing,
// locked columns), tooltips and scrolling.
#include "ui/DBListViewPreload.h"
#include "ui/DBListViewPreload_p.h"

#include "foundation/UtStrin.h"
#include "foundation/uTrace.h"
#include "platform/Guard.h"
#include "platform/SysUtils.h"
#include "ui/KeyState.h"
#include "ui/ufInPlaceLineEdit.h"

#include <QtCore/QCollator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QHelpEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolTip>

#include <algorithm>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace DBListViewInput;

namespace {

// A typed character restarts the search after this pause.
constexpr qint64 kSearchPauseMs = 3000;

// Scroll codes as the host's OnHScroll knows them.
enum : int {
    sbLineLeft = 0,
    sbLineRight = 1,
    sbPageLeft = 2,
    sbPageRight = 3,
    sbThumbPosition = 4,
    sbThumbTrack = 5,
    sbLeft = 6,
    sbRight = 7,
    sbEndScroll = 8,
};

// Cursor numbers of the class library that OnSmartCursor may choose.
enum : int {
    crDefault = 0,
    crArrow = -2,
    crCross = -3,
    crIBeam = -4,
    crSizeWE = -9,
    crHourGlass = -11,
    crDrag = -12,
    crNo = -18,
    crHelp = -20,
    crHandPoint = -21,
    crSizeAll = -22,
};

// The result counts milliseconds from the timer clock's own reference point, not from a calendar
// date, so only the difference of two results means something.
qint64 systemTicks()
{
    QElapsedTimer clock;
    clock.start();
    return clock.msecsSinceReference();
}

// Blank to "z" and the German letters.
bool isSearchChar(QChar c)
{
    const char16_t u = c.unicode();
    // 122 is "z", so characters after it such as "{" or "~" are no search characters; in typeAhead
    // they reach the default case, which clears the search text.
    if (u >= 32 && u <= 122)
        return true;
    switch (u) {
    case 0xC4: // Ä
    case 0xD6: // Ö
    case 0xDC: // Ü
    case 0xDF: // ß
    case 0xE4: // ä
    case 0xF6: // ö
    case 0xFC: // ü
        return true;
    default:
        return false;
    }
}

// An arrow with a small picture frame: "click the picture".
QCursor iconClickCursor()
{
    // The cursor is drawn on the first call and kept, because a QPixmap needs the running GUI
    // application and mouse moves ask for this cursor again and again.
    static const QCursor cursor = [] {
        QPixmap pixmap(32, 32);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath arrow;
        arrow.moveTo(1, 1);
        arrow.lineTo(1, 17);
        arrow.lineTo(5, 13);
        arrow.lineTo(8, 20);
        arrow.lineTo(10.5, 19);
        arrow.lineTo(7.5, 12);
        arrow.lineTo(13, 12);
        arrow.closeSubpath();
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        p.drawPath(arrow);
        const QRectF frame(14.5, 16.5, 13, 11);
        p.setBrush(QColor(255, 255, 224));
        p.drawRect(frame);
        p.setPen(QPen(QColor(0, 110, 0), 1.6));
        p.drawLine(QPointF(17, 22), QPointF(20, 25));
        p.drawLine(QPointF(20, 25), QPointF(25.5, 19));
        // The hot spot (1, 1) is the arrow's tip, where its outline starts; move both together.
        return QCursor(pixmap, 1, 1);
    }();
    return cursor;
}

// The cursor of a number; std::nullopt for the default one.
std::optional<QCursor> cursorOfNumber(int number)
{
    switch (number) {
    case crIconClick:
        return iconClickCursor();
    case crArrow:
        return QCursor(Qt::ArrowCursor);
    case crCross:
        return QCursor(Qt::CrossCursor);
    case crIBeam:
        return QCursor(Qt::IBeamCursor);
    case crSizeWE:
        return QCursor(Qt::SizeHorCursor);
    case crHourGlass:
        return QCursor(Qt::WaitCursor);
    case crDrag:
        return QCursor(Qt::DragMoveCursor);
    case crNo:
        return QCursor(Qt::ForbiddenCursor);
    case crHelp:
        return QCursor(Qt::WhatsThisCursor);
    case crHandPoint:
        return QCursor(Qt::PointingHandCursor);
    case crSizeAll:
        return QCursor(Qt::SizeAllCursor);
    // crDefault and unlisted numbers both end here, and mouseMoveEvent then removes the viewport's
    // own cursor.
    default:
        return std::nullopt;
    }
}

// Translates a slider action into the code handed to OnHScroll. The -1 that setupInput stores
// after each use matches no case, so a position changed without a slider action is reported as
// sbThumbPosition.
int scrollCodeOf(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        return sbLineRight;
    case QAbstractSlider::SliderSingleStepSub:
        return sbLineLeft;
    case QAbstractSlider::SliderPageStepAdd:
        return sbPageRight;
    case QAbstractSlider::SliderPageStepSub:
        return sbPageLeft;
    case QAbstractSlider::SliderToMinimum:
        return sbLeft;
    case QAbstractSlider::SliderToMaximum:
        return sbRight;
    case QAbstractSlider::SliderMove:
        return sbThumbTrack;
    default:
        return sbThumbPosition;
    }
}

} // namespace

// ---------------------------------------------------------------------------------
// Pictures

int TImageList::Add(const QPixmap &image)
{
    // A picture of another size is scaled with its proportions kept, so it may fill the list's
    // size in one direction only: 32 x 16 added to a 16 x 16 list is stored as 16 x 8. The
    // returned index counts from 0.
    if (image.width() == m_width && image.height() == m_height)
        m_images.append(image);
    else
        m_images.append(
            image.scaled(m_width, m_height, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return int(m_images.size()) - 1;
}

// An index out of range, such as -1 for "no picture", gives a null pixmap instead of an error.
QPixmap TImageList::Image(int index) const
{
    return index >= 0 && index < m_images.size() ? m_images[index] : QPixmap();
}

// ---------------------------------------------------------------------------------
// Set-up and small properties

void TDBListViewPreload::setupInput()
{
    InstallKeyStateTracker();
    // Without tracking, move events come only while a button is held, and the cursor over a row's
    // picture would not change on plain hovering.
    viewport()->setMouseTracking(true);
    // The filter sees presses and releases on the header before the header does; headerPressed,
    // which tells the user's changes from those made by code, depends on it.
    horizontalHeader()->viewport()->installEventFilter(this);

    QScrollBar *across = horizontalScrollBar();
    // Qt emits actionTriggered before the value changes, so the action is remembered here and read
    // by the valueChanged handler below.
    connect(across, &QAbstractSlider::actionTriggered, this,
            [this](int action) { in->lastHAction = action; });
    connect(across, &QAbstractSlider::valueChanged, this, [this, across](int value) {
        const int code = scrollCodeOf(in->lastHAction);
        // Used up at once, so that a later change made by code is not reported with the user's
        // last action.
        in->lastHAction = -1;
        Q_UNUSED(value);
        horizontalScrolled(code, false);
        // While the thumb is held the end of scrolling is left to sliderReleased; steps, pages and
        // changes by code have no release, so their end follows directly.
        if (!across->isSliderDown())
            horizontalScrolled(sbEndScroll, true);
    });
    connect(across, &QAbstractSlider::sliderReleased, this,
            [this] { horizontalScrolled(sbEndScroll, true); });
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, this,
            [this] { verticalScrolled(); });

    // the cell editor stays on its cell when rows are sorted, added or removed
    QAbstractItemModel *rows = model();
    connect(rows, &QAbstractItemModel::layoutChanged, this, [this] { cellEditFollowRows(); });
    connect(rows, &QAbstractItemModel::modelReset, this, [this] { cellEditFollowRows(); });
    connect(rows, &QAbstractItemModel::rowsRemoved, this, [this] { cellEditFollowRows(); });
    connect(rows, &QAbstractItemModel::rowsInserted, this, [this] { cellEditFollowRows(); });
    connect(rows, &QAbstractItemModel::columnsRemoved, this, [this] { cellEditFollowRows(); });
}

// Returns the column's position on screen, not its logical index, or -1 beside the columns. Widths
// are summed from the left until they pass x: with widths 50 and 80, x = 50 is not below the first
// sum 50 but below 130, giving position 1. A hidden column has width 0 and is not hit.
int TDBListViewPreload::GetColAt(int X) const
{
    const int x = X + horizontalOffset();
    if (x < 0)
        return -1;
    const QHeaderView *header = horizontalHeader();
    int sum = 0;
    for (int p = 0; p < header->count(); ++p) {
        sum += header->sectionSize(header->logicalIndex(p));
        if (sum > x)
            return p;
    }
    return -1;
}

// Goes through all the rows on each call. Without check boxes, or while Cached() holds, the answer
// is 0 and no item is touched.
int TDBListViewPreload::CheckCount()
{
    if (!in->checkboxes || Cached())
        return 0;
    int count = 0;
    for (int r = 0; r < ItemsCount(); ++r)
        if (Item(r)->Checked())
            ++count;
    return count;
}

bool TDBListViewPreload::Checkboxes() const
{
    return in->checkboxes;
}

void TDBListViewPreload::SetCheckboxes(bool on)
{
    in->checkboxes = on;
    viewport()->update();
}

QPoint TDBListViewPreload::Origin() const
{
    return QPoint(horizontalOffset(), verticalOffset());
}

const TImageList *TDBListViewPreload::SmallImages() const
{
    return in->smallImages;
}

void TDBListViewPreload::SetSmallImages(const TImageList *images)
{
    in->smallImages = images;
    const int pictures = images ? images->Height() + 2 : 0;
    // The row height is the larger of text height plus 4 and picture height plus 2: a 16 pixel
    // font with 24 pixel pictures gives max(20, 26) = 26. A null list leaves the text alone to
    // decide.
    verticalHeader()->setDefaultSectionSize(std::max(fontMetrics().height() + 4, pictures));
    viewport()->update();
}

// Replaces the clock that typeAhead reads; an empty source brings back the system's. The source
// must count in milliseconds, as its differences are compared with kSearchPauseMs.
void TDBListViewPreload::SetTickSource(TTickSource source)
{
    in->tickSource = std::move(source);
}

QString TDBListViewPreload::SearchString() const
{
    return in->searchString;
}

bool TDBListViewPreload::IsColumnDrag() const
{
    return in->isColumnDrag;
}

// ---------------------------------------------------------------------------------
// Keys

void TDBListViewPreload::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (key == Qt::Key_F10 && (mods & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
        // Shift+F10 opens the context menu at the current row, as the Menu key does
        const QRect cell = visualRect(currentIndex());
        // Without a visible current cell the menu opens near the viewport's top left corner.
        const QPoint at = cell.isValid() ? cell.center() : QPoint(8, 8);
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, viewport()->mapToGlobal(at), mods);
        contextMenuEvent(&menu);
        event->accept();
        return;
    }
    QChar c;
    // Alt is excluded because Windows reports AltGr as Ctrl+Alt, and AltGr+A must not select all
    // rows.
    if (key == Qt::Key_A && (mods & Qt::ControlModifier) && !(mods & Qt::AltModifier)) {
        c = QChar(1);
    } else if (key == Qt::Key_Backspace) {
        c = QChar(8);
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        c = QChar(13);
    } else if (key == Qt::Key_Escape) {
        c = QChar(27);
    } else if (!(mods & (Qt::AltModifier | Qt::MetaModifier))) {
        const QString text = event->text();
        if (text.size() == 1 && (mods & Qt::ControlModifier)) {
            // typeAhead's default case clears the search and still passes the event on, so
            // shortcuts of the table view such as Ctrl+C keep working.
            c = QChar(31); // another control character: ends the search
        } else if (text.size() == 1 && text[0].unicode() >= 32 && text[0].unicode() != 127) {
            c = text[0];
        }
    }
    if (c.isNull()) {
        // keys that type nothing (arrows, pages) move as usual and leave the search alone
        QTableView::keyPressEvent(event);
        return;
    }
    RunGuarded(this, u"Tastatur"_s, [&] { typeAhead(c, event); });
}

// Handles one character from keyPressEvent. In a sorted list a search character extends the search
// text and moves the focus to the matching row; anything else goes to the switch below, which runs
// a command or ends the search. The paths that reach the end set searchTime, so Backspace also
// restarts the pause.
void TDBListViewPreload::typeAhead(QChar c, QKeyEvent *event)
{
    const qint64 now = in->tickSource ? in->tickSource() : systemTicks();
    // With the last key at 1000, a key at 4000 still extends the text (3000 is not more than
    // 3000), while one at 4001 starts a new text.
    if (now - in->searchTime > kSearchPauseMs)
        in->searchString.clear();
    // The Enter and Escape handlers may delete this view, for instance by closing its window;
    // after them no member may be touched unless this pointer is still set.
    QPointer<TDBListViewPreload> alive(this);
    const int sortColumn = SortColumn();
    // The search relies on sorted rows. In an unsorted list typed characters fall to the default
    // case and so to the table view's own key handling.
    if (sortColumn >= 0 && isSearchChar(c)) {
        event->accept();
        const int n = ItemsCount();
        if (n > 0) {
            const bool ascending = SortOrder() == soAscending;
            // A new search starts at the smallest value, which is the first row when ascending and
            // the last when descending. Further characters go on from the focused row, since a
            // longer text can only match there or later.
            if (in->searchString.isEmpty())
                SetFocusedRow(ascending ? 0 : n - 1);
            const char16_t u = c.unicode();
            // Only a to z are raised to capitals; umlauts stay as typed, which does no harm
            // because the text comparison folds case on both sides.
            in->searchString += (u >= u'a' && u <= u'z') ? QChar(char16_t(u - 32)) : c;
            if (FocusedRow() < 0)
                return; // consumed, and the pause counts from the last character found
            // The walk goes towards larger values in both sort orders, so "first value not below
            // the search" is the right stop for either.
            const int step = ascending ? 1 : -1;
            const QString &search = in->searchString;
            const TSortColType type = SortColType();
            static const TCharSet digits("0123456789");
            // The search text is converted once for all three kinds of column, before the loop, so
            // that long lists do not repeat it per row.
            const double searchNumber = ParseFloatOrZero(search);
            const TDateTime searchDate = TextToDateTimeOrZero(search);
            const QString searchDigits = KeepCharsInSet(search, digits);
            // every comparison ignores case: the cells need no upper-casing, and the text
            // comparison folds the search text once (as AnsiCompareText folds both)
            const QString searchFolded = search.toCaseFolded();
            const QCollator &collator = TextCollator();
            int index = FocusedRow();
            bool found = false;
            while (!found && index >= 0 && index < n) {
                const QString text = GetCellText(sortColumn, index);
                switch (type) {
                case sctNumeric:
                case sctInteger:
                    // Numbers and dates stop at the first value not below the search, without
                    // stepping back: searching 5 in 1, 3, 8 lands on 8.
                    found = ParseFloatOrZero(text) >= searchNumber;
                    break;
                case sctDateTime:
                    found = TextToDateTimeOrZero(text) >= searchDate;
                    break;
                case sctTelephone: {
                    const QString cellDigits = KeepCharsInSet(text, digits);
                    // Only digits count, and only as many as were typed: the search "030" matches
                    // the cell "(030) 12-34", whose digits begin with 030. A search without digits
                    // compares two empty texts and stops at the starting row.
                    const QString prefix = cellDigits.left(searchDigits.size());
                    const int order = prefix.compare(searchDigits);
                    found = order >= 0;
                    if (TraceActive || TraceFileMode())
                        TraceMsg(tkOther, 3,
                                 Format(u"Suchen: [%s] Item: [%s] gefunden = %d"_s,
                                        {searchDigits, cellDigits, found ? 1 : 0}));
                    // The row has passed the search without matching, so the focus goes back to
                    // the last smaller one. The loop still ends, since found is already true.
                    if (order > 0)
                        index -= step;
                    break;
                }
                default: {
                    const int order =
                        collator.compare(text.left(search.size()).toCaseFolded(), searchFolded);
                    found = order >= 0;
                    if (order > 0)
                        index -= step;
                    break;
                }
                }
                if (!found)
                    index += step;
            }
            // The index lies outside the list when no row reached the search value, or after a
            // step back from the very first row looked at; the nearest end row is taken then.
            index = std::clamp(index, 0, n - 1);
            const QModelIndex target = model()->index(index, 0);
            selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
            scrollTo(target, QAbstractItemView::EnsureVisible);
        }
    } else {
        switch (c.unicode()) {
        case 1: // Ctrl+A
            if (MultiSelect())
                SelectAll();
            event->accept();
            break;
        case 8: // Backspace: shortens the search, nothing else
            if (!in->searchString.isEmpty())
                in->searchString.chop(1);
            event->accept();
            break;
        case 13:
            in->searchString.clear();
            // A handler replaces the table view's Enter handling, and the view then counts as
            // modified. With Escape below, the table view gets the key even after a handler ran.
            if (OnKey_Enter) {
                OnKey_Enter(*this);
                if (!alive)
                    return;
                SetModified(true);
                event->accept();
            } else {
                QTableView::keyPressEvent(event);
            }
            break;
        case 27:
            in->searchString.clear();
            if (OnKey_Escape) {
                OnKey_Escape(*this);
                if (!alive)
                    return;
            }
            QTableView::keyPressEvent(event);
            break;
        default:
            in->searchString.clear();
            QTableView::keyPressEvent(event);
            break;
        }
    }
    if (alive)
        in->searchTime = now;
}

// Insert and Delete act on release, and repeats are dropped, so holding the key down runs the
// handler once. Left Ctrl+V and Ctrl+X run the same handlers as Insert and Delete, provided Ctrl
// is still down when the letter is released.
void TDBListViewPreload::keyReleaseEvent(QKeyEvent *event)
{
    QTableView::keyReleaseEvent(event);
    if (event->isAutoRepeat())
        return;
    // Ctrl+V and Ctrl+X count only with the left Ctrl key (the right one is for others).
    const bool leftCtrl = UseCtrl_CVX() && IsSideKeyDown(vkLControl);
    // Points at a member of this view, so it must not be used after the handler has deleted the
    // view. An empty handler leaves the modified state as it was.
    TNotifyEvent *handler = nullptr;
    switch (event->key()) {
    case Qt::Key_Insert:
        handler = &OnKey_Insert;
        break;
    case Qt::Key_Delete:
        handler = &OnKey_Delete;
        break;
    case Qt::Key_V:
        if (leftCtrl)
            handler = &OnKey_Insert;
        break;
    case Qt::Key_X:
        if (leftCtrl)
            handler = &OnKey_Delete;
        break;
    default:
        break;
    }
    if (!handler || !*handler)
        return;
    QPointer<TDBListViewPreload> alive(this);
    RunGuarded(this, u"Tastatur"_s, [&] { (*handler)(*this); });
    if (!alive)
        return;
    SetModified(true);
    event->accept();
}

// ---------------------------------------------------------------------------------
// Mouse

namespace {

bool plainClick(const QMouseEvent *event)
{
    return !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
}

} // namespace

// A left click can do two things in turn: report a click on the picture, then either open the cell
// editor or go to the table view. The picture handler may delete the view, hence the check between
// them.
void TDBListViewPreload::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        const int row = rowAt(at.y());
        QPointer<TDBListViewPreload> alive(this);
        if (in->smallImages && OnIconClick && plainClick(event) && row >= 0) {
            // the picture zone: from the first column's left edge one and a half pictures
            // wide, after the check box when there is one
            const int w = in->smallImages->Width();
            // columnViewportPosition includes scrolling, so the zone moves along with the first
            // column. With pictures 16 wide and no check box it covers x from 0 to 23.
            // mouseMoveEvent computes the same zone for the cursor; change both together.
            int x = at.x() - columnViewportPosition(0);
            if (in->checkboxes)
                x -= style()->pixelMetric(QStyle::PM_IndicatorWidth) + 4;
            if (x >= 0 && x < w + w / 2)
                RunGuarded(this, u"Bild"_s, [&] { OnIconClick(*this, *Item(row)); });
            if (!alive)
                return;
        }
        if (CellEditEnabled()) {
            // the cell editor takes the click; the row follows it
            const int col = GetColAt(at.x());
            if (row >= 0 && col >= 0)
                RunGuarded(this, u"Zellbearbeitung"_s, [&] { Edit(col, row, false); });
            event->accept();
            return;
        }
    }
    QTableView::mousePressEvent(event);
}

void TDBListViewPreload::mouseReleaseEvent(QMouseEvent *event)
{
    // The press was kept from the table view, so its release is kept back too. As a result
    // OnCellClick is not called while cell editing is enabled.
    if (event->button() == Qt::LeftButton && CellEditEnabled()) {
        event->accept();
        return;
    }
    // The table view finishes the click first, so OnCellClick finds the selection already settled.
    QTableView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !OnCellClick)
        return;
    const QPoint at = event->position().toPoint();
    const int row = rowAt(at.y());
    const int col = GetColAt(at.x());
    if (row >= 0 && col >= 0)
        RunGuarded(this, u"Klick"_s, [&] { OnCellClick(*this, col, row); });
}

// Both handlers may run for one double click, the one without a position first. Each step before
// the last may delete the view, so it is checked in between.
void TDBListViewPreload::mouseDoubleClickEvent(QMouseEvent *event)
{
    QPointer<TDBListViewPreload> alive(this);
    QTableView::mouseDoubleClickEvent(event);
    if (!alive || event->button() != Qt::LeftButton)
        return;
    if (OnKey_DblClick) {
        RunGuarded(this, u"Doppelklick"_s, [&] { OnKey_DblClick(*this); });
        if (!alive)
            return;
    }
    if (OnCellDblClick) {
        const QPoint at = event->position().toPoint();
        const int row = rowAt(at.y());
        const int col = GetColAt(at.x());
        if (row >= 0 && col >= 0)
            RunGuarded(this, u"Doppelklick"_s, [&] { OnCellDblClick(*this, col, row); });
    }
}

void TDBListViewPreload::mouseMoveEvent(QMouseEvent *event)
{
    if (in->smallImages && OnIconClick) {
        const QPoint at = event->position().toPoint();
        const int row = rowAt(at.y());
        const int w = in->smallImages->Width();
        int x = at.x() - columnViewportPosition(0);
        if (in->checkboxes)
            x -= style()->pixelMetric(QStyle::PM_IndicatorWidth) + 4;
        int number = crDefault;
        if (row >= 0 && plainClick(event) && x >= 0 && x < w + w / 2) {
            number = crIconClick;
            // The handler gets the number by reference and may replace it; it is asked only inside
            // the picture zone.
            if (OnSmartCursor)
                RunGuarded(this, u"Mauszeiger"_s,
                           [&] { OnSmartCursor(*this, *Item(row), at.x(), at.y(), number); });
        }
        if (const std::optional<QCursor> cursor = cursorOfNumber(number))
            viewport()->setCursor(*cursor);
        else
            viewport()->unsetCursor();
    }
    QTableView::mouseMoveEvent(event);
}

// ---------------------------------------------------------------------------------
// Header: sizing and dragging by the user

bool TDBListViewPreload::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == horizontalHeader()->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        // Qt sends the second press of a double click as MouseButtonDblClick, so it must set the
        // flag as well, or sizing begun with it would not count as the user's.
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                in->headerPressed = true;
            break;
        case QEvent::MouseButtonRelease: {
            // The copy sent below passes through this filter again; forwardingRelease lets it go
            // on to the header instead of being copied endlessly.
            if (in->forwardingRelease || !in->headerPressed ||
                static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
                break;
            // The header ends a drag when it handles the release: let it do so first,
            // so that the moved column is known to come from the user.
            std::unique_ptr<QEvent> copy(event->clone());
            in->forwardingRelease = true;
            QCoreApplication::sendEvent(watched, copy.get());
            in->forwardingRelease = false;
            // Cleared only after the header has handled the copy, because headerSectionMoved must
            // still see the flag when the drag ends.
            in->headerPressed = false;
            RunGuarded(this, u"Spaltenbreite"_s, [&] { headerMouseReleased(); });
            // The header already got the copy; passing the original on would give it a second
            // release.
            return true;
        }
        default:
            break;
        }
    }
    // the row editor's fields: leaving one, entering a combo box
    if ((event->type() == QEvent::FocusOut || event->type() == QEvent::FocusIn) &&
        in->inPlaceLineEdit) {
        auto *control = qobject_cast<QWidget *>(watched);
        // A widget without the "tag" property counts as 0.
        if (control && control->window() == in->inPlaceLineEdit.data() &&
            control->property("tag").toInt() >= kFieldTagBase) {
            RunGuarded(this, u"Zeilenbearbeitung"_s, [&] {
                if (event->type() == QEvent::FocusOut)
                    lineEditFieldExit(control);
                else
                    lineEditComboEnter(control);
            });
        }
    }
    return QTableView::eventFilter(watched, event);
}

// Runs for each step while the user drags a column's edge. It notes the column for
// headerMouseReleased, which reports the final width once.
void TDBListViewPreload::headerSectionResized(int col, int newSize)
{
    if (!in->headerPressed)
        return; // sized by code: no user's sizing
    in->isSizing = true;
    in->sizingCol = col;
    SetHeaderModified(true);
    if (col >= 0 && OnHeaderSizing)
        RunGuarded(this, u"Spaltenbreite"_s, [&] { OnHeaderSizing(*this, col, newSize); });
}

void TDBListViewPreload::headerMouseReleased()
{
    // A press and release without sizing, such as a plain click or a column drag, ends here.
    if (!in->isSizing)
        return;
    in->isSizing = false;
    const int col = in->sizingCol;
    UpdateHeaderSortImage(SortColumn());
    if (col < 0)
        return;
    SetHeaderModified(true);
    const int width = GetColumnWidth(col);
    QPointer<TDBListViewPreload> alive(this);
    if (OnHeaderSized)
        OnHeaderSized(*this, col, width);
    if (!alive)
        return;
    if (THeaderControl *linked = LinkedHeaderControl()) {
        const int section = OAtoCol(col);
        if (section >= 0 && section < linked->SectionCount())
            linked->SetSectionWidth(section, width);
        // The linked header follows the scroll position with an offset of 2: at a scroll offset of
        // 100 its left edge is at -98. horizontalScrolled uses the same formula.
        linked->move(2 - horizontalOffset(), linked->y());
    }
    // Called for the cell already being edited, once the new width is in place; both scroll
    // handlers make the same call.
    Edit(CellEditCol(), CellEditRow(), true);
}

// from and to are positions on screen, col is the logical index. Only a move made by the user is
// checked against the locked columns and reported; one made by code just lets the cell editor
// follow.
void TDBListViewPreload::headerSectionMoved(int col, int from, int to)
{
    if (in->undoingMove)
        return;
    if (!in->headerPressed) {
        cellEditFollowRows(); // moved by code
        return;
    }
    SetHeaderModified(true);
    in->isColumnDrag = true;
    in->dragCol = col;
    in->dragOrd = to;
    const int locked = ColumnsLocked();
    // With two locked columns, dragging position 4 to 1 is refused because 1 is below 2, and the
    // section is moved from 1 back to 4.
    if (col < locked || from < locked || to < locked) {
        // the first columns stay, and nothing passes them: the header goes back
        in->isColumnDrag = false;
        // Moving the section back reports another move; the flag makes that nested call return at
        // once, so it is neither refused nor reported.
        in->undoingMove = true;
        horizontalHeader()->moveSection(to, from);
        in->undoingMove = false;
        return;
    }
    cellEditFollowRows();
    if (OnHeaderDragged)
        RunGuarded(this, u"Spalte verschieben"_s,
                   [&] { OnHeaderDragged(*this, in->dragCol, in->dragOrd); });
}

// ---------------------------------------------------------------------------------
// Tooltips and scrolling

bool TDBListViewPreload::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        bool shown = false;
        RunGuarded(this, u"Tooltip"_s,
                   [&] { shown = showToolTip(static_cast<QHelpEvent *>(event)); });
        return shown;
    }
    return QTableView::viewportEvent(event);
}

// Returns true on each path, so the table view's own tooltip handling does not run even when there
// is nothing to show.
bool TDBListViewPreload::showToolTip(QHelpEvent *event)
{
    if (!ToolTips()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    const QModelIndex index = indexAt(event->pos());
    QString text;
    if (SetTooltipText) {
        // The handler starts with the text of the last tooltip and may leave it unchanged. It is
        // asked even where no cell lies under the mouse.
        text = in->currentToolTip;
        SetTooltipText(*this, text);
        in->currentToolTip = text;
    } else if (index.isValid()) {
        // the whole text of a cell that its column cuts off
        text = index.data(Qt::DisplayRole).toString();
        // 8 pixels allow for the cell's margins: in a column 100 wide, text of 92 still fits and
        // gets no tooltip, while text of 95 needs 103 and does.
        const int needed = fontMetrics().horizontalAdvance(text) + 8;
        if (needed <= columnWidth(index.column()))
            text.clear();
    }
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        // The cell's rectangle makes Qt hide the tooltip once the mouse leaves that cell.
        QToolTip::showText(event->globalPos(), text, viewport(), visualRect(index));
    }
    return true;
}

// Called with ended false for each change of position and with true once it is over. OnHScroll
// hears of both, but the linked header moves only on a change, since the end brings no new
// position.
void TDBListViewPreload::horizontalScrolled(int code, bool ended)
{
    Edit(CellEditCol(), CellEditRow(), true);
    const int pos = horizontalOffset();
    if (OnHScroll)
        RunGuarded(this, u"Blättern"_s, [&] { OnHScroll(*this, code, pos); });
    if (!ended)
        if (THeaderControl *linked = LinkedHeaderControl())
            linked->move(2 - pos, linked->y());
}

void TDBListViewPreload::verticalScrolled()
{
    // The flag is set just for the duration of this call, so that code run by Edit can tell
    // vertical scrolling from its other callers.
    in->inVScroll = true;
    Edit(CellEditCol(), CellEditRow(), true);
    in->inVScroll = false;
}
