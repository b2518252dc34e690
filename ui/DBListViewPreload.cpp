/*
 * Fills a table view from a dataset and keeps sorting, selection, column layout, printing and
 * export in step with its rows. The rows live in one of three places: items the list owns, a
 * dataset cache, or the host, which is asked row by row; two flags decide which. Preload reads the
 * data and may let the event loop run meanwhile, so it copes with being called again and with the
 * list being destroyed. Afterwards it sorts and finds the selection again by the rows' Data.
 * Changes to rows the view knows are wrapped in the model's begin and end calls.
 */
#include "ui/DBListViewPreload.h"
#include "ui/DBListViewPreload_p.h"

#include "foundation/ColumnTypeGuess.h"
#include "foundation/ListCellText.h"
#include "foundation/ListLayout.h"
#include "foundation/RtfText.h"
#include "foundation/UtStrin.h"
#include "foundation/uDate.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uTrace.h"
#include "platform/Codepages.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/ExceptionText.h"
#include "platform/Guard.h"
#include "platform/PlatformHooks.h"
#include "platform/SysUtils.h"
#include "ui/DBListViewRows.h"
#include "ui/KeyState.h"
#include "ui/ListExchange.h"
#include "ui/ListExport.h"
#include "ui/ListPrint.h"
#include "ui/Printer.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QScopeGuard>
#include <QtCore/QSet>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QPainter>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// Marks a column whose field has not been worked out yet. The memo holds bytes, so with 255 taken
// for this only fields 0 to 254 can be remembered; TranslateCol works out larger ones at each
// call.
constexpr quint8 kNotTranslated = 255;
// How often a load lets the event loop run (and the user cancel).
constexpr qint64 kEventIntervalMs = 50;
const QString kAbortQuestion = u"Wollen Sie das Laden der Daten abbrechen?"_s;

Qt::Alignment qtAlignment(TAlignment a)
{
    switch (a) {
    case taRightJustify:
        return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// Bottom-up merge sort that compares only elements inside its ranges: a comparison that is
// no strict weak ordering (values that count as equal to anything) cannot lead it astray.
template <class T, class Compare> void safeMergeSort(std::vector<T> &items, Compare less)
{
    const std::size_t n = items.size();
    std::vector<T> buffer(n);
    // Sorted runs of 1, 2, 4 and so on are merged in pairs until one run covers everything. For 3,
    // 1, 2 the first pass gives 1, 3 and the lone 2, the second gives 1, 2, 3.
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, n);
            const std::size_t hi = std::min(lo + 2 * width, n);
            std::size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                // The right element goes first only when it is strictly less. Equal elements
                // therefore keep their order, so sorting by a second column leaves the earlier
                // order within equal values.
                if (less(items[j], items[i]))
                    buffer[k++] = std::move(items[j++]);
                else
                    buffer[k++] = std::move(items[i++]);
            }
            // Also carries over a last run that has no partner (mid equals n then). The swap below
            // makes the buffer the whole list, so an element left behind would be lost.
            while (i < mid)
                buffer[k++] = std::move(items[i++]);
            while (j < hi)
                buffer[k++] = std::move(items[j++]);
        }
        items.swap(buffer);
    }
}

} // namespace

// ---------------------------------------------------------------------------------
// The model over the list's rows: the kept items, or for Cached lists the row cache.

class TDBListViewModel : public QAbstractTableModel
{
public:
    TDBListViewModel(TDBListViewPreload::Private &d, QObject *parent)
        : QAbstractTableModel(parent), d(d)
    {}

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    // The protected notifications, for the list.
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }
    void BeginInsertRows(int first, int last) { beginInsertRows(QModelIndex(), first, last); }
    void EndInsertRows() { endInsertRows(); }
    void BeginRemoveRows(int first, int last) { beginRemoveRows(QModelIndex(), first, last); }
    void EndRemoveRows() { endRemoveRows(); }
    void BeginInsertColumns(int first, int last) { beginInsertColumns(QModelIndex(), first, last); }
    void EndInsertColumns() { endInsertColumns(); }
    void BeginRemoveColumns(int first, int last) { beginRemoveColumns(QModelIndex(), first, last); }
    void EndRemoveColumns() { endRemoveColumns(); }
    // Rows change places (a sort); columns stay.
    void BeginLayout() { Q_EMIT layoutAboutToBeChanged({}, VerticalSortHint); }
    void EndLayout() { Q_EMIT layoutChanged({}, VerticalSortHint); }
    QModelIndexList Persistent() const { return persistentIndexList(); }
    void ChangePersistent(const QModelIndexList &from, const QModelIndexList &to)
    {
        changePersistentIndexList(from, to);
    }
    // An empty range is allowed: an empty list calls this with 0 and -1. Without columns there is
    // no valid index to name, so nothing is sent either.
    void RowsChanged(int first, int last)
    {
        if (first <= last && columnCount() > 0)
            Q_EMIT dataChanged(index(first, 0), index(last, columnCount() - 1));
    }
    void HeaderChanged(int first, int last)
    {
        if (first <= last)
            Q_EMIT headerDataChanged(Qt::Horizontal, first, last);
    }

private:
    TDBListViewPreload::Private &d;
};

// ---------------------------------------------------------------------------------
// Private state

struct TDBListViewPreload::Private
{
    explicit Private(TDBListViewPreload *q) : q(q)
    {
        translated.fill(kNotTranslated);
        columnType.fill(sctDetect);
    }

    TDBListViewPreload *q;
    TDBListViewModel *model = nullptr;

    // Rows of a list that keeps them; `announced` of them are known to the view, the
    // rest were added during an update.
    std::vector<std::unique_ptr<TListItem>> items;
    // Never more than items.size(). The model reports this number as its row count for kept rows,
    // so items from this position on may be changed without telling the view.
    int announced = 0;
    int updateDepth = 0;
    // Cached lists: rows shown, and the one item through which a row is fetched.
    int ownerCount = 0;
    // Refilled for each row asked for. A pointer or reference to it shows another row as soon as
    // that row is fetched, so nobody may hold on to it across calls.
    TListItem fetchItem;
    int fetchRow = -1;
    bool inFetchHandler = false;

    std::vector<std::unique_ptr<TListColumn>> columns;
    // A counter and not a flag, so that one sizing step inside another does not end the outer
    // one's protection. While it is above zero, header signals are not taken for the user's doing.
    int settingWidths = 0; // > 0 while the list itself sizes or moves header sections

    // The cache is shared with a running load, which keeps it alive until it returns.
    std::shared_ptr<TDataSetCache> cache;

    // properties
    bool cached = false;
    bool ownerData = false;
    TDataSet *preloadQuery = nullptr;
    bool preloadAuto = false;
    int uniqueIDCol = -1;
    int imageIndexCol = -1;
    int stateIndexCol = -1;
    int overlayIndexCol = -1;
    bool useColumnTags = false;
    int sortColumn = 0;
    TSortOrder sortOrder = soAscending;
    TSortColType sortColType = sctDetect;
    bool zeroSuppress = false;
    TDBListViewPickLists pickLists;
    QPointer<THeaderControl> linkedHeader;
    int colWidthMinimum = 0;
    int columnsLocked = 0;
    bool headerDragDrop = false;
    bool toolTips = true;
    bool hintPermanent = false;
    bool useCtrlCVX = true;
    QString watermark;
    int dataType = 0;
    bool multiSelect = false;
    bool gridLines = false;
    bool columnClick = true;
    bool readOnly = true;
    QPointer<QMenu> popupMenu;    // the menu shown: the private one or the host's
    QPointer<QMenu> hostMenu;     // the host's menu, kept while the private one is shown
    QMenu *privateMenu = nullptr; // the list's own menu (a child of the list)
    bool popupDefault = false;
    TListPrinter *printJob = nullptr; // the print running, if any
    QString lastSavedFile;            // the last ".dat" file written through the dialog
    bool wysiwyg = true;
    TPrinterOrientation printerOrientation = poPortrait;
    double printerLineheight = 1.0;
    bool printSelected = false;
    bool printGrouped = false;
    int footerLines = 0;
    int topCounter = 0;

    // state
    bool preloadAbort = false;
    bool preloadAborted = false;
    bool preloadTerminated = false;
    bool isPreloading = false;
    bool isPrinting = false;
    bool isSorted = false;
    bool modified = false;
    bool headerModified = false;
    std::array<quint8, 255> translated;
    std::array<TSortColType, 255> columnType;
    // The first value is the Data of the focused row, the others are the Data of the selected
    // rows. An empty vector means that nothing was remembered.
    std::vector<qintptr> pushedSelection;

    // A Preload that arrived while one ran: done once the running one has ended.
    struct LoadArgs
    {
        bool buildColumns = false;
        bool mouse = false;
        bool refreshOnly = false;
    };
    bool reloadPending = false;
    LoadArgs reloadArgs;
    QElapsedTimer sinceEvents;

    // Rows that the list does not keep: Cached (from the cache) or owner data.
    bool virtualRows() const { return cached || ownerData; }
    // Owner data without a cache: every row comes from the host (OnData).
    bool hostRows() const { return ownerData && !cached; }
    // What the view knows, which during an update can be less than rowCount(). Anything that makes
    // a model index must stay below this one; code that reads the items may go up to rowCount().
    int shownRows() const { return virtualRows() ? ownerCount : announced; }
    int rowCount() const { return virtualRows() ? ownerCount : int(items.size()); }
    bool validRow(int row) const { return row >= 0 && row < rowCount(); }
    // The real field count is not at hand here, so 9999 is passed: a tag below that is used as it
    // stands instead of falling back to field 0.
    int fieldOf(int col) const { return useColumnTags ? q->TranslateCol(col, 9999) : col; }
    void forgetFetch() { fetchRow = -1; }
    // Makes the rows added during an update known to the view.
    void announce();
    TListItem &fetch(int row);
    void renumber(std::size_t from);
    qintptr rowData(int row);
    int rowImage(int row);
    int cacheInteger(int row, int field) const;

    // Lets the event loop run when the last time is long enough ago; false when the
    // list was destroyed meanwhile.
    bool processEvents();
    bool eventsDue() const;
    void runPreload(bool buildColumns, bool mouse, bool refreshOnly);
    bool loadCached(TDataSet &query, bool build, bool refreshOnly, bool mouse);
    bool loadItems(TDataSet &query, bool build, bool mouse);
    void finishLoad();
    void loadFailed(TDataSet &query, const std::exception &error);
    void buildColumns(TDataSet &query, bool force);
    // How the cells are written, and the reader of a dataset's rows into list rows.
    TListCellFormat cellFormat() const;
    TListRowReader rowReader(TDataSet &query) const;
    void sortRows();
    void sortItems();
    // Cached lists: the row count and the rows' contents changed (keeps the selected
    // rows and the current row by position, as a list in owner-data mode does).
    void resetOwnerRows(int count);
    QItemSelection rowsSelection(const std::vector<int> &rows) const;
};

int TDBListViewModel::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children; a valid parent must get 0, or the view would take each
    // cell for a branch.
    return parent.isValid() ? 0 : d.shownRows();
}

int TDBListViewModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(d.columns.size());
}

QVariant TDBListViewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= d.shownRows() || index.column() >= columnCount())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (d.virtualRows())
            return d.fetch(index.row()).Text(index.column());
        return d.items[std::size_t(index.row())]->Text(index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(
            qtAlignment(d.columns[std::size_t(index.column())]->Alignment()));
    case Qt::DecorationRole: {
        const TImageList *images = d.q->in->smallImages;
        if (index.column() != 0 || !images)
            return QVariant();
        // The picture number comes from rowImage, which for a cached list reads the one cache
        // field and does not build the whole row.
        const QPixmap image = images->Image(d.rowImage(index.row()));
        return image.isNull() ? QVariant() : QVariant(image);
    }
    case Qt::CheckStateRole:
        if (index.column() != 0 || !d.q->in->checkboxes || d.cached)
            return QVariant();
        return d.items[std::size_t(index.row())]->Checked() ? Qt::Checked : Qt::Unchecked;
    default:
        return QVariant();
    }
}

bool TDBListViewModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != 0 || d.cached ||
        !d.q->in->checkboxes || index.row() >= d.shownRows())
        return false;
    d.items[std::size_t(index.row())]->SetChecked(value.toInt() == Qt::Checked);
    return true;
}

QVariant TDBListViewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        if (role == Qt::DisplayRole && section >= 0 && section < d.shownRows())
            return section + 1;
        return QVariant();
    }
    if (section < 0 || section >= columnCount())
        return QVariant();
    const TListColumn &c = *d.columns[std::size_t(section)];
    switch (role) {
    case Qt::DisplayRole:
        return c.Caption();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(qtAlignment(c.Alignment()));
    default:
        return QVariant();
    }
}

Qt::ItemFlags TDBListViewModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == 0 && d.q->in->checkboxes && !d.cached)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

// ---------------------------------------------------------------------------------
// TListItem, TListColumn, pick lists, header control

void TListItem::changed()
{
    // Only a row that the view already knows is reported. Items still outside a list, the shared
    // fetch item and rows added during an update pass silently; the last are shown when they are
    // announced.
    if (m_kept && m_owner && m_index >= 0 && m_index < m_owner->d->announced)
        m_owner->d->model->RowsChanged(m_index, m_index);
}

void TListItem::SetCaption(const QString &caption)
{
    m_caption = caption;
    changed();
}

void TListItem::SetSubItems(const QStringList &subItems)
{
    m_subItems = subItems;
    changed();
}

void TListItem::SetSubItem(int i, const QString &text)
{
    if (i < 0)
        return;
    // Fills the gap with empty texts first. Setting sub-item 3 of an item that has one sub-item
    // appends three, giving four, and only then is position 3 valid.
    while (m_subItems.size() <= i)
        m_subItems.append(QString());
    m_subItems[i] = text;
    changed();
}

void TListItem::AddSubItem(const QString &text)
{
    m_subItems.append(text);
    changed();
}

QString TListItem::Text(int col) const
{
    if (col == 0)
        return m_caption;
    // Column 0 is the caption, so column n is sub-item n - 1. A column beyond the stored texts
    // reads as empty, because a row may hold fewer texts than the list has columns.
    return col > 0 && col <= m_subItems.size() ? m_subItems[col - 1] : QString();
}

void TListItem::SetImageIndex(int index)
{
    m_imageIndex = index;
    changed();
}

void TListItem::SetChecked(bool checked)
{
    m_checked = checked;
    changed();
}

bool TListItem::Selected() const
{
    return m_owner && m_owner->RowSelected(m_index);
}

void TListItem::SetSelected(bool selected)
{
    if (m_owner)
        m_owner->SetRowSelected(m_index, selected);
}

bool TListItem::Focused() const
{
    return m_owner && m_index >= 0 && m_owner->FocusedRow() == m_index;
}

void TListItem::SetFocused(bool focused)
{
    if (!m_owner)
        return;
    // Taking the focus away does something only when this very row has it; otherwise the focus of
    // another row would be lost.
    if (focused)
        m_owner->SetFocusedRow(m_index);
    else if (Focused())
        m_owner->SetFocusedRow(-1);
}

// Copies the content but not the identity: owner, index and the kept mark stay those of the
// target, so a row can take over the content of an item from elsewhere without leaving its place.
void TListItem::Assign(const TListItem &source)
{
    m_caption = source.m_caption;
    m_subItems = source.m_subItems;
    m_data = source.m_data;
    m_imageIndex = source.m_imageIndex;
    m_stateIndex = source.m_stateIndex;
    m_overlayIndex = source.m_overlayIndex;
    m_checked = source.m_checked;
    changed();
}

void TListColumn::SetCaption(const QString &caption)
{
    m_caption = caption;
    if (m_owner)
        m_owner->d->model->HeaderChanged(m_index, m_index);
}

int TListColumn::Width() const
{
    // Once the column belongs to a list, the header's section size is the valid width; m_width
    // alone counts only before that.
    return m_owner ? m_owner->GetColumnWidth(m_index) : m_width;
}

void TListColumn::SetWidth(int width)
{
    if (m_owner)
        m_owner->SetColumnWidth(m_index, width);
    else
        m_width = width;
}

void TListColumn::SetAlignment(TAlignment alignment)
{
    m_alignment = alignment;
    if (m_owner) {
        m_owner->d->model->HeaderChanged(m_index, m_index);
        // The header notification does not cover the cells, which read the alignment from the
        // column when they are painted, so they are repainted here.
        m_owner->viewport()->update();
    }
}

void TDBListViewPickList::Assign(const TDBListViewPickList &source)
{
    Column = source.Column;
    PickList = source.PickList;
    Codes = source.Codes;
}

int TDBListViewPickList::IndexOf(const QString &value) const
{
    for (int i = 0; i < PickList.size(); ++i)
        if (BlankIfEmpty(PickList[i]) == value)
            return i;
    return -1;
}

TDBListViewPickList &TDBListViewPickLists::Add()
{
    m_items.push_back(std::make_unique<TDBListViewPickList>(Count()));
    return *m_items.back();
}

TDBListViewPickList &TDBListViewPickLists::PickListAt(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return *m_items[std::size_t(index)];
}

TDBListViewPickList *TDBListViewPickLists::FindByColumn(int column) const
{
    // Searched from the end: when several lists name the same column, the one added last is found.
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
        if ((*it)->Column == column)
            return it->get();
    return nullptr;
}

THeaderControl::THeaderControl(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent), m_sections(new QStandardItemModel(this))
{
    setModel(m_sections);
    setSectionResizeMode(QHeaderView::Interactive);
    setStretchLastSection(false);
}

THeaderControl::~THeaderControl() = default;

int THeaderControl::SectionCount() const
{
    return m_sections->columnCount();
}

void THeaderControl::ClearSections()
{
    m_sections->setColumnCount(0);
}

void THeaderControl::AddSection(int width, const QString &text, Qt::Alignment alignment)
{
    // The old count is the index of the new section. The column must exist before header data can
    // be stored for it and before the section can be resized.
    const int i = m_sections->columnCount();
    m_sections->setColumnCount(i + 1);
    m_sections->setHeaderData(i, Qt::Horizontal, text, Qt::DisplayRole);
    m_sections->setHeaderData(i, Qt::Horizontal, QVariant::fromValue(alignment),
                              Qt::TextAlignmentRole);
    resizeSection(i, width);
}

QString THeaderControl::SectionText(int i) const
{
    return m_sections->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
}

void THeaderControl::SetSectionText(int i, const QString &text)
{
    m_sections->setHeaderData(i, Qt::Horizontal, text, Qt::DisplayRole);
}

Qt::Alignment THeaderControl::SectionAlignment(int i) const
{
    return m_sections->headerData(i, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>();
}

// ---------------------------------------------------------------------------------
// Construction

TDBListViewPreload::TDBListViewPreload(QWidget *parent)
    : QTableView(parent), d(std::make_unique<Private>(this)), in(std::make_unique<Input>())
{
    // The model keeps a reference to the private state. For this reason the destructor takes the
    // model down itself, while that state still exists.
    d->model = new TDBListViewModel(*d, this);
    setModel(d->model);
    // A report list: whole rows, one line each, no grid and no row numbers. Rows have
    // one height, so nothing is measured per row.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    QHeaderView *rows = verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(fontMetrics().height() + 4);
    rows->setMinimumSectionSize(1);
    QHeaderView *header = horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    header->setHighlightSections(false);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setMinimumSectionSize(0);
    // Gives the shared item its list, so that Selected() and Focused() also work on a row of a
    // cached or owner-data list.
    d->fetchItem.m_owner = this;
    createPrivateMenu();

    connect(header, &QHeaderView::sectionClicked, this, [this](int col) {
        RunGuarded(this, u"Sortieren"_s, [&] {
            if (!d->columnClick)
                return;
            // A handler of the host replaces the built-in sorting completely, including the
            // scrolling at the end.
            if (OnColumnClick) {
                OnColumnClick(*this, col);
                return;
            }
            // A click on the current sort column turns the order round and sorts here;
            // SetSortColumn cannot do it, as it ignores a column that is already the sort column.
            // Another column starts ascending there.
            if (col == d->sortColumn) {
                d->sortOrder = d->sortOrder == soAscending ? soDescending : soAscending;
                if (d->sortColumn >= 0) {
                    if (d->sortColType == sctDetect)
                        d->sortColType = DetectColumnType(d->sortColumn);
                    if (OnBeforeSort)
                        OnBeforeSort(*this, d->sortColumn, d->sortOrder, d->sortColType);
                    d->sortRows();
                    d->isSorted = true;
                    UpdateHeaderSortImage(d->sortColumn);
                    if (OnAfterSort)
                        OnAfterSort(*this, d->sortColumn, d->sortOrder, d->sortColType);
                    RefreshDisplay();
                }
            } else {
                SetSortColumn(col);
            }
            // Sorting may have moved the row the user was on out of sight: the focused row is
            // scrolled back into view, or the topmost selected one when none has the focus.
            const int row = FocusedRow() >= 0 ? FocusedRow() : SelectedRow();
            if (row >= 0)
                scrollTo(d->model->index(row, 0));
        });
    });
    // The column's own width follows each resize, but only one that the list did not start itself
    // is passed on as a change made by the user.
    connect(header, &QHeaderView::sectionResized, this, [this](int col, int, int size) {
        if (col >= 0 && col < ColumnCount())
            d->columns[std::size_t(col)]->m_width = size;
        if (d->settingWidths == 0)
            headerSectionResized(col, size);
    });
    connect(header, &QHeaderView::sectionMoved, this, [this](int col, int from, int to) {
        if (d->settingWidths == 0)
            headerSectionMoved(col, from, to);
    });
    setupInput();
}

TDBListViewPreload::~TDBListViewPreload()
{
    // A load that runs below us sees the list gone and stops.
    d->preloadAbort = true;
    // Hosts hear nothing of the list's own taking apart (the scroll bars move when the
    // model goes).
    horizontalScrollBar()->disconnect(this);
    verticalScrollBar()->disconnect(this);
    model()->disconnect(this);
    // The model goes before the view's own parts, which only hold it, not its rows.
    QItemSelectionModel *selection = selectionModel();
    // setModel does not delete the former selection model. It refers to the rows' model, so it is
    // fetched beforehand and deleted before that model goes.
    setModel(nullptr);
    delete selection;
    delete d->model;
    d->model = nullptr;
}

// ---------------------------------------------------------------------------------
// Rows and columns

int TDBListViewPreload::ItemsCount() const
{
    return d->rowCount();
}

// Fills the shared item with one row. Asking again for the same row costs nothing, which matters
// because the view asks cell by cell. Whatever changes rows, columns or field settings has to call
// forgetFetch(), or the old content keeps coming back.
TListItem &TDBListViewPreload::Private::fetch(int row)
{
    if (fetchRow == row)
        return fetchItem;
    TListItem &item = fetchItem;
    item.m_index = row;
    item.m_caption.clear();
    item.m_subItems.clear();
    item.m_imageIndex = -1;
    item.m_stateIndex = -1;
    item.m_overlayIndex = -1;
    if (cache && row >= 0 && row < cache->Count()) {
        const int n = int(columns.size());
        for (int c = 0; c < n; ++c) {
            const QString text = cache->GetAsString(row, fieldOf(c));
            if (c == 0)
                item.m_caption = text;
            else
                item.m_subItems.append(text);
        }
        // Data and the picture numbers are read straight from their fields, so they need no
        // visible column. A setting below 0 means there is no such field and leaves the reset
        // value for the pictures.
        if (uniqueIDCol >= 0)
            item.m_data = cacheInteger(row, uniqueIDCol);
        if (imageIndexCol >= 0)
            item.m_imageIndex = cacheInteger(row, imageIndexCol);
        if (stateIndexCol >= 0)
            item.m_stateIndex = cacheInteger(row, stateIndexCol);
        if (overlayIndexCol >= 0)
            item.m_overlayIndex = cacheInteger(row, overlayIndexCol);
    }
    if (hostRows())
        item.m_data = 0;
    // Set before the handler runs: if the handler asks for this same row, it gets the item as
    // filled so far instead of having it emptied and read again.
    fetchRow = row;
    // A cached list offers the row to AfterPreloadRec each time it is fetched, not once at
    // loading. What the handler writes therefore lives in the shared item only and never reaches
    // the cache.
    const TAfterPreloadRec &handler = hostRows() ? q->OnData : q->AfterPreloadRec;
    // A handler that asks for other rows gets them without being called again.
    if (handler && !inFetchHandler) {
        inFetchHandler = true;
        // Fetching happens inside the view's painting, through the model. An exception of the
        // host's handler is traced and goes no further, so the row is shown with what it has.
        try {
            handler(*q, item);
        } catch (const std::exception &e) {
            TraceMsg(tkError, 0,
                     (hostRows() ? u"TDBListViewPreload.OnData: "_s
                                 : u"TDBListViewPreload.AfterPreloadRec: "_s) +
                         ExceptionText(e));
        }
        if (fetchRow != row) {
            // it did: this row's texts again, without another call
            fetch(row);
        }
        inFetchHandler = false;
    }
    return item;
}

// A value that the cache cannot give as a number counts as 0, so a bad cell does not stop a sort
// or a search through all rows.
int TDBListViewPreload::Private::cacheInteger(int row, int field) const
{
    try {
        return cache ? cache->GetAsInteger(row, field) : 0;
    } catch (const std::exception &) {
        return 0;
    }
}

// The key by which rows are found again after loading and sorting. A cached list reads the one
// field directly and leaves the shared item alone; without a UniqueID column its rows all give 0.
qintptr TDBListViewPreload::Private::rowData(int row)
{
    if (!validRow(row))
        return 0;
    if (cached)
        return uniqueIDCol >= 0 ? cacheInteger(row, uniqueIDCol) : 0;
    if (hostRows())
        return fetch(row).Data();
    return items[std::size_t(row)]->Data();
}

int TDBListViewPreload::Private::rowImage(int row)
{
    if (cached)
        return imageIndexCol >= 0 ? cacheInteger(row, imageIndexCol) : -1;
    if (hostRows())
        return validRow(row) ? fetch(row).ImageIndex() : -1;
    return items[std::size_t(row)]->ImageIndex();
}

// Each item stores its own position, and changed() and Selected() rely on it. After inserting,
// erasing or sorting, the items from the first one moved on must be numbered again.
void TDBListViewPreload::Private::renumber(std::size_t from)
{
    for (std::size_t i = from; i < items.size(); ++i)
        items[i]->m_index = int(i);
}

// Returns null for a row outside the list. For kept rows the pointer stays valid until the row is
// deleted; for cached and owner-data rows it is the shared item, valid until the next row is
// fetched.
TListItem *TDBListViewPreload::Item(int index)
{
    if (!d->validRow(index))
        return nullptr;
    if (d->virtualRows())
        return &d->fetch(index);
    return d->items[std::size_t(index)].get();
}

TListItem *TDBListViewPreload::AddNewItem()
{
    return InsertNewItem(int(d->items.size()));
}

// Only for lists that keep their rows. The position is clamped, so -5 inserts at the front and 99
// in a list of three appends. The returned pointer outlives later insertions, because the vector
// moves the owning pointers and not the items.
TListItem *TDBListViewPreload::InsertNewItem(int index)
{
    MORVEK_CHECK_RETURN(!d->virtualRows(), nullptr);
    index = std::clamp(index, 0, int(d->items.size()));
    auto item = std::make_unique<TListItem>();
    item->m_owner = this;
    item->m_kept = true;
    TListItem *raw = item.get();
    const bool atEnd = index == int(d->items.size());
    if (d->updateDepth > 0 && atEnd) {
        // shown with the others at the end of the update
        d->items.push_back(std::move(item));
        raw->m_index = index;
        return raw;
    }
    // An insertion elsewhere than at the end, or outside an update, is told to the view at once.
    // Rows still held back must be announced first, or the view would count the new position
    // against too short a list.
    d->announce();
    d->model->BeginInsertRows(index, index);
    d->items.insert(d->items.begin() + index, std::move(item));
    d->renumber(std::size_t(index));
    d->announced = int(d->items.size());
    d->model->EndInsertRows();
    return raw;
}

void TDBListViewPreload::ItemsBeginUpdate()
{
    ++d->updateDepth;
}

// Reports the whole stretch of held back rows with a single insertion. With 100 items of which 40
// are announced, the view is told of rows 40 to 99.
void TDBListViewPreload::Private::announce()
{
    const int n = int(items.size());
    if (announced < n) {
        model->BeginInsertRows(announced, n - 1);
        announced = n;
        model->EndInsertRows();
    }
}

// A call without a matching begin does not push the depth below zero. The rows added so far are
// shown at each end, also at that of an inner update.
void TDBListViewPreload::ItemsEndUpdate()
{
    if (d->updateDepth > 0)
        --d->updateDepth;
    d->announce();
}

void TDBListViewPreload::Private::resetOwnerRows(int count)
{
    forgetFetch();
    // With the same count only the contents are reported as changed. That is cheaper than a reset
    // and leaves selection, current row and scroll position untouched.
    if (count == ownerCount) {
        model->RowsChanged(0, ownerCount - 1);
        return;
    }
    // The selection and the current row stay by position.
    QItemSelectionModel *selection = q->selectionModel();
    const int current = q->FocusedRow();
    QList<QPair<int, int>> ranges;
    // Plain numbers are copied, as the reset below empties the selection and makes its indexes
    // invalid.
    for (const QItemSelectionRange &r : selection->selection())
        ranges.append({r.top(), r.bottom()});
    model->BeginReset();
    ownerCount = std::max(0, count);
    model->EndReset();
    QItemSelection keep;
    for (const auto &[top, bottom] : ranges) {
        // Cuts a range at the new end. With rows 3 to 9 selected and six rows left, rows 3 to 5
        // stay selected; a range that starts behind the end vanishes.
        const int last = std::min(bottom, ownerCount - 1);
        if (top <= last)
            keep.select(model->index(top, 0),
                        model->index(last, std::max(0, q->ColumnCount() - 1)));
    }
    if (!keep.isEmpty())
        selection->select(keep, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (current >= 0 && current < ownerCount)
        selection->setCurrentIndex(model->index(current, 0), QItemSelectionModel::NoUpdate);
}

void TDBListViewPreload::SetItemsCount(int count)
{
    MORVEK_CHECK(d->virtualRows());
    d->resetOwnerRows(count);
}

int TDBListViewPreload::ColumnCount() const
{
    return int(d->columns.size());
}

TListColumn *TDBListViewPreload::Column(int index) const
{
    return index >= 0 && index < ColumnCount() ? d->columns[std::size_t(index)].get() : nullptr;
}

// The shared item holds one text per column, so it is forgotten before the column count changes.
// The header takes over the column's width only after the insertion, when the section exists, and
// without counting it as the user's change.
TListColumn *TDBListViewPreload::AddColumn()
{
    const int i = ColumnCount();
    auto column = std::make_unique<TListColumn>();
    column->m_owner = this;
    column->m_index = i;
    TListColumn *raw = column.get();
    d->forgetFetch();
    d->model->BeginInsertColumns(i, i);
    d->columns.push_back(std::move(column));
    d->model->EndInsertColumns();
    ++d->settingWidths;
    horizontalHeader()->resizeSection(i, raw->m_width);
    --d->settingWidths;
    return raw;
}

// Columns are removed from the right only, so the indexes stored in the remaining ones stay
// correct without renumbering.
void TDBListViewPreload::DeleteLastColumn()
{
    const int i = ColumnCount() - 1;
    if (i < 0)
        return;
    d->forgetFetch();
    d->model->BeginRemoveColumns(i, i);
    d->columns.pop_back();
    d->model->EndRemoveColumns();
}

// ---------------------------------------------------------------------------------
// Properties

bool TDBListViewPreload::Cached() const
{
    return d->cached;
}

// Changes where the rows live, inside one model reset. Switching on drops the kept items and shows
// what the cache holds; it also creates the cache, on which later code for cached lists relies.
// Switching off empties the cache and leaves the list without rows.
void TDBListViewPreload::SetCached(bool on)
{
    if (on == d->cached)
        return;
    d->forgetFetch();
    d->model->BeginReset();
    if (on) {
        if (!d->cache)
            d->cache = std::make_shared<TDataSetCache>(d->preloadQuery);
        d->items.clear();
        d->announced = 0;
        d->ownerCount = d->cache->Count();
    } else {
        d->cache->Clear();
        d->ownerCount = 0;
    }
    d->cached = on;
    d->model->EndReset();
}

bool TDBListViewPreload::OwnerData() const
{
    return d->virtualRows();
}

void TDBListViewPreload::SetOwnerData(bool on)
{
    if (on == d->ownerData)
        return;
    d->forgetFetch();
    d->model->BeginReset();
    d->items.clear();
    d->announced = 0;
    // With a cache the row count belongs to the cache and must survive; only for rows of the host
    // does the count start again at 0.
    if (!d->cached)
        d->ownerCount = 0;
    d->ownerData = on;
    d->model->EndReset();
}

TDataSet *TDBListViewPreload::PreloadQuery() const
{
    return d->preloadQuery;
}

void TDBListViewPreload::SetPreloadQuery(TDataSet *query)
{
    d->preloadQuery = query;
    // The second argument says that the call comes from a mouse handler. The load then does not
    // run the event loop, so the setter returns without other events having been handled in
    // between.
    if (d->preloadAuto)
        Preload(false, true, false);
}

bool TDBListViewPreload::PreloadAuto() const
{
    return d->preloadAuto;
}

void TDBListViewPreload::SetPreloadAuto(bool on)
{
    const bool was = d->preloadAuto;
    d->preloadAuto = on;
    // Loads only at the change from off to on; setting the property to true again does not read
    // the data a second time.
    if (on && !was)
        Preload(false, true, false);
}

int TDBListViewPreload::UniqueIDCol() const
{
    return d->uniqueIDCol;
}
void TDBListViewPreload::SetUniqueIDCol(int col)
{
    d->uniqueIDCol = col;
    d->forgetFetch();
}
int TDBListViewPreload::ImageIndexCol() const
{
    return d->imageIndexCol;
}
void TDBListViewPreload::SetImageIndexCol(int col)
{
    d->imageIndexCol = col;
    d->forgetFetch();
}
int TDBListViewPreload::StateIndexCol() const
{
    return d->stateIndexCol;
}
void TDBListViewPreload::SetStateIndexCol(int col)
{
    d->stateIndexCol = col;
    d->forgetFetch();
}
int TDBListViewPreload::OverlayIndexCol() const
{
    return d->overlayIndexCol;
}
void TDBListViewPreload::SetOverlayIndexCol(int col)
{
    d->overlayIndexCol = col;
    d->forgetFetch();
}

bool TDBListViewPreload::UseColumnTags() const
{
    return d->useColumnTags;
}

void TDBListViewPreload::SetUseColumnTags(bool on)
{
    if (on && !d->useColumnTags) {
        // When no column has a tag yet, each gets its own index, so that switching tags on leaves
        // the columns on the same fields. A single tag other than 0 counts as the host's own
        // assignment, and then nothing is overwritten.
        const bool anyTag = std::any_of(d->columns.begin(), d->columns.end(),
                                        [](const auto &c) { return c->Tag() != 0; });
        if (!anyTag)
            for (const auto &c : d->columns)
                c->SetTag(c->Index());
    }
    d->useColumnTags = on;
    d->forgetFetch();
}

int TDBListViewPreload::SortColumn() const
{
    return d->sortColumn;
}

TSortOrder TDBListViewPreload::SortOrder() const
{
    return d->sortOrder;
}

TSortColType TDBListViewPreload::SortColType() const
{
    return d->sortColType;
}

void TDBListViewPreload::SetSortColType(TSortColType type)
{
    d->sortColType = type;
}

bool TDBListViewPreload::ZeroSuppress() const
{
    return d->zeroSuppress;
}
void TDBListViewPreload::SetZeroSuppress(bool on)
{
    d->zeroSuppress = on;
}
TDBListViewPickLists &TDBListViewPreload::PickLists()
{
    return d->pickLists;
}
const TDBListViewPickLists &TDBListViewPreload::PickLists() const
{
    return d->pickLists;
}
THeaderControl *TDBListViewPreload::LinkedHeaderControl() const
{
    return d->linkedHeader.data();
}
void TDBListViewPreload::SetLinkedHeaderControl(THeaderControl *header)
{
    d->linkedHeader = header;
}
int TDBListViewPreload::ColWidthMinimum() const
{
    return d->colWidthMinimum;
}
void TDBListViewPreload::SetColWidthMinimum(int width)
{
    d->colWidthMinimum = width;
}
int TDBListViewPreload::ColumnsLocked() const
{
    return d->columnsLocked;
}
void TDBListViewPreload::SetColumnsLocked(int count)
{
    d->columnsLocked = count;
}
bool TDBListViewPreload::HeaderDragDrop() const
{
    return d->headerDragDrop;
}
void TDBListViewPreload::SetHeaderDragDrop(bool on)
{
    d->headerDragDrop = on;
    if (on)
        horizontalHeader()->setSectionsMovable(true);
}
bool TDBListViewPreload::ToolTips() const
{
    return d->toolTips;
}
void TDBListViewPreload::SetToolTips(bool on)
{
    d->toolTips = on;
}
bool TDBListViewPreload::HintPermanent() const
{
    return d->hintPermanent;
}
void TDBListViewPreload::SetHintPermanent(bool on)
{
    d->hintPermanent = on;
}
bool TDBListViewPreload::UseCtrl_CVX() const
{
    return d->useCtrlCVX;
}
void TDBListViewPreload::SetUseCtrl_CVX(bool on)
{
    d->useCtrlCVX = on;
}
QString TDBListViewPreload::Watermark() const
{
    return d->watermark;
}
void TDBListViewPreload::SetWatermark(const QString &text)
{
    d->watermark = text;
    viewport()->update();
}
int TDBListViewPreload::DataType() const
{
    return d->dataType;
}
void TDBListViewPreload::SetDataType(int value)
{
    d->dataType = value;
}
bool TDBListViewPreload::MultiSelect() const
{
    return d->multiSelect;
}
void TDBListViewPreload::SetMultiSelect(bool on)
{
    d->multiSelect = on;
    setSelectionMode(on ? QAbstractItemView::ExtendedSelection
                        : QAbstractItemView::SingleSelection);
}
bool TDBListViewPreload::GridLines() const
{
    return d->gridLines;
}
void TDBListViewPreload::SetGridLines(bool on)
{
    d->gridLines = on;
    setShowGrid(on);
}
bool TDBListViewPreload::ColumnClick() const
{
    return d->columnClick;
}
void TDBListViewPreload::SetColumnClick(bool on)
{
    d->columnClick = on;
    horizontalHeader()->setSectionsClickable(on);
}
bool TDBListViewPreload::ReadOnly() const
{
    return d->readOnly;
}
void TDBListViewPreload::SetReadOnly(bool on)
{
    d->readOnly = on;
}
QMenu *TDBListViewPreload::PopupMenu() const
{
    return d->popupMenu.data();
}
void TDBListViewPreload::SetPopupMenu(QMenu *menu)
{
    // While the list's own menu is in use, the host's is not even remembered.
    if (d->popupDefault)
        return;
    d->popupMenu = menu;
    d->hostMenu = menu;
}
bool TDBListViewPreload::WYSIWYG() const
{
    return d->wysiwyg;
}
void TDBListViewPreload::SetWYSIWYG(bool on)
{
    d->wysiwyg = on;
}
TPrinterOrientation TDBListViewPreload::PrinterOrientation() const
{
    return d->printerOrientation;
}
void TDBListViewPreload::SetPrinterOrientation(TPrinterOrientation orientation)
{
    d->printerOrientation = orientation;
}
double TDBListViewPreload::PrinterLineheight() const
{
    return d->printerLineheight;
}
void TDBListViewPreload::SetPrinterLineheight(double height)
{
    // Values below one line are raised to 1.0, so 0.5 is stored as 1.0.
    d->printerLineheight = height < 1.0 ? 1.0 : height;
}
bool TDBListViewPreload::PrintSelected() const
{
    return d->printSelected;
}
void TDBListViewPreload::SetPrintSelected(bool on)
{
    d->printSelected = on;
}
bool TDBListViewPreload::PrintGrouped() const
{
    return d->printGrouped;
}
void TDBListViewPreload::SetPrintGrouped(bool on)
{
    d->printGrouped = on;
}
int TDBListViewPreload::FooterLines() const
{
    return d->footerLines;
}
void TDBListViewPreload::SetFooterLines(int lines)
{
    d->footerLines = lines;
}
int TDBListViewPreload::TopCounter() const
{
    return d->topCounter;
}
void TDBListViewPreload::SetTopCounter(int value)
{
    d->topCounter = value;
}
bool TDBListViewPreload::PreloadAbort() const
{
    return d->preloadAbort;
}

void TDBListViewPreload::SetPreloadAbort(bool value)
{
    // A load below us on the stack cannot end while we wait for it: only ask it to stop.
    d->preloadAbort = false;
    d->preloadAborted = false;
    if (value && d->isPreloading)
        d->preloadAbort = true;
}

bool TDBListViewPreload::PreloadAborted() const
{
    return d->preloadAborted;
}
bool TDBListViewPreload::PreloadTerminated() const
{
    return d->preloadTerminated;
}
bool TDBListViewPreload::IsPreloading() const
{
    return d->isPreloading;
}
void TDBListViewPreload::SetIsPreloading(bool value)
{
    d->isPreloading = value;
}
bool TDBListViewPreload::IsPrinting() const
{
    return d->isPrinting;
}
void TDBListViewPreload::SetIsPrinting(bool value)
{
    d->isPrinting = value;
}
bool TDBListViewPreload::IsSorted() const
{
    return d->isSorted;
}
void TDBListViewPreload::SetIsSorted(bool value)
{
    d->isSorted = value;
    // Redraws the header without its arrow, since isSorted is already false at this point.
    if (!value)
        UpdateHeaderSortImage(-1);
}
TDataSetCache *TDBListViewPreload::Cache() const
{
    return d->cache.get();
}
bool TDBListViewPreload::Modified() const
{
    return d->modified;
}
void TDBListViewPreload::SetModified(bool value)
{
    d->modified = value;
}
bool TDBListViewPreload::HeaderModified() const
{
    return d->headerModified;
}
void TDBListViewPreload::SetHeaderModified(bool value)
{
    d->headerModified = value;
}

int TDBListViewPreload::MaxImageIndex() const
{
    const int n = ItemsCount();
    // An empty list gives 0 and not the start value of the search. Rows without a picture take
    // part with whatever rowImage reports for them.
    if (n == 0)
        return 0;
    int result = -999999999;
    for (int i = 0; i < n; ++i)
        result = std::max(result, d->rowImage(i));
    return result;
}

int TDBListViewPreload::MinImageIndex() const
{
    const int n = ItemsCount();
    if (n == 0)
        return 0;
    int result = 999999999;
    for (int i = 0; i < n; ++i)
        result = std::min(result, d->rowImage(i));
    return result;
}

// ---------------------------------------------------------------------------------
// Cells

int TDBListViewPreload::TranslateCol(int i, int FieldCount) const
{
    // Finds the field shown in a column; a column outside the field count gives 0. With tags in
    // use the tag is the field: with five fields, tag 3 gives 3, while tags 7 and -1 give 0.
    // Results are remembered per column until the memo is refilled, which a load does before it
    // reads.
    if (i < 0 || i >= FieldCount)
        return 0;
    if (i < 255 && d->translated[std::size_t(i)] != kNotTranslated)
        return d->translated[std::size_t(i)];
    int result = i;
    if (d->useColumnTags && i < ColumnCount()) {
        const int tag = d->columns[std::size_t(i)]->Tag();
        result = tag != -1 && tag < FieldCount ? tag : 0;
    }
    if (i < 255 && result >= 0 && result < 255)
        d->translated[std::size_t(i)] = quint8(result);
    return result;
}

void TDBListViewPreload::SetColumnType(int Index, TSortColType Value)
{
    TraceMsg(tkSettings, 3,
             Format(u"SetColumnType(): %s.Columns[%d]: ColumnTyp=%s"_s,
                    {objectName(), Index, SortColTypeName(Value)}));
    // Only the columns 0 to 253 are remembered here. The types of others are worked out afresh
    // each time DetectColumnType is asked.
    if (Index >= 0 && Index <= 253)
        d->columnType[std::size_t(Index)] = Value;
    // The cache sorts by itself and knows fields, not columns, so the column is translated before
    // the type is handed on.
    if (d->cached && d->cache && Index >= 0)
        d->cache->SetColumnType(d->useColumnTags ? TranslateCol(Index, 9999) : Index, Value);
}

void TDBListViewPreload::InvalidateColumnTypeCache()
{
    d->columnType.fill(sctDetect);
}

void TDBListViewPreload::DeleteItem(int index)
{
    if (!d->validRow(index))
        return;
    // The host is called while the row is still complete and in its place. For cached and
    // owner-data rows it gets the shared item, which is why the fetch is forgotten only
    // afterwards.
    if (BeforeDeleteItem)
        BeforeDeleteItem(*this, *Item(index));
    d->forgetFetch();
    if (d->hostRows()) {
        // the host's data stay; only the row goes
        d->model->BeginRemoveRows(index, index);
        --d->ownerCount;
        d->model->EndRemoveRows();
        return;
    }
    if (d->cached) {
        if (index >= d->ownerCount)
            return;
        d->model->BeginRemoveRows(index, index);
        if (index < d->cache->Count())
            d->cache->Delete(index);
        // The count is taken over from the cache instead of being lowered by one, so that list and
        // cache agree again whatever they held before.
        d->ownerCount = d->cache->Count();
        d->model->EndRemoveRows();
        return;
    }
    // The view has not been told of this row yet, so it must not be told of its removal either;
    // announced stays as it is because the row lies behind that limit.
    if (index >= d->announced) {
        d->items.erase(d->items.begin() + index);
        d->renumber(std::size_t(index));
        return;
    }
    d->model->BeginRemoveRows(index, index);
    d->items.erase(d->items.begin() + index);
    d->renumber(std::size_t(index));
    --d->announced;
    d->model->EndRemoveRows();
}

// Takes positions in any order, with duplicates and invalid ones. 7, 2, 3, 3 becomes 2, 3, 7 and
// then the stretches 2 to 3 and 7 to 7. These are removed from the back, so that the numbers of
// the stretches still to come stay right.
void TDBListViewPreload::removeRows(std::vector<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int r) { return !d->validRow(r); }),
               rows.end());
    if (rows.empty())
        return;
    // From here on each row is known to the view, so the remove notifications and the counting of
    // announced rows need no special case.
    d->announce();
    d->forgetFetch();
    // stretches of neighbouring rows, the last one first
    std::vector<std::pair<int, int>> ranges;
    for (const int r : rows) {
        if (!ranges.empty() && ranges.back().second == r - 1)
            ranges.back().second = r;
        else
            ranges.emplace_back(r, r);
    }
    auto eraseItems = [this](int first, int last) {
        d->items.erase(d->items.begin() + first, d->items.begin() + last + 1);
    };
    // The view is told of a few stretches one by one; of many at once, which keeps the
    // current row by position (the selected rows are gone).
    constexpr std::size_t kMaxTold = 16;
    if (ranges.size() <= kMaxTold) {
        for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
            d->model->BeginRemoveRows(it->first, it->second);
            if (d->cached) {
                std::vector<int> stretch;
                for (int r = it->first; r <= it->second; ++r)
                    stretch.push_back(r);
                // The cache is changed between the model's begin and end calls, like the items, so
                // the view never sees a row count that does not fit the notification.
                d->cache->DeleteRows(stretch);
                d->ownerCount = d->cache->Count();
            } else {
                eraseItems(it->first, it->second);
                d->announced = int(d->items.size());
            }
            d->model->EndRemoveRows();
        }
    } else {
        const int current = FocusedRow();
        // Counts the deleted rows in front of the current one. With current row 10 and rows 2, 3
        // and 10 deleted this is 2, so row 8 becomes current, which was row 11 before. At the end
        // of the list the last remaining row is taken.
        const int before = int(std::lower_bound(rows.begin(), rows.end(), current) - rows.begin());
        d->model->BeginReset();
        if (d->cached) {
            d->cache->DeleteRows(rows);
            d->ownerCount = d->cache->Count();
        } else {
            for (auto it = ranges.rbegin(); it != ranges.rend(); ++it)
                eraseItems(it->first, it->second);
            d->announced = int(d->items.size());
        }
        d->model->EndReset();
        if (current >= 0)
            SetFocusedRow(std::min(current - before, ItemsCount() - 1));
    }
    if (!d->cached)
        d->renumber(std::size_t(rows.front()));
}

// Inserts a copy behind the given row, or a blank row at the end when that row does not exist, and
// returns the position of the new one.
int TDBListViewPreload::insertRowCopy(int after)
{
    const bool copy = d->validRow(after);
    const int row = copy ? after + 1 : ItemsCount();
    if (!d->cached) {
        TListItem *item = InsertNewItem(row);
        if (copy) {
            item->Assign(*d->items[std::size_t(after)]);
        } else {
            // Gives the blank row an empty text for each column after the first, as many as a
            // loaded row would have.
            QStringList empty;
            for (int c = 1; c < ColumnCount(); ++c)
                empty.append(QString());
            item->SetSubItems(empty);
        }
        return item->Index();
    }
    if (!d->cache)
        d->cache = std::make_shared<TDataSetCache>(d->preloadQuery);
    auto values = std::make_unique<TDataSetCacheItem>();
    if (copy)
        values->Assign(*d->cache->GetItems(after));
    else
        values->CheckLength(
            std::max(ColumnCount(), d->preloadQuery ? d->preloadQuery->FieldCount() : 0));
    d->forgetFetch();
    d->model->BeginInsertRows(row, row);
    d->cache->Insert(row, std::move(values));
    d->ownerCount = d->cache->Count();
    d->model->EndInsertRows();
    return row;
}

void TDBListViewPreload::Clear()
{
    d->translated.fill(0);
    d->columnType.fill(sctDetect);
    d->forgetFetch();
    if (d->virtualRows()) {
        d->model->BeginReset();
        d->ownerCount = 0;
        if (d->cache)
            d->cache->Clear();
        d->model->EndReset();
        viewport()->update();
        return;
    }
    // Every row's BeforeDeleteItem, from the last to the first; then one reset.
    if (BeforeDeleteItem)
        for (int i = int(d->items.size()) - 1; i >= 0; --i)
            BeforeDeleteItem(*this, *d->items[std::size_t(i)]);
    d->model->BeginReset();
    d->items.clear();
    d->announced = 0;
    d->model->EndReset();
}

void TDBListViewPreload::AddItem(const TListItem &item)
{
    AddItemAt(item, int(d->items.size()));
}

void TDBListViewPreload::AddItemAt(const TListItem &item, int index)
{
    // Insertion gives no item when the list does not keep its rows; then there is nothing to fill.
    if (TListItem *added = InsertNewItem(index))
        added->Assign(item);
}

// Reads a cell from wherever its row lives; outside the list the text is empty. A cached list is
// read past the shared item, so changes that AfterPreloadRec makes for display are not in the
// result, and going through many rows calls no handler.
QString TDBListViewPreload::GetCellText(int Col, int Row) const
{
    if (!d->validRow(Row) || Col < 0)
        return QString();
    if (d->hostRows())
        return d->fetch(Row).Text(Col);
    if (d->cached)
        return d->cache ? d->cache->GetAsString(Row, d->fieldOf(Col)) : QString();
    return d->items[std::size_t(Row)]->Text(Col);
}

double TDBListViewPreload::GetCellFloat(int Col, int Row) const
{
    return ParseFloatOrZero(GetCellText(Col, Row));
}

QStringList TDBListViewPreload::GetTexts(int ARow) const
{
    QStringList texts;
    for (int c = 0; c < ColumnCount(); ++c)
        texts.append(GetCellText(c, ARow));
    return texts;
}

void TDBListViewPreload::SetCellText(int Col, int Row, const QString &Value)
{
    // owner data: the texts are the host's
    if (Col < 0 || Col >= ColumnCount() || !d->validRow(Row) || d->hostRows())
        return;
    if (d->cached) {
        // The setters of a kept item report the change themselves. The cache does not, so the
        // shared copy is dropped and the row reported here.
        d->cache->SetAsString(Row, d->fieldOf(Col), Value);
        d->forgetFetch();
        d->model->RowsChanged(Row, Row);
        cellTextChanged(Col, Row, Value);
        return;
    }
    TListItem &item = *d->items[std::size_t(Row)];
    if (Col == 0)
        item.SetCaption(Value);
    else
        item.SetSubItem(Col - 1, Value);
    cellTextChanged(Col, Row, Value);
}

QString TDBListViewPreload::GetCellTextAtPos(int Pos, int Row) const
{
    if (Pos < 0 || Pos >= ColumnCount())
        return QString();
    // A position is what the user sees from the left, a column is the fixed index in the list. The
    // two differ once header sections have been moved.
    return GetCellText(ColtoOA(Pos), Row);
}

void TDBListViewPreload::SetCellTextAtPos(int Pos, int Row, const QString &Value)
{
    if (Pos < 0 || Pos >= ColumnCount())
        return;
    SetCellText(ColtoOA(Pos), Row, Value);
}

void TDBListViewPreload::SetCellTextByCaption(const QString &Caption, int Row, const QString &Value)
{
    // Writes to each column with this caption, not just the first, and cellTextChanged follows for
    // each one.
    for (int c = 0; c < ColumnCount(); ++c)
        if (SameText(d->columns[std::size_t(c)]->Caption(), Caption))
            SetCellText(c, Row, Value);
}

int TDBListViewPreload::ColumnFromCaption(const QString &st) const
{
    for (int c = 0; c < ColumnCount(); ++c)
        if (SameText(d->columns[std::size_t(c)]->Caption(), st))
            return c;
    return -1;
}

double TDBListViewPreload::ColumnSum(int Col) const
{
    double sum = 0;
    const int n = ItemsCount();
    if (d->cached) {
        // The field is translated once for all rows, and the cache gives the numbers directly,
        // without the way through formatted text that the other lists take.
        const int field = d->fieldOf(Col);
        for (int r = 0; r < n; ++r)
            sum += d->cache->GetAsFloat(r, field);
        return sum;
    }
    for (int r = 0; r < n; ++r)
        sum += GetCellFloat(Col, r);
    return sum;
}

std::optional<TDBListViewPreload::TCurrencySum>
TDBListViewPreload::ColumnSumInOneCurrency(int Col,
                                           const std::function<QString(int Row)> &RowCurrency) const
{
    // The first row sets the currency, and the first row with another one ends the sum without a
    // result. Blanks and case do not count: " eur" and "EUR" are the same. An empty list gives the
    // default sum and no currency.
    TCurrencySum result;
    const int n = ItemsCount();
    const int field = d->cached ? d->fieldOf(Col) : -1;
    for (int r = 0; r < n; ++r) {
        const QString currency = RowCurrency(r).trimmed().toUpper();
        if (r == 0)
            result.Currency = currency;
        else if (currency != result.Currency)
            return std::nullopt;
        result.Sum += d->cached ? d->cache->GetAsFloat(r, field) : GetCellFloat(Col, r);
    }
    return result;
}

double TDBListViewPreload::ColumnMax(int Col) const
{
    // The start value doubles as the mark for "no row seen", which is reported as 0. Column -2
    // stands for the rows' Data instead of a cell text.
    constexpr double start = -999999999;
    double result = start;
    for (int r = 0; r < ItemsCount(); ++r)
        result = std::max(result, Col == -2 ? double(d->rowData(r)) : GetCellFloat(Col, r));
    return result == start ? 0 : result;
}

// Compares the cells of a column with the first row whose Data is not Marker and skips marked rows
// after it. With no row to compare with, the column counts as uniform.
bool TDBListViewPreload::ColumnIsUniform(int Col, qintptr Marker) const
{
    const int n = ItemsCount();
    int reference = -1;
    for (int r = 0; r < n && reference < 0; ++r)
        if (Marker == -1 || d->rowData(r) != Marker)
            reference = r;
    if (reference < 0)
        return true;
    const QString text = GetCellText(Col, reference);
    for (int r = reference + 1; r < n; ++r) {
        if (d->rowData(r) == Marker)
            continue;
        if (GetCellText(Col, r) != text)
            return false;
    }
    return true;
}

QString TDBListViewPreload::GetHeaderCaption(int Col) const
{
    const TListColumn *c = Column(Col);
    return c ? c->Caption().left(254) : QString();
}

int TDBListViewPreload::GetColumnWidth(int Col) const
{
    if (Col < 0 || Col >= ColumnCount())
        return 0;
    return horizontalHeader()->sectionSize(Col);
}

void TDBListViewPreload::SetColumnWidth(int Col, int Width)
{
    if (Col < 0 || Col >= ColumnCount())
        return;
    // Stored before the header is resized, while the counter keeps the resize from being reported
    // as the user's own change.
    d->columns[std::size_t(Col)]->m_width = Width;
    ++d->settingWidths;
    horizontalHeader()->resizeSection(Col, Width);
    --d->settingWidths;
}

int TDBListViewPreload::GetColumnWidthAtPos(int Pos) const
{
    return GetColumnWidth(ColtoOA(Pos));
}

TAlignment TDBListViewPreload::GetHeaderAlignment(int Col) const
{
    const TListColumn *c = Column(Col);
    return c ? c->Alignment() : taLeftJustify;
}

int TDBListViewPreload::ColumnsWidth(int N) const
{
    // Sums the first N columns by index, not by position on the screen; an N above the column
    // count is cut.
    int sum = 0;
    for (int c = 0; c < N && c < ColumnCount(); ++c)
        sum += GetColumnWidth(c);
    return sum;
}

qintptr TDBListViewPreload::RowData(int row) const
{
    return d->rowData(row);
}

// ---------------------------------------------------------------------------------
// Loading

bool TDBListViewPreload::Private::eventsDue() const
{
    // The timer is invalid at the start of a load, so the first check is due at once; after that
    // at least 50 ms have to pass between two runs of the event loop.
    return !sinceEvents.isValid() || sinceEvents.elapsed() >= kEventIntervalMs;
}

bool TDBListViewPreload::Private::processEvents()
{
    if (!eventsDue())
        return true;
    // An event may close the window and destroy the list, and with it this object. Only the local
    // guard is asked afterwards; on false the caller must return without touching any member.
    QPointer<TDBListViewPreload> alive(q);
    QCoreApplication::processEvents();
    if (!alive)
        return false;
    // Started after the events have run, so slow events do not eat up the time meant for loading.
    sinceEvents.start();
    return true;
}

bool TDBListViewPreload::AskAbortPreload()
{
    // The question comes only while both shift keys are held, and the keys are tested first, so
    // the usual call costs next to nothing for each record.
    return IsSideKeyDown(vkLShift) && IsSideKeyDown(vkRShift) &&
           MessageDlg(kAbortQuestion, mtConfirmation, mbYesNo) == mrYes;
}

void TDBListViewPreload::PreloadTerminate()
{
    // Unlike a plain abort, this also keeps runPreload from the finishing steps: no sorting, no
    // OnAfterPreload and no restored selection.
    d->preloadTerminated = true;
    SetPreloadAbort(true);
}

void TDBListViewPreload::Preload(bool BuildColumns, bool CalledInMouseMessagehandler,
                                 bool RefreshOnly)
{
    if (d->isPreloading) {
        // We came through the event loop of a running load: that load stops at its next
        // record, and this one runs as soon as it has returned.
        const bool build = BuildColumns || (d->reloadPending && d->reloadArgs.buildColumns);
        d->reloadArgs = {build, CalledInMouseMessagehandler, RefreshOnly};
        d->reloadPending = true;
        d->preloadAbort = true;
        return;
    }
    QPointer<TDBListViewPreload> alive(this);
    Private::LoadArgs args{BuildColumns, CalledInMouseMessagehandler, RefreshOnly};
    // Repeats here instead of calling itself, so a host that keeps asking from its events does not
    // build up the stack. Each round clears the request first, so only one that arrives during
    // that round leads to another.
    for (;;) {
        d->reloadPending = false;
        d->preloadAbort = false;
        d->runPreload(args.buildColumns, args.mouse, args.refreshOnly);
        if (!alive || !d->reloadPending)
            return;
        args = d->reloadArgs;
    }
}

// One complete load: forget the memos, remember the selection, open the query, read the rows,
// finish, close the query. Without a query the finishing steps still run on the rows that are
// there. Each step that can run foreign code is followed by a test of alive.
void TDBListViewPreload::Private::runPreload(bool buildColumns, bool mouse, bool refreshOnly)
{
    QPointer<TDBListViewPreload> alive(q);
    translated.fill(kNotTranslated);
    columnType.fill(sctDetect);
    // Taken before the rows change. It keeps something only when there is a UniqueID column, since
    // row positions mean nothing after a new read.
    q->PushSelection(false);
    preloadAborted = false;
    preloadTerminated = false;
    sinceEvents.invalidate();

    TDataSet *query = preloadQuery;
    if (query) {
        isPreloading = true;
        try {
            if (q->SetParameter)
                q->SetParameter(*q, *query);
            query->Open();
        } catch (const Exception &e) {
            loadFailed(*query, e);
            // loadFailed has already emptied the list, cleared the flags and told the user, so
            // none of the steps below may follow.
            return;
        }
        q->SetIsSorted(false);
        const bool filled = cached ? loadCached(*query, buildColumns, refreshOnly, mouse)
                                   : loadItems(*query, buildColumns, mouse);
        if (!alive || !filled)
            return;
        // Records the abort for the host, since preloadAbort itself is cleared further down.
        if (preloadAbort)
            preloadAborted = true;
    }
    // A load stopped for another one leaves the finishing steps to that one.
    if (!preloadTerminated && !reloadPending)
        finishLoad();
    if (!alive)
        return;
    preloadAbort = false;
    if (query) {
        try {
            // Closing may fail without harm to the rows already read, so this is traced and not
            // shown to the user.
            query->Close();
        } catch (const Exception &e) {
            TraceMsg(tkError, 0, u"TDBListViewPreload.Preload: "_s + e.Message());
        }
    }
    modified = false;
    q->viewport()->update();
}

// The order counts: the host's handler comes first and may still change rows or the sort settings,
// then the rows are sorted, and the selection comes last, because it looks for the rows where they
// finally stand.
void TDBListViewPreload::Private::finishLoad()
{
    q->BuildLinkedHeaderSections(nullptr);
    if (q->OnAfterPreload)
        q->OnAfterPreload(*q);
    if (sortColumn >= 0) {
        if (sortColType == sctDetect)
            sortColType = q->DetectColumnType(sortColumn);
        if (q->OnBeforeSort)
            q->OnBeforeSort(*q, sortColumn, sortOrder, sortColType);
        // The cache sorts by its own column types, so a type that is known here, perhaps set by
        // OnBeforeSort, is given to it before it sorts.
        if (cached && cache && sortColType != sctDetect)
            cache->SetColumnType(q->TranslateCol(sortColumn, 9999), sortColType);
        sortRows();
        isSorted = true;
        q->UpdateHeaderSortImage(sortColumn);
        if (q->OnAfterSort)
            q->OnAfterSort(*q, sortColumn, sortOrder, sortColType);
        if (virtualRows())
            q->RefreshDisplay();
    }
    q->PopSelection();
}

// Common end of a load that threw, from opening the query or from reading the rows. It leaves an
// empty list that is ready for the next Preload, and tells the user.
void TDBListViewPreload::Private::loadFailed(TDataSet &query, const std::exception &error)
{
    const QString message = ExceptionText(error);
    if (auto *sqlQuery = dynamic_cast<TQuery *>(&query); sqlQuery && TraceActive)
        TraceMsg(tkErrorSQL, 4,
                 q->objectName() + u"(DB: "_s + query.DatabaseName() + u"): "_s + message,
                 sqlQuery->SQL().Text());
    // An empty list that works, rather than half of the rows.
    forgetFetch();
    if (cached) {
        if (cache)
            cache->Clear();
        resetOwnerRows(0);
    } else {
        model->BeginReset();
        items.clear();
        announced = 0;
        model->EndReset();
    }
    // The exception may have come between the begin and end of an update. Without this, rows added
    // later would be held back from the view.
    updateDepth = 0;
    try {
        query.Close();
    } catch (const std::exception &) {
    }
    // Cleared before the message is shown: a Preload that arrives while the box is open then runs
    // at once instead of being noted for a load that has already ended.
    isPreloading = false;
    preloadAbort = false;
    QString source = CurrentDatasourceName();
    if (source.isEmpty())
        source = query.DatabaseName();
    MessageDlg(u"[DSN: "_s + source + u"]: Die Daten der Liste konnten nicht geladen werden."_s +
                   u"\r\n\r\n"_s + message,
               mtError, mbOK);
    q->viewport()->update();
}

// Lets the cache read the query and shows its rows as they arrive. The cache calls back into the
// list for each step, so everything the callbacks use is guarded by alive. Returns false when the
// load failed or the list is gone.
bool TDBListViewPreload::Private::loadCached(TDataSet &query, bool build, bool refreshOnly,
                                             bool mouse)
{
    QPointer<TDBListViewPreload> alive(q);
    if (!cache)
        cache = std::make_shared<TDataSetCache>(&query);
    buildColumns(query, build);
    // A refresh keeps the rows on the screen until the new ones are complete; a full load empties
    // the list first and lets it grow.
    if (refreshOnly)
        q->selectionModel()->clearSelection();
    else
        resetOwnerRows(0);
    // The cache lives until this load has returned, even when the list goes meanwhile.
    std::shared_ptr<TDataSetCache> keep = cache;
    keep->SetOwner(&query);
    keep->SetShowProgress(true);
    keep->ClearSortOrder();
    if (q->BeforePreloadRec) {
        // The guard is copied into the callback and tested before q is used. With the list gone
        // the answer is simply true; it is the other callback that then ends the reading.
        keep->SetBeforeCacheRow([this, alive](TDataSetCache &sender, TDataSet &dataSet) {
            return !alive || !q->BeforePreloadRec || q->BeforePreloadRec(*q, &sender, dataSet);
        });
    } else {
        keep->SetBeforeCacheRow({});
    }
    keep->SetOnCaching([this, alive, mouse, refreshOnly](TDataSetCache &sender, int) {
        if (!alive)
            return false;
        if (!mouse && eventsDue()) {
            // the rows read so far show while the rest loads
            if (!refreshOnly && sender.Count() > ownerCount) {
                // Only the rows that have come since the last time are reported. With 200 shown
                // and 350 read, rows 200 to 349 are inserted, so scroll position and selection
                // stay.
                model->BeginInsertRows(ownerCount, sender.Count() - 1);
                ownerCount = sender.Count();
                model->EndInsertRows();
            }
            if (!processEvents())
                return false;
        }
        // The argument is worked out before SetPreloadAbort clears the flag, so a stop asked for
        // during the events is set again and not lost.
        q->SetPreloadAbort(preloadAbort || q->AskAbortPreload());
        return !preloadAbort;
    });
    try {
        // the query was opened above for the columns: it is read from there
        keep->CacheRows(true);
    } catch (const Exception &e) {
        keep->SetOnCaching({});
        if (alive)
            loadFailed(query, e);
        return false;
    }
    // The callbacks carry the arguments of this load, and the cache outlives it. They are taken
    // off so that later reads through the same cache do not call them.
    keep->SetOnCaching({});
    keep->SetBeforeCacheRow({});
    if (!alive)
        return false;
    isPreloading = false;
    // Brings the shown count to the final one. Rows read since the last event run appear here, and
    // so does the result of a refresh.
    resetOwnerRows(keep->Count());
    return true;
}

// Reads the query into items the list owns. The rows are added inside an update, so the view hears
// of them in batches. Returns false when loading failed or when the list was destroyed, and then
// no member has been touched since.
bool TDBListViewPreload::Private::loadItems(TDataSet &query, bool build, bool mouse)
{
    QPointer<TDBListViewPreload> alive(q);
    try {
        q->ItemsBeginUpdate();
        model->BeginReset();
        items.clear();
        announced = 0;
        model->EndReset();
        // A negative record count is raised to 0, because converted to an unsigned size it would
        // ask for an enormous amount of memory.
        items.reserve(std::size_t(std::max(0, query.RecordCount())));
        q->selectionModel()->clear();
        buildColumns(query, build);
        query.First();
        // Made after the columns have been built, as it takes the column count and the cell format
        // at this moment.
        const TListRowReader reader = rowReader(query);
        preloadAbort = false;
        preloadAborted = false;
        preloadTerminated = false;
        int counter = 1;
        while (!query.Eof()) {
            // The flag is set by SetPreloadAbort or by a second Preload that came in through the
            // event loop. The rows read up to here are kept.
            if (QCoreApplication::closingDown() || preloadAbort)
                break;
            if (!q->BeforePreloadRec || q->BeforePreloadRec(*q, nullptr, query)) {
                TListItem &item = *q->AddNewItem();
                // Writes into the item directly instead of through its setters. That is enough
                // because the row is not announced yet, so there is no view to inform.
                reader.ReadData(item.m_data, counter);
                reader.ReadImages(item.m_imageIndex, item.m_stateIndex, item.m_overlayIndex);
                reader.ReadTexts(item.m_caption, item.m_subItems);
                if (q->AfterPreloadRec)
                    q->AfterPreloadRec(*q, item);
            }
            // Both conditions must hold: a multiple of 50 records and the time gone by. This keeps
            // the clock from being read for each record.
            if (counter % 50 == 0 && !mouse && eventsDue()) {
                // The update is closed before the events run, so the view can paint the rows read
                // so far, and opened again for the next batch.
                q->ItemsEndUpdate();
                if (!processEvents())
                    return false;
                q->ItemsBeginUpdate();
            }
            ++counter;
            q->SetPreloadAbort(preloadAbort || q->AskAbortPreload());
            query.Next();
        }
        q->ItemsEndUpdate();
        isPreloading = false;
        return true;
    } catch (const Exception &e) {
        if (alive)
            loadFailed(query, e);
        return false;
    }
}

// The settings used to turn values into cell texts. The function for pick lists is set only when
// there are any, and it gives no text when the column has no list or the number no entry, so the
// caller can tell that from an empty entry.
TListCellFormat TDBListViewPreload::Private::cellFormat() const
{
    TListCellFormat format;
    format.ZeroSuppress = zeroSuppress;
    if (pickLists.Count() > 0)
        format.PickText = [this](int column, qint64 number) -> std::optional<QString> {
            const int p = q->GetPickList(column);
            if (p < 0)
                return std::nullopt;
            const int i = q->GetPickListItem(p, int(number));
            if (i < 0)
                return std::nullopt;
            return pickLists.PickListAt(p).PickList.value(i);
        };
    return format;
}

// Binds the query to the current columns. The field count is taken once and copied into the
// translator, so it does not have to be asked for again for each cell.
TListRowReader TDBListViewPreload::Private::rowReader(TDataSet &query) const
{
    const int fieldCount = query.FieldCount();
    TListRowFields fields;
    // The value -99 is no field but asks for the running number of the record as Data; the reader
    // gets that number with each ReadData call.
    fields.RowNumberAsData = uniqueIDCol == -99;
    fields.UniqueID = uniqueIDCol;
    fields.ImageIndex = imageIndexCol;
    fields.StateIndex = stateIndexCol;
    fields.OverlayIndex = overlayIndexCol;
    return TListRowReader(
        query, q->ColumnCount(),
        [this, fieldCount](int column) { return q->TranslateCol(column, fieldCount); }, fields,
        cellFormat());
}

void TDBListViewPreload::Private::buildColumns(TDataSet &query, bool force)
{
    const int fieldCount = query.FieldCount();
    // Columns that exist are left alone unless a rebuild is asked for, so a layout set up by the
    // host or the user survives an ordinary load.
    if (!force && q->ColumnCount() > 0)
        return;
    // Adds or removes at the right until the counts agree, then describes each column anew. With 3
    // columns and 5 fields two are added; with 7 columns two are deleted.
    while (q->ColumnCount() < fieldCount) {
        TListColumn *c = q->AddColumn();
        if (useColumnTags)
            c->SetTag(c->Index());
    }
    while (q->ColumnCount() > fieldCount)
        q->DeleteLastColumn();
    for (int j = 0; j < fieldCount; ++j) {
        const TField &field = query.Fields(q->TranslateCol(j, fieldCount));
        TListColumn &column = *columns[std::size_t(j)];
        column.SetCaption(CaptionFromFieldName(field.DisplayName()));
        const TFieldType type = field.DataType();
        // Numbers stand on the right, except in a column with a pick list, where the cell shows
        // the text of an entry and not the number.
        if (IsNumericFieldType(type))
            column.SetAlignment(pickLists.FindByColumn(j) ? taLeftJustify : taRightJustify);
        else
            column.SetAlignment(taLeftJustify);
        q->SetColumnWidth(j, q->FieldColumnWidth(field, column.Caption()));
    }
}

int TDBListViewPreload::FieldColumnWidth(const TField &field, const QString &caption) const
{
    const std::optional<QString> sample = ListColumnSample(field);
    // The width of a sample text, or 50 when the field has none, plus 14 of margin. With no sample
    // and a caption 60 wide the result is the larger of 64 and 74, so 74.
    const int width = (sample ? CanvasTextWidth(*sample) : 50) + 14;
    // never narrower than the column's own caption
    return std::max(width, CanvasTextWidth(caption) + 14);
}

int TDBListViewPreload::CanvasTextWidth(const QString &Text) const
{
    return fontMetrics().horizontalAdvance(Text);
}

QString TDBListViewPreload::CaptionFromFieldName(const QString &Name)
{
    return ListCaptionFromFieldName(Name);
}

QString TDBListViewPreload::FormatCellText(int Column, const QVariant &Value, TField *Field,
                                           bool ForEditing)
{
    return ListCellText(Column, Value, Field, ForEditing, d->cellFormat());
}

// Returns the first list for the column, or -1. The result is an index into the pick lists, as
// GetPickListItem expects it.
int TDBListViewPreload::GetPickList(int Column) const
{
    for (int i = 0; i < d->pickLists.Count(); ++i)
        if (d->pickLists.PickListAt(i).Column == Column)
            return i;
    return -1;
}

// A number that is a valid position is taken as the position; only others are looked up among the
// codes. With three entries coded 10, 20, 30 the number 1 gives entry 1, and so does 20. Code 0
// means no code and never matches.
int TDBListViewPreload::GetPickListItem(int APickList, int Item) const
{
    if (APickList < 0 || APickList >= d->pickLists.Count())
        return -1;
    const TDBListViewPickList &list = d->pickLists.PickListAt(APickList);
    if (Item >= 0 && Item < list.PickList.size())
        return Item;
    for (int i = 0; i < list.PickList.size(); ++i)
        if (list.Code(i) != 0 && list.Code(i) == Item)
            return i;
    return -1;
}

QString TDBListViewPreload::RtfToPlainText(const QString &Text)
{
    return RtfTextToPlainText(Text);
}

int TDBListViewPreload::OwnerDataFind(const QString &FindString, bool Partial, int StartIndex,
                                      bool Wrap) const
{
    if (!d->cached || !d->cache)
        return -1;
    const int n = d->cache->Count();
    if (n == 0)
        return -1;
    // A start outside the rows begins at the top. With Wrap the rows in front of the start follow,
    // so each row is tested at most once.
    if (StartIndex < 0 || StartIndex >= n)
        StartIndex = 0;
    auto matches = [&](int row) {
        const QString text = d->cache->GetAsString(row, 0);
        return Partial ? text.contains(FindString) : text == FindString;
    };
    for (int r = StartIndex; r < n; ++r)
        if (matches(r))
            return r;
    if (Wrap)
        for (int r = 0; r < StartIndex; ++r)
            if (matches(r))
                return r;
    return -1;
}

// ---------------------------------------------------------------------------------
// Single records

namespace {

// Checks what the work on single records needs: a query with SQL text and a UniqueID column that
// lies within its fields. Each failure throws with its own message, so callers can use the result
// directly.
TQuery &checkedQuery(TDataSet *query, int uniqueIDCol)
{
    if (!query)
        throw Exception(u"TDBListViewPreload.LoadSingleRecord: Property PreloadQuery is NIL"_s);
    auto *sqlQuery = dynamic_cast<TQuery *>(query);
    if (!sqlQuery)
        throw Exception(
            u"TDBListViewPreload.LoadSingleRecord: Property PreloadQuery is not a TQuery"_s);
    if (uniqueIDCol < 0 || uniqueIDCol >= sqlQuery->FieldCount())
        throw Exception(u"TDBListViewPreload.LoadSingleRecord: Property UniqueIDCol is invalid"_s);
    return *sqlQuery;
}

} // namespace

// Reads one record again, or adds it, without loading the whole list. UpdateOnly limits this to
// records already shown. Returns the row's item after sorting, or null when the record is gone;
// errors while reading are thrown on after the query has been put back.
TListItem *TDBListViewPreload::LoadSingleRecord(int ID, bool UpdateOnly)
{
    TQuery &query = checkedQuery(d->preloadQuery, d->uniqueIDCol);
    int row = -1;
    for (int r = 0; r < ItemsCount() && row < 0; ++r)
        if (d->rowData(r) == ID)
            row = r;
    if (UpdateOnly && row < 0)
        return nullptr;

    if (d->cached) {
        // The cache looks for the row itself. When it reports the row as dropped, the search below
        // is skipped and the result is null.
        const bool dropped = d->cache->RefreshRow(d->uniqueIDCol, ID);
        d->resetOwnerRows(d->cache->Count());
        // A new record's row was appended; a whole read may have moved every row.
        row = -1;
        for (int r = 0; !dropped && r < ItemsCount() && row < 0; ++r)
            if (d->rowData(r) == ID)
                row = r;
    } else {
        QString sql = query.SQL().Text();
        // The parameter must not clash with one the query already has. If ListRowID is taken,
        // ListRowID2 is tried, then ListRowID3, until a name is free.
        QString param = u"ListRowID"_s;
        for (int k = 2; query.Params().FindParam(param); ++k)
            param = u"ListRowID"_s + QString::number(k);
        if (!SingleRecordSQL(sql, query.Fields(d->uniqueIDCol).FieldName(), param)) {
            // Grouped or united rows can only be read whole.
            Preload(false, true, true);
            row = -1;
            for (int r = 0; r < ItemsCount() && row < 0; ++r)
                if (d->rowData(r) == ID)
                    row = r;
            return row >= 0 ? Item(row) : nullptr;
        }
        const bool added = row < 0;
        // A record not yet in the list gets a row at the end, with stars in the cells and its ID
        // as Data, which the reading below then fills.
        if (added) {
            TListItem *item = AddNewItem();
            QStringList stars;
            for (int c = 1; c < ColumnCount(); ++c)
                stars.append(u"*"_s);
            item->SetSubItems(stars);
            item->SetData(ID);
            row = item->Index();
        }
        // The query belongs to the host and serves later loads too. Its text is changed for this
        // one record only, and restore puts it back both after success and before an exception
        // goes on.
        const QStringList saved = query.SQL().Lines();
        auto restore = [&] {
            try {
                query.Close();
                query.SQL().Assign(saved);
            } catch (const std::exception &e) {
                TraceMsg(tkError, 0, u"TDBListViewPreload.LoadSingleRecord: "_s + ExceptionText(e));
            }
        };
        try {
            query.Close();
            query.SQL().SetText(sql);
            query.ParamByName(param).SetAsInteger(ID);
            try {
                query.Open();
            } catch (const Exception &e) {
                if (TraceActive)
                    TraceMsg(tkErrorSQL, 4,
                             objectName() + u"(DB: "_s + query.DatabaseName() + u"): "_s +
                                 e.Message(),
                             query.SQL().Text());
                throw;
            }
            TListItem &item = *d->items[std::size_t(row)];
            if (!query.Eof()) {
                const TListRowReader reader = d->rowReader(query);
                // Data is not read again, as the row already carries the ID. The fields are
                // written directly, so the change has to be reported afterwards.
                reader.ReadImages(item.m_imageIndex, item.m_stateIndex, item.m_overlayIndex);
                reader.ReadTexts(item.m_caption, item.m_subItems);
                item.changed();
            } else {
                // The query gave no record, so it no longer exists in the database or no longer
                // meets the conditions. Its row goes, also one that was there before.
                DeleteItem(row);
                row = -1;
            }
        } catch (...) {
            // the placeholder row of a record that could not be read goes again
            if (added && row >= 0 && row < int(d->items.size()))
                DeleteItem(row);
            restore();
            throw;
        }
        restore();
    }
    if (row < 0)
        return nullptr;
    // The Data is noted now because sorting moves the row, and the number is the only thing by
    // which it can be found again.
    const qintptr data = d->rowData(row);
    if (AfterPreloadRec)
        AfterPreloadRec(*this, *Item(row));
    ReSort();
    // the row may have moved
    row = -1;
    for (int r = 0; r < ItemsCount() && row < 0; ++r)
        if (d->rowData(r) == data)
            row = r;
    if (row < 0)
        return nullptr;
    // Scrolls only when the user has this row selected, so an update in the background does not
    // shift the view.
    if (RowSelected(row))
        scrollTo(d->model->index(row, 0));
    return Item(row);
}

// Takes a record out of the list only; nothing here changes the database. An ID that is not shown
// is ignored, while an unsuitable query throws as in LoadSingleRecord.
void TDBListViewPreload::EraseSingleRecord(int ID)
{
    checkedQuery(d->preloadQuery, d->uniqueIDCol);
    int row = -1;
    for (int r = 0; r < ItemsCount() && row < 0; ++r)
        if (d->rowData(r) == ID)
            row = r;
    if (row < 0)
        return;
    d->forgetFetch();
    if (d->cached) {
        d->model->BeginRemoveRows(row, row);
        d->cache->EraseRow(d->uniqueIDCol, ID);
        d->ownerCount = d->cache->Count();
        d->model->EndRemoveRows();
        return;
    }
    DeleteItem(row);
}

// ---------------------------------------------------------------------------------
// Sorting

void TDBListViewPreload::SetSortColumn(int col)
{
    // -1 is allowed and stands for no sort column. The current sort column is ignored, so turning
    // the order round needs SetSortOrder.
    if (col < -1 || col >= ColumnCount() || col == d->sortColumn)
        return;
    d->sortColumn = col;
    d->sortOrder = soAscending;
    if (d->isPreloading) {
        // the running load sorts when it ends
        d->sortColType = sctDetect;
        return;
    }
    d->sortColType = DetectColumnType(col);
    if (OnBeforeSort)
        OnBeforeSort(*this, d->sortColumn, d->sortOrder, d->sortColType);
    d->sortRows();
    d->isSorted = true;
    if (OnAfterSort)
        OnAfterSort(*this, d->sortColumn, d->sortOrder, d->sortColType);
    UpdateHeaderSortImage(-1);
    if (d->virtualRows())
        RefreshDisplay();
}

void TDBListViewPreload::SetSortOrder(TSortOrder order)
{
    if (order == d->sortOrder)
        return;
    d->sortOrder = order;
    ReSort();
}

// Sorts by the present column and order again, for rows or values that have changed. During a load
// it does nothing, because the load sorts at its end. The host may still change the type in
// OnBeforeSort, as it is passed before sorting.
void TDBListViewPreload::ReSort()
{
    if (d->isPreloading)
        return;
    if (d->sortColType == sctDetect)
        d->sortColType = DetectColumnType(d->sortColumn);
    if (OnBeforeSort)
        OnBeforeSort(*this, d->sortColumn, d->sortOrder, d->sortColType);
    d->sortRows();
    d->isSorted = true;
    UpdateHeaderSortImage(d->sortColumn);
    if (OnAfterSort)
        OnAfterSort(*this, d->sortColumn, d->sortOrder, d->sortColType);
    // A sort of kept rows is reported through the layout signals. In owner-data lists the host may
    // have changed the order in OnAfterSort, so the shared item is dropped and the view repainted.
    if (d->virtualRows())
        RefreshDisplay();
}

void TDBListViewPreload::Private::sortRows()
{
    // owner data: the host reorders its rows in OnAfterSort
    if (cached)
        q->SortCache();
    else if (!ownerData)
        sortItems();
}

// Joins neighbouring rows into one range each: 2, 3, 4, 8 becomes 2 to 4 and 8. The rows must come
// in ascending order. Fewer ranges make the selection quicker to apply and to search.
QItemSelection TDBListViewPreload::Private::rowsSelection(const std::vector<int> &rows) const
{
    QItemSelection selection;
    const int lastCol = std::max(0, q->ColumnCount() - 1);
    std::size_t i = 0;
    while (i < rows.size()) {
        std::size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        selection.select(model->index(rows[i], 0), model->index(rows[j], lastCol));
        i = j + 1;
    }
    return selection;
}

// Lets the cache sort and moves the selection, the current row and the view's stored indexes
// along. A cache row has no lasting object behind it, so all of them are noted as UniqueIDs before
// the sort and looked up once after it.
void TDBListViewPreload::SortCache()
{
    if (!d->cache)
        return;
    TDataSetCache &cache = *d->cache;
    const int n = std::min(cache.Count(), d->ownerCount);

    // The selected and the focused row are found again by their UniqueIDs.
    QItemSelectionModel *selection = selectionModel();
    // A bit per ID, so the test for each row after the sort is a plain look-up. ID 42 makes the
    // vector 43 long. Negative IDs cannot be used as an index and are left out.
    std::vector<bool> selectedIDs;
    for (const QItemSelectionRange &range : selection->selection()) {
        for (int r = range.top(); r <= range.bottom() && r < n; ++r) {
            const int id = cache.UniqueIDOf(r);
            if (id < 0)
                continue;
            if (std::size_t(id) >= selectedIDs.size())
                selectedIDs.resize(std::size_t(id) + 1);
            selectedIDs[std::size_t(id)] = true;
        }
    }
    const int focusedID =
        FocusedRow() >= 0 && FocusedRow() < n ? cache.UniqueIDOf(FocusedRow()) : -1;
    // Cleared before the sort, as the ranges would otherwise be carried along as single rows; the
    // new ranges are set in one go at the end.
    selection->clearSelection();

    TSortField key;
    key.FieldIndex = TranslateCol(d->sortColumn, 9999);
    key.Ascending = d->sortOrder == soAscending;
    if (cache.GetColumnType(key.FieldIndex) == sctNone)
        cache.SetColumnType(key.FieldIndex, DetectColumnType(key.FieldIndex));

    d->forgetFetch();
    // The views keep their indexes while being told: they are known after the telling.
    d->model->BeginLayout();
    const QModelIndexList from = d->model->Persistent();
    QHash<int, int> persistentIDs; // UniqueID -> new row
    QList<int> fromIDs;
    for (const QModelIndex &index : from) {
        const int id = index.row() < n ? cache.UniqueIDOf(index.row()) : -1;
        fromIDs.append(id);
        persistentIDs.insert(id, -1);
    }
    // Sorted also when the key is the last one: the values may have changed since.
    cache.ClearSortOrder();
    cache.SetSortOrder({key});
    std::vector<int> selectedRows;
    int focused = -1;
    for (int r = 0; r < n; ++r) {
        const int id = cache.UniqueIDOf(r);
        if (id >= 0 && std::size_t(id) < selectedIDs.size() && selectedIDs[std::size_t(id)])
            selectedRows.push_back(r);
        if (id == focusedID)
            focused = r;
        if (!persistentIDs.isEmpty()) {
            auto it = persistentIDs.find(id);
            if (it != persistentIDs.end())
                it.value() = r;
        }
    }
    // Both lists must have the same length and order, since each old index is replaced by the one
    // at the same place. A row that was not found gets an invalid index.
    QModelIndexList to;
    for (qsizetype i = 0; i < from.size(); ++i) {
        const int row = persistentIDs.value(fromIDs[i], -1);
        to.append(row >= 0 ? d->model->index(row, from[i].column()) : QModelIndex());
    }
    d->model->ChangePersistent(from, to);
    d->model->EndLayout();

    if (!selectedRows.empty())
        selection->select(d->rowsSelection(selectedRows),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (focused >= 0)
        selection->setCurrentIndex(d->model->index(focused, 0), QItemSelectionModel::NoUpdate);
}

// Sorts the kept items and moves the view's stored indexes along. Held back rows are announced
// first, because the view can follow the change only for rows it knows.
void TDBListViewPreload::Private::sortItems()
{
    announce();
    if (items.size() < 2)
        return;
    forgetFetch();
    model->BeginLayout();
    const QModelIndexList from = model->Persistent();
    // Items keep their address when the vector is reordered, so a pointer is enough to find the
    // new position, which renumber() has stored in the item by then.
    QList<const TListItem *> fromItems;
    for (const QModelIndex &index : from)
        fromItems.append(index.row() < int(items.size()) ? items[std::size_t(index.row())].get()
                                                         : nullptr);
    safeMergeSort(items,
                  [this](const std::unique_ptr<TListItem> &a, const std::unique_ptr<TListItem> &b) {
                      return q->CompareListItems(*a, *b) < 0;
                  });
    renumber(0);
    QModelIndexList to;
    for (qsizetype i = 0; i < from.size(); ++i)
        to.append(fromItems[i] ? model->index(fromItems[i]->Index(), from[i].column())
                               : QModelIndex());
    model->ChangePersistent(from, to);
    model->EndLayout();
}

// Returns a negative number, 0 or a positive one for the current sort settings. Texts are compared
// trimmed and in upper case. An exception during the comparison counts as equal, so one odd value
// cannot stop the sorting.
int TDBListViewPreload::CompareListItems(const TListItem &Item1, const TListItem &Item2) const
{
    int result = 0;
    try {
        if (d->sortColType == sctDataAsInt) {
            // Compared instead of subtracted, since a difference could overflow or be cut when it
            // is turned into an int. This type ignores the sort column.
            result = Item1.Data() < Item2.Data() ? -1 : (Item1.Data() > Item2.Data() ? 1 : 0);
        } else {
            if (d->sortColumn < 0 || d->sortColType == sctNone)
                return 0;
            const QString a = UpperCase(Trim(Item1.Text(d->sortColumn)));
            const QString b = UpperCase(Trim(Item2.Text(d->sortColumn)));
            if (a.isEmpty() && b.isEmpty())
                return 0;
            auto numbers = [&](double x, double y) { return x < y ? -1 : (x > y ? 1 : 0); };
            switch (d->sortColType) {
            case sctNumeric:
            case sctInteger:
                result = numbers(ParseFloatOrZero(a), ParseFloatOrZero(b));
                break;
            case sctMorvekKonto:
                result = numbers(StrToKontoOrZero(a, true), StrToKontoOrZero(b, true));
                break;
            case sctPeriod:
                result = numbers(StrToPeriod12(a), StrToPeriod12(b));
                break;
            case sctDateTime:
                // Equal texts need no parsing, which saves time in a column full of the same date.
                if (a == b)
                    return 0;
                result = numbers(TextToDateTimeOrZero(a), TextToDateTimeOrZero(b));
                break;
            case sctTelephone: {
                static const TCharSet digits("0123456789");
                // Only the digits count, and they are compared as text: "030/12-34" and "030 1234"
                // both become "0301234" and are equal, and leading zeros keep their weight.
                const int c = KeepCharsInSet(a, digits).compare(KeepCharsInSet(b, digits));
                result = c < 0 ? -1 : (c > 0 ? 1 : 0);
                break;
            }
            default: {
                const int c = a.compare(b);
                result = c < 0 ? -1 : (c > 0 ? 1 : 0);
                break;
            }
            }
        }
    } catch (const std::exception &) {
        return 0;
    }
    // The sign is turned at the end, so all the ways of comparing above are written for ascending
    // order. Ties stay ties in both directions.
    return d->sortOrder == soDescending ? -result : result;
}

// ---------------------------------------------------------------------------------
// Column types

TSortColType TDBListViewPreload::DetectColumnType(int Col)
{
    // Tells how a column is to be sorted. The answer is remembered, so the cells are looked at
    // only once until a load or InvalidateColumnTypeCache() clears it.
    if (Col == -1)
        return sctNone;
    const int n = ItemsCount();
    if (n == 0) {
        // Without rows there is nothing to judge by. The type stays open, so the next call with
        // rows decides instead of keeping a wrong answer.
        SetColumnType(Col, sctDetect);
        return sctDetect;
    }
    if (Col >= 0 && Col <= 253 && d->columnType[std::size_t(Col)] != sctDetect)
        return d->columnType[std::size_t(Col)];

    const TSortColType type =
        GuessColumnType(n, [this, Col](int row) { return GetCellText(Col, row); });
    SetColumnType(Col, type);
    TraceMsg(tkSettings, 3,
             Format(u"%s.Columns[%d]: ColumnTyp=%s"_s, {objectName(), Col, SortColTypeName(type)}));
    return type;
}

int TDBListViewPreload::GuessNK(int Col) const
{
    // Looks at no more than the first ten rows, so the result is an estimate and the call stays
    // cheap for long lists.
    return GuessDecimalPlaces(
        std::min(ItemsCount(), 10), [this, Col](int row) { return GetCellText(Col, row); },
        FormatSettings().DecimalSeparator);
}

// ---------------------------------------------------------------------------------
// Column order, tags, rows

int TDBListViewPreload::GetOrderArray(TManyIntegers &OrderArray) const
{
    // The array tells for each position from the left which column stands there. If columns 0, 1,
    // 2 are shown as 2, 0, 1, these are its first three numbers. Positions without a column hold
    // 0, so only the returned count tells how many are valid.
    const QHeaderView *header = horizontalHeader();
    const int n = std::min(header->count(), int(OrderArray.size()));
    OrderArray.fill(0);
    for (int p = 0; p < n; ++p)
        OrderArray[std::size_t(p)] = header->logicalIndex(p);
    return n;
}

int TDBListViewPreload::SetOrderArray(const TManyIntegers &OrderArray)
{
    QHeaderView *header = horizontalHeader();
    const int n = std::min(header->count(), int(OrderArray.size()));
    // The numbers must be a permutation of the columns. One that is out of range or comes twice
    // leaves the header untouched, because checking is finished before anything moves.
    std::vector<bool> seen(std::size_t(n), false);
    for (int p = 0; p < n; ++p) {
        const int c = OrderArray[std::size_t(p)];
        if (c < 0 || c >= n || seen[std::size_t(c)])
            return 0; // no order of these columns
        seen[std::size_t(c)] = true;
    }
    ++d->settingWidths;
    // Works from left to right: what has been placed in front of p stays there, since each section
    // is taken from p or further right. From 0, 1, 2 to 2, 0, 1 the first step brings section 2 to
    // the front, and the others already fit.
    for (int p = 0; p < n; ++p)
        header->moveSection(header->visualIndex(OrderArray[std::size_t(p)]), p);
    --d->settingWidths;
    return 0;
}

int TDBListViewPreload::SetOrderArrayDefault()
{
    TManyIntegers order;
    order.fill(0);
    for (int p = 0; p < ColumnCount() && p < int(order.size()); ++p)
        order[std::size_t(p)] = p;
    SetOrderArray(order);
    viewport()->update();
    return 0;
}

// From a position on the screen to the column standing there. An index outside the header comes
// back unchanged.
int TDBListViewPreload::ColtoOA(int idx) const
{
    if (idx < 0 || idx >= horizontalHeader()->count())
        return idx;
    return horizontalHeader()->logicalIndex(idx);
}

// The other direction: from a column to its position on the screen, -1 for a column that does not
// exist.
int TDBListViewPreload::OAtoCol(int idx) const
{
    if (idx < 0 || idx >= horizontalHeader()->count())
        return -1;
    return horizontalHeader()->visualIndex(idx);
}

int TDBListViewPreload::FindColumnTag(int aTag) const
{
    for (int c = 0; c < ColumnCount(); ++c)
        if (d->columns[std::size_t(c)]->Tag() == aTag)
            return c;
    return -1;
}

void TDBListViewPreload::Swap(int idxSrc, int idxDst)
{
    if (!d->validRow(idxSrc) || !d->validRow(idxDst) || idxSrc == idxDst || d->hostRows())
        return;
    // Noted before anything moves, since selection and focus belong to positions and have to be
    // set anew for the exchanged contents.
    const bool srcSelected = RowSelected(idxSrc);
    const bool dstSelected = RowSelected(idxDst);
    const int focused = FocusedRow();
    d->forgetFetch();
    if (d->cached) {
        d->cache->Swap(idxSrc, idxDst);
    } else {
        TListItem &a = *d->items[std::size_t(idxSrc)];
        TListItem &b = *d->items[std::size_t(idxDst)];
        // The contents change places, not the items. A pointer to the item of one row therefore
        // still belongs to that position and shows the other content afterwards.
        std::swap(a.m_caption, b.m_caption);
        std::swap(a.m_subItems, b.m_subItems);
        std::swap(a.m_data, b.m_data);
        std::swap(a.m_imageIndex, b.m_imageIndex);
        std::swap(a.m_stateIndex, b.m_stateIndex);
        std::swap(a.m_overlayIndex, b.m_overlayIndex);
        if (focused == idxSrc)
            SetFocusedRow(idxDst);
        else if (focused == idxDst)
            SetFocusedRow(idxSrc);
    }
    SetRowSelected(idxSrc, dstSelected);
    SetRowSelected(idxDst, srcSelected);
    d->model->RowsChanged(std::min(idxSrc, idxDst), std::max(idxSrc, idxDst));
}

// Moves by swapping neighbours, so the rows in between shift by one and keep their order. From 5
// to 2 the swaps are 5 with 4, 4 with 3 and 3 with 2. The target -1 means the end of the list.
void TDBListViewPreload::Move(int idxSrc, int idxDst)
{
    if (idxSrc == idxDst || !d->validRow(idxSrc))
        return;
    if (idxDst == -1) {
        for (int r = idxSrc; r + 1 < ItemsCount(); ++r)
            Swap(r, r + 1);
        return;
    }
    if (!d->validRow(idxDst))
        return;
    const int step = idxDst > idxSrc ? 1 : -1;
    for (int r = idxSrc; r != idxDst; r += step)
        Swap(r, r + step);
}

int TDBListViewPreload::FindSubitem(int StartIndex, int Column, const QString &Value, bool Partial,
                                    bool Inclusive, bool /*Wrap*/) const
{
    // Without Inclusive the search begins behind StartIndex, so passing the last hit finds the
    // next one, and -1 begins at row 0.
    const int start = std::max(0, Inclusive ? StartIndex : StartIndex + 1);
    for (int r = start; r < ItemsCount(); ++r) {
        const QString text = GetCellText(Column, r);
        if ((Partial && text.contains(Value)) || text == Value)
            return r;
    }
    return -1;
}

int TDBListViewPreload::FindText(int StartIndex, const QString &Value, bool Partial, bool Inclusive,
                                 bool Wrap, bool CaseSensitive) const
{
    // Without case sensitivity both sides are put in upper case; the wanted text is converted once
    // for the whole search.
    const QString wanted = CaseSensitive ? Value : UpperCase(Value);
    auto matches = [&](int row) {
        for (const QString &cell : GetTexts(row)) {
            const QString text = CaseSensitive ? cell : UpperCase(cell);
            if ((Partial && text.contains(wanted)) || text == wanted)
                return true;
        }
        return false;
    };
    const int start = std::max(0, Inclusive ? StartIndex : StartIndex + 1);
    for (int r = start; r < ItemsCount(); ++r)
        if (matches(r))
            return r;
    if (Wrap)
        for (int r = 0; r < start && r < ItemsCount(); ++r)
            if (matches(r))
                return r;
    return -1;
}

int TDBListViewPreload::IndexOfSubitems(int SubItem, const QString &Value) const
{
    // Sub-item 0 is column 1, since column 0 holds the caption.
    for (int r = 0; r < ItemsCount(); ++r)
        if (GetCellText(SubItem + 1, r) == Value)
            return r;
    return -1;
}

void TDBListViewPreload::OptimizeColumnWidths()
{
    // Measures the caption and up to 100 rows and stops at the first text wider than 150. The
    // width is capped there and 12 is added: a widest text of 40 gives 52, one of 300 gives 162.
    const int rows = std::min(ItemsCount(), 100);
    for (int c = 0; c < ColumnCount(); ++c) {
        int width = CanvasTextWidth(d->columns[std::size_t(c)]->Caption());
        for (int r = 0; r < rows && width <= 150; ++r)
            width = std::max(width, CanvasTextWidth(GetCellText(c, r)));
        SetColumnWidth(c, std::min(width, 150) + 12);
    }
}

void TDBListViewPreload::BuildLinkedHeaderSections(THeaderControl *TargetHeaderControl)
{
    THeaderControl *target = TargetHeaderControl ? TargetHeaderControl : d->linkedHeader.data();
    if (!target)
        return;
    // Painting is held back while the sections are cleared and built again, so the target does not
    // flicker.
    target->setUpdatesEnabled(false);
    target->ClearSections();
    int sum = 0;
    for (int idx = 0; idx < ColumnCount(); ++idx) {
        const int width = GetColumnWidth(ColtoOA(idx));
        target->AddSection(width, QString(), qtAlignment(GetHeaderAlignment(idx)));
        sum += width;
    }
    target->setUpdatesEnabled(true);
    // Wider than its sections by 1000, so that the header still covers the space on the right of
    // the last column.
    target->resize(sum + 1000, target->height());
}

void TDBListViewPreload::UpdateHeaderSortImage(int /*Col*/)
{
    QHeaderView *header = horizontalHeader();
    // The arrow depends on the list's state and not on the caller: it shows only when the list is
    // sorted by a column that exists.
    const bool shown = d->isSorted && d->sortColumn >= 0 && d->sortColumn < ColumnCount();
    header->setSortIndicatorShown(shown);
    if (shown)
        header->setSortIndicator(d->sortColumn, d->sortOrder == soAscending ? Qt::AscendingOrder
                                                                            : Qt::DescendingOrder);
}

// ---------------------------------------------------------------------------------
// Saved layouts

QByteArray TDBListViewPreload::BuildSaveString(bool WidthOnly) const
{
    // Collects what ListLayoutString needs. With WidthOnly, tags, alignments and captions are
    // written as 0 or empty, and BuildListview then leaves those of the list alone.
    TListLayout layout;
    layout.WidthOnly = WidthOnly;
    layout.Columns.reserve(std::size_t(ColumnCount()));
    for (int c = 0; c < ColumnCount(); ++c) {
        const TListColumn &column = *d->columns[std::size_t(c)];
        layout.Columns.push_back({WidthOnly ? 0 : column.Tag(), GetColumnWidth(c),
                                  WidthOnly ? 0 : int(column.Alignment()),
                                  WidthOnly ? QString() : column.Caption()});
    }
    layout.SortColumn = d->sortColumn;
    layout.SortOrder = int(d->sortOrder);
    return ListLayoutString(layout);
}

bool TDBListViewPreload::BuildListview(const QByteArray &SaveString)
{
    TListLayout layout;
    QString why;
    // Read completely into a local layout before the list is touched, so an unusable string cannot
    // leave half of its columns behind.
    if (!ReadListLayout(SaveString, layout, why)) {
        // the columns the host set up stay: its default
        if (!why.isEmpty())
            TraceMsg(tkWarning, 0,
                     u"TDBListViewPreload.BuildListview: Spaltenlayout unbrauchbar ("_s + why +
                         u"), die Standardspalten bleiben"_s,
                     Cp1252::toUnicode(SaveString));
        return false;
    }
    if (!layout.WidthOnly) {
        SetUseColumnTags(true);
        int k = 0;
        for (const TListLayoutColumn &saved : layout.Columns) {
            // Existing columns are reused and missing ones added at the end, so k is a valid index
            // each time; surplus columns go after the loop.
            TListColumn *column = k < ColumnCount() ? Column(k) : AddColumn();
            column->SetTag(saved.Tag);
            column->SetCaption(saved.Caption);
            // A saved width of 0 would make the column invisible, so the list's minimum width
            // takes its place.
            SetColumnWidth(k, saved.Width == 0 ? d->colWidthMinimum : saved.Width);
            column->SetAlignment(saved.Alignment == 1   ? taRightJustify
                                 : saved.Alignment == 2 ? taCenter
                                                        : taLeftJustify);
            ++k;
        }
        while (ColumnCount() > k)
            DeleteLastColumn();
        // Tags and columns have changed, so both memos are void: a remembered field or type could
        // belong to the column that stood there before.
        d->translated.fill(kNotTranslated);
        InvalidateColumnTypeCache();
    } else {
        // With widths only, the column count is not adapted. Extra widths are ignored, and columns
        // without a saved width keep theirs.
        const int n = std::min(int(layout.Columns.size()), ColumnCount());
        for (int k = 0; k < n; ++k)
            SetColumnWidth(k, layout.Columns[std::size_t(k)].Width);
    }
    if (layout.SortColumn) {
        SetSortColumn(*layout.SortColumn);
        if (layout.SortOrder) {
            SetSortOrder(*layout.SortOrder == 1 ? soDescending : soAscending);
            // The type found for the former column may not suit this one, so the next sort works
            // it out again.
            d->sortColType = sctDetect;
        }
    }
    // A sort column behind the last column is dropped, as the layout may have fewer columns than
    // before.
    if (d->sortColumn > ColumnCount() - 1 || d->sortColumn < -1)
        d->sortColumn = -1;
    d->headerModified = false;
    return true;
}

QByteArray TDBListViewPreload::BuildSaveStringOrderArray(bool SaveFontSize) const
{
    TManyIntegers order;
    const int n = GetOrderArray(order);
    if (n < 0)
        return QByteArray();
    QByteArray s = "OA";
    // One entry per position, with the column shown there, then the width of the column whose
    // index is p. Columns 0 to 2 with widths 120, 80, 50 shown as 2, 0, 1 give "OA 002!0120
    // 000!0080 001!0050".
    for (int p = 0; p < n; ++p)
        s += Cp1252::fromUnicode(
            Format(u" %3.3d!%4.4d"_s, {order[std::size_t(p)], GetColumnWidth(p)}));
    if (SaveFontSize)
        s += '^' + QByteArray::number(font().pointSize());
    TraceMsg(tkSettings, 0,
             u"TDBListViewPreload.BuildSaveStringOrderArray(): "_s + Cp1252::toUnicode(s));
    return s;
}

void TDBListViewPreload::RestoreOrderArray(const QByteArray &SaveString)
{
    const QString text = Cp1252::toUnicode(SaveString);
    TraceMsg(tkSettings, 0, u"TDBListViewPreload.RestoreOrderArray("_s + text + u')');
    // A way out for the user: with the left shift and control keys held the saved order is not
    // applied and the header stays as it is.
    if (IsSideKeyDown(vkLShift) && IsSideKeyDown(vkLControl)) {
        TraceMsg(tkWarning, 0,
                 u"TDBListViewPreload.RestoreOrderArray("_s + text +
                     u") aborted: VK_LSHIFT and VK_LCONTROL where pressed"_s);
        return;
    }
    QByteArray s = SaveString;
    if (FetchTokenAnsi(s, " ") != "OA")
        return;
    // Starts from the natural order. When the saved order does not fit the present columns,
    // SetOrderArray refuses it and this order remains.
    SetOrderArrayDefault();
    QByteArray entries = s;
    QByteArray fontPart;
    // The font size is optional and follows the last entry. It is cut off first, so that it is not
    // read as part of a width.
    if (const qsizetype caret = s.indexOf('^'); caret >= 0) {
        entries = s.left(caret);
        fontPart = s.mid(caret + 1);
    }
    TManyIntegers order;
    order.fill(0);
    int k = 0;
    while (entries.size() > 2 && k < int(order.size())) {
        // Taking the two numbers off the front shortens entries each time, which ends the loop.
        // The first is the column for position k, the second the width of column k itself.
        order[std::size_t(k)] = int(FetchIntAnsi(entries, "!"));
        SetColumnWidth(k, int(FetchIntAnsi(entries, " ")));
        ++k;
    }
    // Columns that came after the string was saved take their own index. With three saved entries
    // and four columns, position 3 gets column 3 and the order is complete.
    for (int p = k; p < ColumnCount() && p < int(order.size()); ++p)
        order[std::size_t(p)] = p;
    SetOrderArray(order);
    const int size = int(ParseIntOrZeroAnsi(fontPart));
    // A missing size reads as 0 and is ignored, like other sizes up to 5.
    if (size > 5) {
        QFont f = font();
        f.setPointSize(size);
        setFont(f);
    }
    viewport()->update();
    BuildLinkedHeaderSections(nullptr);
    d->headerModified = false;
}

// ---------------------------------------------------------------------------------
// Selection, display

int TDBListViewPreload::SelectedRow() const
{
    int first = -1;
    // The ranges come in no fixed order, so all of them are looked at to find the topmost row. -1
    // means that nothing is selected.
    for (const QItemSelectionRange &r : selectionModel()->selection())
        if (first < 0 || r.top() < first)
            first = r.top();
    return first;
}

int TDBListViewPreload::SelCount() const
{
    // rows, not cells: ranges of whole rows may overlap in their columns only
    std::vector<std::pair<int, int>> spans;
    for (const QItemSelectionRange &r : selectionModel()->selection())
        spans.emplace_back(r.top(), r.bottom());
    // Once sorted, each span adds only the rows behind those already counted. Spans 2 to 5 and 4
    // to 8 add 4 rows and then 6 to 8, which makes 7.
    std::sort(spans.begin(), spans.end());
    int count = 0;
    int covered = -1;
    for (const auto &[top, bottom] : spans) {
        const int from = std::max(top, covered + 1);
        if (bottom >= from)
            count += bottom - from + 1;
        covered = std::max(covered, bottom);
    }
    return count;
}

bool TDBListViewPreload::RowSelected(int row) const
{
    return row >= 0 && row < d->shownRows() && selectionModel()->isRowSelected(row, QModelIndex());
}

void TDBListViewPreload::SetRowSelected(int row, bool selected)
{
    // Does nothing when the row already has the wanted state, so no needless selection signals go
    // out. The limit is the count the view knows, as an index is needed.
    if (row < 0 || row >= d->shownRows() || RowSelected(row) == selected)
        return;
    selectionModel()->select(d->model->index(row, 0), (selected ? QItemSelectionModel::Select
                                                                : QItemSelectionModel::Deselect) |
                                                          QItemSelectionModel::Rows);
}

int TDBListViewPreload::FocusedRow() const
{
    const QModelIndex current = selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// NoUpdate moves the current row without touching the selection. A row outside the list takes the
// focus away altogether.
void TDBListViewPreload::SetFocusedRow(int row)
{
    if (row < 0 || row >= d->shownRows())
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    else
        selectionModel()->setCurrentIndex(d->model->index(row, 0), QItemSelectionModel::NoUpdate);
}

void TDBListViewPreload::SelectAll()
{
    if (!d->multiSelect || d->shownRows() == 0 || ColumnCount() == 0)
        return;
    selectionModel()->select(QItemSelection(d->model->index(0, 0),
                                            d->model->index(d->shownRows() - 1, ColumnCount() - 1)),
                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TDBListViewPreload::ClearSelection()
{
    selectionModel()->clearSelection();
}

// Remembers focus and selection by the rows' Data, which needs Data that identifies a row: a
// UniqueID column, or the caller's word for it. Otherwise nothing is kept, and the next
// PopSelection has no effect.
void TDBListViewPreload::PushSelection(bool DataIsUnique)
{
    d->pushedSelection.clear();
    if (d->uniqueIDCol < 0 && !DataIsUnique)
        return;
    const int focused = FocusedRow();
    d->pushedSelection.push_back(focused >= 0 ? d->rowData(focused) : 0);
    std::vector<int> rows;
    for (const QItemSelectionRange &r : selectionModel()->selection())
        for (int row = r.top(); row <= r.bottom(); ++row)
            rows.push_back(row);
    // Ranges may overlap and come in any order, so the rows are sorted and made unique before
    // their Data is stored.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : rows)
        d->pushedSelection.push_back(d->rowData(row));
}

void TDBListViewPreload::PopSelection()
{
    if (d->pushedSelection.empty())
        return;
    const qintptr focusData = d->pushedSelection.front();
    // A set makes one pass through the rows enough, however many were selected. Data that has
    // vanished is simply not met again, and several rows with the same Data are all selected.
    const QSet<qintptr> selected(d->pushedSelection.begin() + 1, d->pushedSelection.end());
    const int n = ItemsCount();
    int focused = -1;
    std::vector<int> rows;
    for (int r = 0; r < n; ++r) {
        const qintptr data = d->rowData(r);
        if (focused < 0 && data == focusData)
            focused = r;
        if (!selected.isEmpty() && selected.contains(data))
            rows.push_back(r);
    }
    SetFocusedRow(focused);
    if (!rows.empty())
        selectionModel()->select(d->rowsSelection(rows),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TDBListViewPreload::RefreshDisplay()
{
    d->forgetFetch();
    viewport()->update();
}

void TDBListViewPreload::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    // one line of the new font per row, or a row's picture when that is higher
    if (event->type() == QEvent::FontChange) {
        // The 2 is room around a picture, the 4 room around the text. With a line of 16 and
        // pictures of 24 a row becomes 26 high; without pictures it is 20.
        const int pictures = in->smallImages ? in->smallImages->Height() + 2 : 0;
        verticalHeader()->setDefaultSectionSize(std::max(fontMetrics().height() + 4, pictures));
    }
}

void TDBListViewPreload::contextMenuEvent(QContextMenuEvent *event)
{
    if (d->popupMenu) {
        d->popupMenu->popup(event->globalPos());
        event->accept();
        return;
    }
    QTableView::contextMenuEvent(event);
}

void TDBListViewPreload::paintEvent(QPaintEvent *event)
{
    if (!d->watermark.isEmpty()) {
        // Drawn before the base class paints, so the rows lie over the watermark. The painter ends
        // with this block, because a second one on the viewport must not be active at the same
        // time.
        QPainter painter(viewport());
        QFont f = font();
        f.setPointSize(30);
        painter.setFont(f);
        painter.setPen(QColor(128, 128, 128));
        painter.drawText(viewport()->rect(), Qt::AlignCenter | Qt::TextSingleLine, d->watermark);
    }
    QTableView::paintEvent(event);
}

// ---------------------------------------------------------------------------------
// Printing, export and exchange formats

void TDBListViewPreload::createPrivateMenu()
{
    QMenu *menu = new QMenu(this);
    d->privateMenu = menu;
    QAction *print = menu->addAction(u"&drucken"_s);
    print->setObjectName(u"pmPrint"_s);
    QAction *toExcel = menu->addAction(u"Übergabe nach &EXCEL"_s);
    toExcel->setObjectName(u"pmToExcel"_s);
    QAction *selection = menu->addAction(u"Übergabe nach EXCEL (&Markierung)"_s);
    selection->setObjectName(u"pmSelectionToExcel"_s);
    // Brought up to date just before the menu opens, so the selection and the MultiSelect property
    // need not report their changes to it.
    connect(menu, &QMenu::aboutToShow, this, [this, selection] {
        selection->setVisible(MultiSelect());
        selection->setEnabled(SelCount() > 0);
    });
    // Each action runs through RunGuarded with a title of its own, since the called methods may
    // throw and nobody above a menu signal would catch it.
    connect(print, &QAction::triggered, this,
            [this] { RunGuarded(this, u"Drucken"_s, [this] { Print(1.0); }); });
    connect(toExcel, &QAction::triggered, this, [this] {
        RunGuarded(this, u"Übergabe nach Excel"_s,
                   [this] { OLEtoEXCEL(false, false, u"Liste"_s); });
    });
    connect(selection, &QAction::triggered, this, [this] {
        RunGuarded(this, u"Übergabe nach Excel"_s, [this] { OLEtoEXCEL(true, false, u"Liste"_s); });
    });
}

bool TDBListViewPreload::PopupDefault() const
{
    return d->popupDefault;
}

void TDBListViewPreload::SetPopupDefault(bool on)
{
    // The own menu is used only when no menu is set or the own one already is. A menu of the host
    // therefore wins, and the property then stays false. Switching off brings the host's menu
    // back.
    d->popupDefault = on && (!d->popupMenu || d->popupMenu == d->privateMenu);
    d->popupMenu = d->popupDefault ? QPointer<QMenu>(d->privateMenu) : d->hostMenu;
}

QMenu *TDBListViewPreload::PopupMenuPrivate() const
{
    return d->privateMenu;
}

namespace {

// The list's properties and export event on an exporter of its rows.
void setUpExporter(TListExporter &exporter, TDBListViewPreload &list)
{
    // The handler below holds a reference to the list, so the exporter must not outlive it; the
    // callers keep the exporter as a local variable.
    exporter.Options.WYSIWYG = list.WYSIWYG();
    exporter.Options.CellEditEnabled = list.CellEditEnabled();
    // poDefault becomes an empty value, so the exporter can tell "not specified" from portrait.
    exporter.Options.Landscape =
        list.PrinterOrientation() == poDefault
            ? std::nullopt
            : std::optional<bool>(list.PrinterOrientation() == poLandscape);
    if (list.OnExportRow) {
        exporter.OnExportRow = [&list](int row, int &index) { list.OnExportRow(list, row, index); };
    }
}

} // namespace

void TDBListViewPreload::Print(double Zoom)
{
    // The running job lives on the stack of an outer call. It is handed the request, instead of a
    // second job being started on the same printer.
    if (d->printJob) {
        // A print of this list is running (an event handler asked again): once more after it.
        d->printJob->Print(Zoom);
        return;
    }
    if (ItemsCount() == 0)
        return;
    TDBListViewRows rows(*this);
    TListPrinter job(rows, Printer());
    TListPrintOptions &o = job.Options;
    o.Landscape = d->printerOrientation == poDefault
                      ? std::nullopt
                      : std::optional<bool>(d->printerOrientation == poLandscape);
    o.LineHeight = d->printerLineheight;
    o.PrintSelected = d->printSelected;
    o.PrintGrouped = d->printGrouped;
    o.FooterLines = d->footerLines;
    o.WYSIWYG = d->wysiwyg;
    o.GridLines = d->gridLines;
    o.SortColumn = d->sortColumn;
    o.GroupByData = d->sortColType == sctDataAsInt;

    // The host's events get the list as sender; its TopCounter is the print position.
    auto withTop = [this](TListPrinter &j, const std::function<void()> &call) {
        d->topCounter = j.TopCounter;
        call();
        j.TopCounter = d->topCounter;
    };
    // Events are connected only when the host has set a handler, so the printer can tell a missing
    // one and need not call into nothing.
    if (PrintPageHeader) {
        job.Events.PrintPageHeader = [this, withTop](TListPrinter &j, QPainter &c, QRect &r) {
            withTop(j, [&] { PrintPageHeader(*this, c, r); });
        };
    }
    if (PrintPageFooter) {
        job.Events.PrintPageFooter = [this, withTop](TListPrinter &j, QPainter &c, QRect &r) {
            withTop(j, [&] { PrintPageFooter(*this, c, r); });
        };
    }
    if (OnPrintOldSums) {
        job.Events.OnPrintOldSums = [this, withTop](TListPrinter &j, QStringList &t, bool &a) {
            withTop(j, [&] { OnPrintOldSums(*this, t, a); });
        };
    }
    if (OnPrintSums) {
        job.Events.OnPrintSums = [this, withTop](TListPrinter &j, QStringList &t, bool &a) {
            withTop(j, [&] { OnPrintSums(*this, t, a); });
        };
    }
    if (OnPrintGroup) {
        job.Events.OnPrintGroup = [this, withTop](TListPrinter &j, QStringList &t, int cur,
                                                  bool &a) {
            bool print = false;
            withTop(j, [&] { print = OnPrintGroup(*this, t, Item(cur), a); });
            return print;
        };
    }

    d->printJob = &job;
    d->isPrinting = true;
    // Runs however the printing ends, also by an exception. Otherwise printJob would point to a
    // job that no longer exists, and the next Print would use it.
    const auto done = qScopeGuard([this] {
        d->printJob = nullptr;
        d->isPrinting = false;
    });
    job.Print(Zoom);
    d->topCounter = job.TopCounter;
}

void TDBListViewPreload::OLEtoEXCEL(bool SelectedOnly, bool BuildSumFunctions,
                                    const QString &Sheetname)
{
    TDBListViewRows rows(*this);
    TListExporter exporter(rows);
    setUpExporter(exporter, *this);
    exporter.OLEtoEXCEL(SelectedOnly, BuildSumFunctions, Sheetname);
}

void TDBListViewPreload::OLEtoOOCalcInternal(bool SelectedOnly)
{
    TDBListViewRows rows(*this);
    TListExporter exporter(rows);
    setUpExporter(exporter, *this);
    exporter.OLEtoOOCalcInternal(SelectedOnly);
}

void TDBListViewPreload::CopyToClipboard(bool OnlyColumns)
{
    TDBListViewRows rows(*this);
    TListExporter(rows).CopyToClipboard(OnlyColumns);
}

namespace {

QStringList headerCaptions(const TDBListViewPreload &list)
{
    QStringList captions;
    for (int c = 0; c < list.ColumnCount(); ++c)
        captions.append(list.GetHeaderCaption(c));
    return captions;
}

// The items' own texts and Data, as the exchange formats carry them.
TExchangeItemReader itemReader(TDBListViewPreload &list)
{
    // Gives the items' own content and not the cell texts. A row that does not exist leaves the
    // target as it is. Data is carried with 32 bits.
    return [&list](int row, TExchangeItem &item) {
        if (const TListItem *i = list.Item(row)) {
            item.Caption = i->Caption();
            item.SubItems = i->SubItems();
            item.Data = qint32(i->Data());
        }
    };
}

void appendItems(TDBListViewPreload &list, const std::vector<TExchangeItem> &items)
{
    list.ItemsBeginUpdate();
    // Ends the update also when adding an item throws, so the rows added up to then are shown and
    // the depth is right again.
    const auto end = qScopeGuard([&list] { list.ItemsEndUpdate(); });
    for (const TExchangeItem &item : items) {
        TListItem *added = list.AddNewItem();
        added->SetCaption(item.Caption);
        added->SetSubItems(item.SubItems);
        added->SetData(item.Data);
    }
}

} // namespace

void TDBListViewPreload::WriteDAT(const QString &Filename)
{
    WriteDatFile(Filename, headerCaptions(*this), ItemsCount(), itemReader(*this));
}

void TDBListViewPreload::WriteDatQuery()
{
    // The first time, a file in the temporary folder named after the list is suggested; later the
    // last one chosen. A cancelled dialog returns an empty name and keeps the suggestion.
    if (d->lastSavedFile.isEmpty())
        d->lastSavedFile = QDir::tempPath() + u'/' + objectName() + u".dat"_s;
    TFileDialogRequest request;
    request.filter = u"TAB getrennte Datei|*.dat"_s;
    request.defaultExt = u"dat"_s;
    const QFileInfo last(d->lastSavedFile);
    request.initialDir = last.path();
    request.fileName = last.fileName();
    const QString name = PromptSaveFileName(request);
    if (name.isEmpty())
        return;
    d->lastSavedFile = name;
    WriteDAT(name);
}

void TDBListViewPreload::SaveItemsToFile(QIODevice &FileStream)
{
    SaveItemsToStream(FileStream, ItemsCount(), itemReader(*this));
    SetModified(false);
}

void TDBListViewPreload::LoadItemsFromFile(QIODevice &FileStream)
{
    if (d->cached)
        throw Exception(u"TDBListViewPreload.LoadItemsFromFile: Property Cached is set"_s);
    // The stream is read completely before the list is emptied, so when reading throws, the old
    // rows are still there.
    const TLoadedItems loaded = LoadItemsFromStream(FileStream);
    Clear();
    appendItems(*this, loaded.Items);
    SetModified(false);
}

QString TDBListViewPreload::SaveItemsToDBdataStr(QChar aSeparator)
{
    // The leading :: picks the free function; without it the name would mean this method. The
    // texts come through GetCellText, so cached rows, too, are written as their cells read.
    return ::SaveItemsToDBdataStr(
        headerCaptions(*this), ItemsCount(),
        [this](int row, TExchangeItem &item) {
            item.Caption = GetCellText(0, row);
            for (int c = 1; c < ColumnCount(); ++c)
                item.SubItems.append(GetCellText(c, row));
            item.Data = qint32(RowData(row));
        },
        aSeparator);
}

void TDBListViewPreload::LoadItemsFromDBdataStr(const QString &data, QChar aSeparator)
{
    if (d->cached)
        throw Exception(u"TDBListViewPreload.LoadItemsFromDBdataStr: Property Cached is set"_s);
    // Adds to the rows already there, without clearing the list first. The column count is passed
    // along for splitting the string into rows.
    appendItems(*this, ::LoadItemsFromDBdataStr(data, aSeparator, ColumnCount()));
}

void TDBListViewPreload::SaveToFile(QIODevice &) {}

void TDBListViewPreload::LoadFromFile(QIODevice &) {}
