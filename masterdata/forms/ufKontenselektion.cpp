/*
 * Shows account lists on tabs and returns the number and code of the row the user takes. The ID
 * kept in a tab's data selects both the list in Lists and the stored column layout, and the list
 * view fetches its rows through dblDataData instead of holding them. createForm calls the virtual
 * FormCreate for lists and tabs, filters the tabs and then lets TabChange apply layout, row count
 * and sorting. Header changes and sorts mark the layout as dirty, and a timer, a tab change or
 * done stores it. Lists still being read by the background reader get their tab later through
 * listFinished.
 */
#include "masterdata/forms/ufKontenselektion.h"

#include "foundation/UtStrin.h"
#include "foundation/uRegistry.h"
#include "foundation/uTrace.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/forms/FormIcons.h"
#include "masterdata/forms/ufFeldauswahl.h"
#include "masterdata/uPersonenkontenThread.h"
#include "masterdata/uQvPhrases.h"
#include "platform/Codepages.h"
#include "platform/DateTime.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/RunState.h"
#include "ui/DBListViewPreload.h"
#include "ui/KeyboardNavigation.h"
#include "ui/Translator.h"

#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// The key names neither tab nor dialog kind, so all tabs and derived pickers within one section
// share this sort column.
const QString kSortColKey = u"_MCDlg_SortCol"_s;
// How long after the last header resize the layout is stored.
constexpr int kLayoutSaveDelayMs = 400;

// Holds what the selection dialogs share during a run. The three account lists are plain pointers
// set from outside, while the two arrays own their lists.
struct TKontenselektionState
{
    QString SelektionSection = u"Lumerant"_s;
    TKontenList *AuswahlSachkonten = nullptr;
    TKontenList *AuswahlKreditoren = nullptr;
    TKontenList *AuswahlDebitoren = nullptr;
    std::array<TKontenList, 4> AuswahlKSTListen;
    std::array<TKontenList, 10> AuswahlWZListen;
    QPointer<TPersonenkontenThread> PersonenkontenThread;

    // The pointers are merely dropped, since their lists belong to others; the lists held by value
    // are emptied.
    void Reset()
    {
        SelektionSection = u"Lumerant"_s;
        AuswahlSachkonten = nullptr;
        AuswahlKreditoren = nullptr;
        AuswahlDebitoren = nullptr;
        for (TKontenList &list : AuswahlKSTListen)
            list.Clear();
        for (TKontenList &list : AuswahlWZListen)
            list.Clear();
        PersonenkontenThread = nullptr;
    }
};

TKontenselektionState &state()
{
    return RunState<TKontenselektionState>();
}

// The fields the column chooser offers, by dialog kind and tab.
QList<TktoFields> offeredFields(TDlgType type, int tabID)
{
    QList<TktoFields> fields;
    switch (type) {
    case dlgKonto: {
        // The list called left names the fields that are not offered: tabs 0 and 1 lose ledger
        // fields such as ktoPositionBWA, the other tab loses address and bank fields such as
        // ktoOrt and ktoBankIBAN.
        const bool personal = tabID == 0 || tabID == 1;
        const QList<TktoFields> left =
            personal ? QList<TktoFields>{ktoPositionBWA,   ktoFinanzplanGruppe, ktoFreigabedatum,
                                         ktoSummenbildung, ktoFirmaAlpha,       ktoKontenplan}
                     : QList<TktoFields>{ktoKurzanschrift,
                                         ktoOrt,
                                         ktoPLZ,
                                         ktoLand,
                                         ktoKundengruppe,
                                         ktoZahlgruppe,
                                         ktoLoeschdatum,
                                         ktoFordVerbindlSZ,
                                         ktoVertrieb_Eink_Nr,
                                         ktoProfitcenter,
                                         ktoVerkaufsbezirk,
                                         ktoFreigabedatum,
                                         ktoSummenbildung,
                                         ktoBankKonto,
                                         ktoBankBLZ,
                                         ktoFirmaAlpha,
                                         ktoKontenplan,
                                         ktoBankIBAN,
                                         ktoBankBIC};
        // Walks the whole enumeration up to its end mark ktoNone, so a newly added field is
        // offered on these tabs unless it is also put into left.
        for (int f = 0; f < int(ktoNone); ++f)
            if (!left.contains(TktoFields(f)))
                fields.append(TktoFields(f));
        break;
    }
    case dlgKST:
        fields = {ktoFirmennummer,  ktoSatzart,      ktoKontonummer,     ktoKontonummerAlpha,
                  ktoMatchcode,     ktoBezeichnung,  ktoBuchSperrDatVon, ktoStatusAnz,
                  ktoFreigabedatum, ktoGruppenschl1, ktoGruppenschl2,    ktoHirarchiestufe};
        break;
    case dlgWZ:
        fields = {ktoFirmennummer, ktoMatchcode,   ktoBezeichnung,  ktoStatusAnz,
                  ktoSatzart,      ktoKontonummer, ktoSummenbildung};
        std::sort(fields.begin(), fields.end());
        break;
    }
    return fields;
}

// A whole unsigned decimal number, nothing else.
bool readNumber(const QByteArray &text, int &value)
{
    // Nine digits at most keep toInt within range: 999999999 still fits into a 32-bit int, whereas
    // ten digits might not.
    if (text.isEmpty() || text.size() > 9)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    value = text.toInt();
    return true;
}

// A stored tab layout the dialog can show: the full form with at least one column of an
// account field, numeric widths and alignments, and either no sort part or a sort part
// naming one of its columns. Anything else (a width-only layout, cut or mangled text) is
// not used.
bool usableLayout(const QByteArray &stored, QString &why)
{
    if (TrimAnsi(stored).isEmpty()) {
        why = u"leer"_s;
        return false;
    }
    // The tabs between the parts are stored escaped, with '|' or, in the older form, with
    // character 255. A text containing neither cannot hold any columns.
    if (!stored.contains('|') && !stored.contains('\xFF')) {
        why = u"kein Spaltenlayout"_s;
        return false;
    }
    QByteArray s = UnescapeCtrlCharsAnsi(stored, '|');
    if (s.startsWith("WO")) {
        why = u"nur Spaltenbreiten"_s;
        return false;
    }
    int columns = 0;
    // A column is four parts, each ended by a tab: field tag, width, alignment, caption. "0, 53,
    // 0, Firma" reads as field 0, 53 pixels wide, alignment 0. What remains after the last tab is
    // the sort part.
    while (s.contains('\t')) {
        const QByteArray tag = FetchTokenAnsi(s, "\t");
        const QByteArray width = FetchTokenAnsi(s, "\t");
        const QByteArray alignment = FetchTokenAnsi(s, "\t");
        // Three parts are consumed here, so a tab must still follow to end the caption. Without it
        // the text was cut off inside this column.
        if (!s.contains('\t')) {
            why = u"Spalte %1 unvollständig"_s.arg(columns + 1);
            return false;
        }
        FetchTokenAnsi(s, "\t"); // the caption
        int t = 0, w = 0, a = 0;
        if (!readNumber(tag, t) || t >= int(ktoNone)) {
            why = u"Spalte %1: kein Kontenfeld"_s.arg(columns + 1);
            return false;
        }
        if (!readNumber(width, w) || w > 5000 || !readNumber(alignment, a) || a > 2) {
            why = u"Spalte %1: Breite oder Ausrichtung ungültig"_s.arg(columns + 1);
            return false;
        }
        ++columns;
    }
    if (columns == 0) {
        why = u"keine Spalte"_s;
        return false;
    }
    // A layout without a sort part is complete as well.
    if (s.isEmpty())
        return true;
    // "<column>S<order>S"
    const qsizetype first = s.indexOf('S');
    const qsizetype second = first < 0 ? -1 : s.indexOf('S', first + 1);
    int column = 0, order = 0;
    QByteArray col = first < 0 ? QByteArray() : s.left(first);
    const bool none = col == "-1";
    // "0S0S" gives first = 1 and second = 3, which is the last character, so column 0 and order 0
    // are accepted. The column is a position, not a field tag: with three columns "2S0S" passes
    // and "3S0S" fails. "-1" stands for no sorting. A missing 'S' makes second -1, which the first
    // comparison already rejects.
    if (second != s.size() - 1 || (!none && !readNumber(col, column)) ||
        !readNumber(s.mid(first + 1, second - first - 1), order) || order > 1 ||
        (!none && column >= columns)) {
        why = u"Sortierung ungültig"_s;
        return false;
    }
    return true;
}

QString phraseOfTab(int id)
{
    switch (id) {
    case 0:
        return PhraseDebitoren();
    case 1:
        return PhraseKreditoren();
    default:
        return PhraseSachkonten();
    }
}

QColor colorOfBGR(quint32 bgr)
{
    // The lowest byte is red and the third one blue, the reverse of Qt's own RGB value: 0x0000FF
    // becomes pure red.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

} // namespace

// This and the following accessors return references, so the program sets the values by
// assignment. FormCreate copies the three account list pointers into Lists once, so a later
// assignment does not reach an open dialog; the section name is read afresh at each registry
// access.
QString &SelektionSection()
{
    return state().SelektionSection;
}

TKontenList *&AuswahlSachkonten()
{
    return state().AuswahlSachkonten;
}

TKontenList *&AuswahlKreditoren()
{
    return state().AuswahlKreditoren;
}

TKontenList *&AuswahlDebitoren()
{
    return state().AuswahlDebitoren;
}

std::array<TKontenList, 4> &AuswahlKSTListen()
{
    return state().AuswahlKSTListen;
}

std::array<TKontenList, 10> &AuswahlWZListen()
{
    return state().AuswahlWZListen;
}

// The QPointer turns null by itself when the reader is deleted, and the dialog then treats the
// personal accounts as finished.
QPointer<TPersonenkontenThread> &PersonenkontenThread()
{
    return state().PersonenkontenThread;
}

// Paints each row as the form's dblDataCustomDrawItem says.
class TfKontenselektion::TRowDelegate : public QStyledItemDelegate
{
public:
    TRowDelegate(TfKontenselektion *form) : QStyledItemDelegate(form), m_form(form) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Has to follow the base call, which fills the option from the model and would otherwise
        // overwrite the row colours.
        m_form->dblDataCustomDrawItem(index.row(), option->palette, option->backgroundBrush);
    }

private:
    TfKontenselektion *m_form;
};

// Builds controls and connections only. Lists and tabs must wait for createForm, because a virtual
// FormCreate called from a constructor would not reach the derived picker.
TfKontenselektion::TfKontenselektion(TCreateKey, QWidget *AOwner, TFirmenListItem *FirmenListItem,
                                     TValidLists pValidLists, int pDefaultPage)
    : QDialog(AOwner), AktFirma(FirmenListItem), DefaultPage(pDefaultPage), ValidLists(pValidLists),
      DlgType(dlgKonto), RegSubkey(u"_KontenAuswahl"_s)
{
    setObjectName(u"fKontenselektion"_s);
    setWindowTitle(u"Kontenauswahl"_s);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->setSpacing(4);

    auto *Panel1 = new QWidget(this);
    Panel1->setObjectName(u"Panel1"_s);
    Panel1->setFixedHeight(33);
    auto *buttons = new QHBoxLayout(Panel1);
    buttons->setContentsMargins(0, 2, 0, 2);
    buttons->setSpacing(2);
    const auto toolButton = [Panel1](const QString &name, const QString &text, TFormIcon icon,
                                     const QString &hint) {
        auto *button = new QToolButton(Panel1);
        button->setObjectName(name);
        button->setText(text);
        button->setIcon(FormIcon(icon, Panel1));
        button->setToolTip(hint);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        return button;
    };
    sbPrint =
        toolButton(u"sbPrint"_s, u"Drucken"_s, TFormIcon::Print, u"Kontenrahmen ausdrucken"_s);
    btOK = toolButton(u"btOK"_s, u"Übernehmen"_s, TFormIcon::Check,
                      u"Das markierte Konto übernehmen (F3)"_s);
    sbFeldauswahl =
        toolButton(u"sbFeldauswahl"_s, u"Felder"_s, TFormIcon::Columns, u"Felder auswählen"_s);
    sbClose = toolButton(u"sbClose"_s, u"Schließen"_s, TFormIcon::Close,
                         u"Ohne Auswahl schließen (Esc)"_s);
    buttons->addWidget(sbPrint);
    buttons->addWidget(btOK);
    buttons->addWidget(sbFeldauswahl);
    buttons->addStretch(1);
    buttons->addWidget(sbClose);
    layout->addWidget(Panel1);

    Tab = new QTabBar(this);
    Tab->setObjectName(u"Tab"_s);
    Tab->setExpanding(false);
    Tab->setDrawBase(false);
    Tab->setUsesScrollButtons(true);
    layout->addWidget(Tab);

    dblData = new TDBListViewPreload(this);
    dblData->setObjectName(u"dblData"_s);
    dblData->SetReadOnly(true);
    dblData->SetPreloadAuto(false);
    dblData->SetOwnerData(true);
    dblData->setItemDelegate(new TRowDelegate(this));
    // dblDataCustomDrawItem takes the palette's base colour for every second row, so it is fixed
    // to white here and does not follow the desktop theme.
    QPalette white = dblData->palette();
    white.setColor(QPalette::Base, Qt::white);
    dblData->setPalette(white);
    layout->addWidget(dblData, 1);

    resize(555, 316);

    dblData->OnData = [this](TDBListViewPreload &, TListItem &item) { dblDataData(item); };
    dblData->OnBeforeSort = [this](TDBListViewPreload &, int, TSortOrder, TSortColType) {
        dblDataBeforeSort();
    };
    dblData->OnAfterSort = [this](TDBListViewPreload &, int col, TSortOrder order, TSortColType) {
        dblDataAfterSort(col, int(order));
    };
    dblData->OnHeaderSized = [this](TDBListViewPreload &, int, int) { dblDataHeaderSized(); };

    m_layoutTimer = new QTimer(this);
    m_layoutTimer->setObjectName(u"timLayout"_s);
    m_layoutTimer->setSingleShot(true);
    m_layoutTimer->setInterval(kLayoutSaveDelayMs);
    // Each start() restarts the single-shot timer, so dragging a header edge leads to one store
    // 400 ms after the last change instead of one for each step.
    connect(m_layoutTimer, &QTimer::timeout, this,
            [this] { RunGuarded(this, u"Kontenauswahl"_s, [this] { saveLayout(); }); });

    const auto guarded = [this](void (TfKontenselektion::*handler)()) {
        return
            [this, handler] { RunGuarded(this, u"Kontenauswahl"_s, [&] { (this->*handler)(); }); };
    };
    connect(sbPrint, &QToolButton::clicked, this, guarded(&TfKontenselektion::sbPrintClick));
    connect(btOK, &QToolButton::clicked, this, guarded(&TfKontenselektion::dblDataKey_Enter));
    connect(sbFeldauswahl, &QToolButton::clicked, this,
            guarded(&TfKontenselektion::sbFeldauswahlClick));
    connect(sbClose, &QToolButton::clicked, this, guarded(&TfKontenselektion::sbCloseClick));
    connect(dblData, &QAbstractItemView::doubleClicked, this,
            guarded(&TfKontenselektion::dblDataKey_Enter));
    // The signal also fires when code adds, removes or selects tabs. m_changingTabs masks those
    // cases, since the lists may not be set up yet or the caller runs TabChange itself.
    connect(Tab, &QTabBar::currentChanged, this, [this] {
        if (!m_changingTabs)
            RunGuarded(this, u"Kontenauswahl"_s, [this] { TabChange(true); });
    });

    KeybNav1 = new TKeybNav(this);
    KeybNav1->setObjectName(u"KeybNav1"_s);
    KeybNav1->SetCaptureESC(true);
    KeybNav1->SetOKKey(QKeyCombination(Qt::NoModifier, Qt::Key_F3));
    // Return in the list takes the account instead of moving to the next control
    KeybNav1->SetOnFormKeyDown([this](QObject *, int &key, Qt::KeyboardModifiers shift) {
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && shift == Qt::NoModifier &&
            focusWidget() == dblData) {
            // The key is cleared through the reference, so the navigation does not go on to handle
            // the Return that has just been used here.
            key = 0;
            RunGuarded(this, u"Kontenauswahl"_s, [this] { dblDataKey_Enter(); });
        }
    });
    Translator1 = new TTranslator(this);
    Translator1->setObjectName(u"Translator1"_s);
    Translator1->SetUseCache(true);
    Translator1->SetTranslatorFunc([](TTranslator *, int, const QString &, const QString &,
                                      const QString &caption, QString &, QString &,
                                      TModes) { return caption; });
}

// The child widgets are destroyed by the base class after this class's own members are gone. A
// callback fired by the list view at that point would use a half-destroyed form, hence the
// handlers are removed first.
TfKontenselektion::~TfKontenselektion()
{
    // the list view outlives nothing it calls back into
    dblData->OnData = nullptr;
    dblData->OnBeforeSort = nullptr;
    dblData->OnAfterSort = nullptr;
    dblData->OnHeaderSized = nullptr;
}

// Second stage of construction, to be run once the object is complete. The flag stays set until
// all tabs stand, so no layout is applied for a tab that is about to be removed.
void TfKontenselektion::createForm()
{
    m_changingTabs = true;
    FormCreate();
    // a derived picker's texts are its own
    Translator1->SetFormID(objectName());
    // a tab without its list or not allowed goes, unless it is the last one
    for (int i = Tab->count() - 1; i >= 0; --i) {
        // Runs from the end because removing a tab shifts those behind it. If no tab qualifies,
        // the first one is left over: of three, the third and second go and the first stays.
        const int id = Tab->tabData(i).toInt();
        const bool keep = id >= 0 && id < KontenselektionListCount && Lists[std::size_t(id)] &&
                          ValidLists.Contains(id);
        if (!keep && Tab->count() > 1)
            Tab->removeTab(i);
    }
    m_changingTabs = false;
    // Applies the layout of the opening tab, including the sort part in it. The stored sort column
    // is set only after that, or the layout would replace it, and TabChange(false) then sorts
    // again without rebuilding the columns.
    GotoTabID(DefaultPage);
    dblData->SetSortColumn(GetHKLocalInteger(SelektionSection(), kSortColKey, 0));
    TabChange(false);

    // personal-account tabs still being read appear when the reader hands them over
    TPersonenkontenThread *reader = PersonenkontenThread();
    // The dialog is the connection's context object, so a signal from the reader's thread is
    // delivered in the dialog's thread, and the connection ends with the dialog.
    if (DlgType == dlgKonto && reader && (!reader->FinishedDebit() || !reader->FinishedKredit()))
        connect(reader, &TPersonenkontenThread::ListFinished, this, [this](int satzart) {
            RunGuarded(this, u"Kontenauswahl"_s, [&] { listFinished(satzart); });
        });
}

// All three lists are entered even while the reader is still filling them, but an unfinished one
// gets no tab. findPreset skips lists without a tab, and listFinished adds the tab later.
void TfKontenselektion::FormCreate()
{
    ListFirmennummer = AktFirma ? AktFirma->Firmennummer : 0;
    Lists.fill(nullptr);
    Lists[0] = AuswahlDebitoren();
    Lists[1] = AuswahlKreditoren();
    Lists[2] = AuswahlSachkonten();
    ClearTabs();
    TPersonenkontenThread *reader = PersonenkontenThread();
    if (!reader || reader->FinishedDebit())
        AddTab(PhraseDebitoren(), 0);
    if (!reader || reader->FinishedKredit())
        AddTab(PhraseKreditoren(), 1);
    AddTab(PhraseSachkonten(), 2);
}

void TfKontenselektion::AddTab(const QString &caption, int id)
{
    // The old value is put back rather than false, because createForm holds the flag across
    // several of these calls.
    const bool was = std::exchange(m_changingTabs, true);
    const int i = Tab->addTab(caption);
    // The ID is kept with the tab because positions shift when a tab is missing: with only the
    // third tab shown, ID 2 stands at position 0.
    Tab->setTabData(i, id);
    m_changingTabs = was;
}

void TfKontenselektion::ClearTabs()
{
    const bool was = std::exchange(m_changingTabs, true);
    while (Tab->count() > 0)
        Tab->removeTab(Tab->count() - 1);
    m_changingTabs = was;
}

int TfKontenselektion::tabIndexOf(int id) const
{
    for (int i = 0; i < Tab->count(); ++i)
        if (Tab->tabData(i).toInt() == id)
            return i;
    return -1;
}

int TfKontenselektion::CurTabID() const
{
    const int i = Tab->currentIndex();
    if (i < 0 || i >= Tab->count())
        return -1;
    return Tab->tabData(i).toInt();
}

void TfKontenselektion::GotoTabID(int ID)
{
    // The signal is masked and TabChange called directly. That applies the layout exactly once,
    // even when the tab is already the current one and currentChanged would not fire.
    const auto open = [this](int index) {
        const bool was = std::exchange(m_changingTabs, true);
        Tab->setCurrentIndex(index);
        m_changingTabs = was;
        TabChange(true);
    };
    const int i = tabIndexOf(ID);
    // An ID without a tab falls back to the first tab; with no tabs at all the index is -1 and the
    // view ends up empty.
    open(i >= 0 ? i : (Tab->count() > 0 ? 0 : -1));
}

TKontenList *TfKontenselektion::CurrentList() const
{
    const int id = CurTabID();
    return id >= 0 && id < KontenselektionListCount ? Lists[std::size_t(id)] : nullptr;
}

// A row in the view is the same position in the list, so sorting has to reorder the list itself.
// Rows out of range, such as -1 for no selection, give null.
TKontenListItem *TfKontenselektion::EntryAt(int row) const
{
    const TKontenList *list = CurrentList();
    return list && row >= 0 && row < list->Count() ? list->Items(row) : nullptr;
}

QString TfKontenselektion::LayoutKey(int tabID) const
{
    // Tab 2 of the plain account dialog yields "_KontenAuswahl2". A derived picker sets its own
    // RegSubkey and so keeps its layouts apart.
    return RegSubkey + QString::number(tabID);
}

// Three columns with the field tags 0, 3 and 10, widths 53, 80 and 279, sorted by the first of
// them.
QByteArray TfKontenselektion::DefaultLayout()
{
    // the older stored form: character 255 as the escape character
    QByteArray raw = "0\t53\t0\tFirma\t3\t80\t1\tKonto\t10\t279\t0\tBezeichnung\t0S0S";
    return EscapeCtrlCharsAnsi(raw, '\xFF');
}

QByteArray TfKontenselektion::storedLayout(int tabID) const
{
    // A missing entry gives the default layout through the call's default value and passes the
    // check silently. Only an entry that exists but cannot be used is reported, and it is not
    // overwritten here.
    const QString key = LayoutKey(tabID);
    const QByteArray stored = GetHKLocal(SelektionSection(), key, DefaultLayout());
    QString why;
    if (usableLayout(stored, why))
        return stored;
    TraceMsg(tkWarning, 0,
             u"TfKontenselektion.TabChange: das Spaltenlayout ["_s + SelektionSection() + u"] "_s +
                 key + u" ist unbrauchbar ("_s + why + u"), Standardlayout verwendet"_s,
             Cp1252::toUnicode(stored));
    return DefaultLayout();
}

void TfKontenselektion::saveLayout()
{
    // -1 means that a layout is just being applied or no tab is open, so there is nothing that
    // belongs to a key.
    if (m_layoutTab < 0)
        return;
    m_layoutDirty = false;
    const QString key = LayoutKey(m_layoutTab);
    const QByteArray layout = dblData->BuildSaveString(false);
    // Compares with the stored text first, so an unchanged layout causes no write.
    if (GetHKLocal(SelektionSection(), key, QByteArray(), true) != layout)
        SetHKLocal(SelektionSection(), key, layout);
}

// With true the columns are rebuilt from the layout of the current tab; with false only row count,
// sorting and display are renewed. m_layoutTab still names the old tab when the dirty layout is
// saved, so it lands under the right key.
void TfKontenselektion::TabChange(bool fromTab)
{
    if (fromTab) {
        // what was changed on the tab left behind is kept first
        if (m_layoutDirty)
            saveLayout();
        const int id = CurTabID();
        // without any tab there is no key to keep a layout under
        const QByteArray layout = id >= 0 ? storedLayout(id) : DefaultLayout();
        // The current tab is already the new one here. Emptying the view first keeps rows counted
        // for the old list from being requested while the columns change.
        dblData->SetItemsCount(0);
        m_layoutTab = -1; // nothing is stored while the layout is applied
        dblData->BuildListview(layout);
        dblData->Preload(false);
        // Set only after the rebuild, since header and sort callbacks during it would otherwise
        // mark the layout as changed by the user.
        m_layoutTab = id;
    }
    TKontenList *list = CurrentList();
    dblData->SetItemsCount(list ? list->Count() : 0);
    // The view does not sort the entries itself: this leads to dblDataAfterSort, which sorts the
    // list.
    dblData->ReSort();
    dblData->RefreshDisplay();
}

void TfKontenselektion::dblDataData(TListItem &Item)
{
    const TKontenListItem *entry = EntryAt(Item.Index());
    if (!entry)
        return;
    QStringList subItems;
    // The column's tag is the field number, so the right text follows a column wherever the user
    // moves it. A tag outside the field range gives an empty cell but keeps its place among the
    // sub-items.
    for (int c = 0; c < dblData->ColumnCount(); ++c) {
        const int tag = dblData->Column(c)->Tag();
        const QString text =
            tag >= 0 && tag < int(ktoNone) ? entry->GetFieldValue(TktoFields(tag)) : QString();
        if (c == 0)
            Item.SetCaption(text);
        else
            subItems.append(text);
    }
    Item.SetSubItems(subItems);
    // Stores the address of the list's own entry, not a copy, so it is valid only as long as the
    // list keeps that entry.
    Item.SetData(reinterpret_cast<qintptr>(entry));
    Item.SetImageIndex(entry->Status);
}

void TfKontenselektion::dblDataCustomDrawItem(int row, QPalette &palette, QBrush &background) const
{
    // Rows count from 0: rows 1, 3 and 5 get the white base, rows 0, 2 and 4 the tinted colour.
    background = (row % 2 == 1) ? palette.color(QPalette::Base) : colorOfBGR(AlternateRowColor);
    const TKontenListItem *entry = EntryAt(row);
    if (entry && entry->IsLocked(Now()))
        palette.setColor(QPalette::Text, QColor(Qt::red));
}

void TfKontenselektion::dblDataBeforeSort()
{
    // Remembers the entry and not its row number, because sorting moves it to another row.
    m_sortKeep = EntryAt(dblData->SelectedRow());
}

void TfKontenselektion::dblDataAfterSort(int ACol, int ASortOrder)
{
    // Taken and cleared in one step, also ahead of the early return, so a later sort cannot pick
    // up an outdated pointer.
    const TKontenListItem *keep = std::exchange(m_sortKeep, nullptr);
    if (ACol == -1)
        return;
    TKontenList *list = CurrentList();
    const TListColumn *column = dblData->Column(ACol);
    if (list && column && column->Tag() >= 0 && column->Tag() < int(ktoNone)) {
        const TKontoSortOrder order =
            ASortOrder == soDescending ? sokontoDescending : sokontoAscending;
        const TktoFields by = TktoFields(column->Tag());
        // The sort is stable: the same key again gives the same order, so a list this
        // dialog sorted by it already is left alone (the open of a 50,000-row tab sorts
        // once, not at every step of applying its layout).
        const TSortDone done{list, by, order, list->Count()};
        // The record includes the entry count, so a list that has grown since is sorted again even
        // for the same field and order.
        if (!m_sortsDone.contains(done)) {
            list->SetSortOrder(order);
            list->SetSortBy(by);
            list->SortList();
            // A list can be in one order at a time, so its older record must go. Sorting by
            // number, then by name, then by number again really sorts three times.
            m_sortsDone.removeIf([list](const TSortDone &d) { return d.list == list; });
            m_sortsDone.append(done);
        }
        dblData->RefreshDisplay();
        if (keep)
            selectEntry(keep, false);
    }
    // The sort column is part of the saved layout, so a sort counts as a layout change like a
    // resized header.
    dblDataHeaderSized();
}

void TfKontenselektion::dblDataHeaderSized()
{
    if (m_layoutTab < 0)
        return;
    m_layoutDirty = true;
    m_layoutTimer->start();
}

void TfKontenselektion::dblDataKey_Enter()
{
    const TKontenListItem *entry = EntryAt(dblData->SelectedRow());
    // Without a selected row the dialog stays open and the previous number and code are kept.
    if (!entry)
        return;
    // Writes the fields directly, since the setters would start a new search and move the
    // selection.
    fKontoNr = entry->Kontonummer;
    fKontoNrAlpha = entry->KontonummerAlpha;
    done(mrOk);
}

void TfKontenselektion::sbCloseClick()
{
    done(mrCancel);
}

void TfKontenselektion::sbPrintClick()
{
    // the list's caption heads the printout
    dblData->setWindowTitle(Tab->tabText(Tab->currentIndex()));
    dblData->Print(1);
}

// Accepting, cancelling and closing the window all end here, so a layout change still waiting for
// the timer is stored first. The sort column is kept after a cancel too.
void TfKontenselektion::done(int result)
{
    m_layoutTimer->stop();
    if (m_layoutDirty)
        saveLayout();
    SetHKLocalInteger(SelektionSection(), kSortColKey, dblData->SortColumn());
    QDialog::done(result);
}

void TfKontenselektion::sbFeldauswahlClick()
{
    const int tabID = CurTabID();
    dblData->SetPreloadAbort(true);
    TfFeldauswahl chooser(this, nullptr, dblData, lvoColumns);
    // the account fields take the place of the list's own columns
    chooser.Cols.clear();
    for (const TktoFields field : offeredFields(DlgType, tabID)) {
        const TFieldProperties &props = KontoFieldProperties(field);
        TCol entry;
        entry.Caption = props.Name;
        entry.DisplayName = props.DispName;
        entry.Width = props.Width;
        entry.Alignment = props.Alignment;
        entry.Tag = int(field);
        const int column = dblData->FindColumnTag(entry.Tag);
        // A field already shown keeps its present width in the chooser; the others start with the
        // width from their field properties.
        if (column >= 0)
            entry.Width = dblData->GetColumnWidth(column);
        chooser.Cols.append(entry);
    }
    chooser.FillSrcDst();
    if (chooser.exec() == QDialog::Accepted) {
        // The chooser has already rebuilt the columns in the view, so they are stored at once
        // under this tab, and TabChange(false) refills the rows without applying a layout again.
        m_layoutTab = tabID;
        saveLayout();
        TabChange(false);
    }
}

void TfKontenselektion::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // a preset made before the dialog had its size is brought to the middle now
    const int row = dblData->FocusedRow();
    if (row >= 0 && dblData->RowSelected(row))
        dblData->scrollTo(dblData->model()->index(row, 0), QAbstractItemView::PositionAtCenter);
}

void TfKontenselektion::focusList()
{
    // may fail while the dialog is not shown yet; that is of no account
    dblData->setFocus(Qt::OtherFocusReason);
}

// Looks for the same object by address in the current list, because its row depends on the
// sorting. A null entry, or one from another tab's list, just clears the selection.
void TfKontenselektion::selectEntry(const TKontenListItem *entry, bool centre)
{
    const TKontenList *list = CurrentList();
    int row = -1;
    if (list && entry) {
        for (int i = 0; i < list->Count(); ++i) {
            if (list->Items(i) == entry) {
                row = i;
                break;
            }
        }
    }
    dblData->ClearSelection();
    dblData->SetFocusedRow(row);
    if (row < 0)
        return;
    dblData->SetRowSelected(row, true);
    dblData->scrollTo(dblData->model()->index(row, 0), centre ? QAbstractItemView::PositionAtCenter
                                                              : QAbstractItemView::EnsureVisible);
}

// Preselects an account by number. A new value of 0 starts no search and clears the selection; the
// value already held changes nothing.
void TfKontenselektion::SetKontoNr(int Value)
{
    if (Value == fKontoNr)
        return;
    fKontoNr = Value;
    m_presetByCode = false;
    findPreset(true);
}

void TfKontenselektion::SetKontoNrAlpha(const QString &Value)
{
    if (Value == fKontoNrAlpha)
        return;
    fKontoNrAlpha = Value;
    // Whichever setter last received a new value decides whether findPreset, also when repeated
    // for a late list, searches by code or by number.
    m_presetByCode = true;
    findPreset(true);
}

// Searches the shown tabs in ascending ID order and takes the first hit, so an account present in
// several lists is selected on the lowest tab. If nothing is found, always = true clears the
// selection, while false leaves tab, selection and focus as they are.
bool TfKontenselektion::findPreset(bool always)
{
    TKontenListItem *found = nullptr;
    int foundTab = -1;
    const bool byNumber = !m_presetByCode && fKontoNr != 0;
    const bool byCode = m_presetByCode && !fKontoNrAlpha.isEmpty();
    // only the lists whose tabs are shown: a list still being read is not touched
    for (int id = 0; id < KontenselektionListCount && (byNumber || byCode) && !found; ++id) {
        const TKontenList *list = Lists[std::size_t(id)];
        if (!list || tabIndexOf(id) < 0)
            continue;
        if (byNumber) {
            found = list->FindItem(ListFirmennummer, fKontoNr);
        } else {
            for (int i = 0; i < list->Count() && !found; ++i) {
                TKontenListItem *item = list->Items(i);
                // A ListFirmennummer of 0 accepts the entries of any company.
                if ((ListFirmennummer == 0 || item->Firmennummer == ListFirmennummer) &&
                    item->KontonummerAlpha == fKontoNrAlpha)
                    found = item;
            }
        }
        if (found)
            foundTab = id;
    }
    if (!found && !always)
        return false;
    // The tab must change before the selection, because selectEntry searches only the list of the
    // current tab.
    if (found && foundTab != CurTabID())
        GotoTabID(foundTab);
    selectEntry(found, true);
    focusList();
    return found != nullptr;
}

void TfKontenselektion::listFinished(int satzart)
{
    // Record kind 2 belongs to tab 1, any other kind to tab 0.
    const int id = satzart == 2 ? 1 : 0;
    // Also makes a repeated signal harmless: once the tab stands, nothing is inserted a second
    // time.
    if (tabIndexOf(id) >= 0 || !Lists[std::size_t(id)] || !ValidLists.Contains(id))
        return;
    // the list may have been refilled since this dialog last sorted it
    m_sortsDone.removeIf(
        [this, id](const TSortDone &d) { return d.list == Lists[std::size_t(id)]; });
    // Keeps the tabs in ID order whichever list finishes first. With only tab 2 shown, ID 1 goes
    // in front of it, and a later ID 0 goes in front of both.
    int at = Tab->count();
    for (int i = 0; i < Tab->count(); ++i) {
        if (Tab->tabData(i).toInt() > id) {
            at = i;
            break;
        }
    }
    const int openID = CurTabID();
    m_changingTabs = true;
    const int index = Tab->insertTab(at, phraseOfTab(id));
    Tab->setTabData(index, id);
    // a tab that stood only because one must stay gives way to the allowed one
    bool placeholderLeft = false;
    for (int i = Tab->count() - 1; i >= 0; --i) {
        // If only list 0 is allowed but was still being read, createForm had to leave tab 2
        // standing. Now that tab 0 exists, tab 2 is removed, and as it was the open one, GotoTabID
        // switches to the new tab.
        const int other = Tab->tabData(i).toInt();
        if (other != id && !ValidLists.Contains(other)) {
            placeholderLeft = placeholderLeft || other == openID;
            Tab->removeTab(i);
        }
    }
    // Inserting in front of the open tab shifts its position, so it is selected again by ID. Its
    // list is still the one on display, so no TabChange is needed.
    if (!placeholderLeft)
        Tab->setCurrentIndex(tabIndexOf(openID));
    m_changingTabs = false;
    if (placeholderLeft)
        GotoTabID(id);
    // a preset account that only the new list holds is selected, unless the user has
    // chosen a row meanwhile
    if (dblData->SelCount() == 0)
        findPreset(false);
}

// Places the dialog just below a control, four pixels in from its left edge, and moves it back if
// it would leave the screen's usable area.
void TfKontenselektion::PosXY(const QWidget *ctrl)
{
    if (!ctrl)
        return;
    const QWidget *parent = ctrl->parentWidget();
    const QPoint local(ctrl->x() + 4, ctrl->y() + ctrl->height() + 4);
    QPoint pos =
        parent ? parent->mapToGlobal(local) : ctrl->mapToGlobal(QPoint(4, ctrl->height() + 4));
    const QScreen *screen = ctrl->screen() ? ctrl->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        const QSize size = frameGeometry().size();
        // QRect::right() is the last pixel inside, hence the + 1. On an area from 0 to 1919 a
        // dialog 555 wide at x = 1500 would end at 2055, beyond 1920, and is moved to 1365.
        if (pos.x() + size.width() > area.right() + 1)
            pos.setX(area.right() + 1 - size.width());
        if (pos.y() + size.height() > area.bottom() + 1)
            pos.setY(area.bottom() + 1 - size.height());
    }
    move(pos);
}
