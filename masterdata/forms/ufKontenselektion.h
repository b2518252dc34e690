#pragma once

// The dialog "Kontenauswahl": the user picks an account from the debtors, creditors or
// general-ledger accounts of the current company, one tab per list. The lists are the
// process-wide account lists (the unit's AuswahlDebitoren, AuswahlKreditoren,
// AuswahlSachkonten); the dialog shows them without copying, through an owner-data list
// view, so opening it costs the same for 50 and for 50,000 accounts. The caller presets
// the account (KontoNr or KontoNrAlpha), places the dialog below an input field (PosXY),
// shows it modally and reads the chosen account back after OK.
//
// The same form is the base of the cost-object and value-line pickers: they override
// FormCreate to bind their own lists and tabs (AddTab), set DlgType and RegSubkey, and
// are made through Create<TDerived>(…), which runs FormCreate once the object is whole.
// A derived picker gives itself its own object name (the form's name) in FormCreate: the
// translator files its texts under it.
//
// Each tab keeps its column layout in the settings (section SelektionSection(), key
// RegSubkey + tab identifier); a stored layout that cannot be read is ignored with a
// warning trace and the default layout "Firma", "Konto", "Bezeichnung" is used. Sorting by
// a column header sorts the list itself. "Drucken" (sbPrint) prints the open tab's list as
// it is shown, headed by the tab's text.
//
// The background reader of the personal accounts (PersonenkontenThread()) fills the
// debtor and creditor lists while the program runs. The dialog never waits for it and
// never touches a list the reader has not handed over: such a tab is missing at first and
// appears when the reader reports the list finished, also while the dialog is open.
//
// Main thread only.

#include "masterdata/MorvekKontenstamm32TypeDef.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QBrush>
#include <QtGui/QPalette>
#include <QtWidgets/QDialog>

#include <array>
#include <initializer_list>
#include <memory>
#include <utility>

class QTabBar;
class QTimer;
class QToolButton;
class TDBListViewPreload;
class TFirmenListItem;
class TKeybNav;
class TListItem;
class TPersonenkontenThread;
class TTranslator;

enum TDlgType { dlgKonto = 0, dlgKST = 1, dlgWZ = 2 };

// Tab identifiers 0 to 9 (the index of a tab's list in Lists).
inline constexpr int KontenselektionListCount = 10;

// A set of tab identifiers 0 to 9.
class TValidLists
{
public:
    constexpr TValidLists() = default;
    constexpr TValidLists(std::initializer_list<int> ids)
    {
        for (int id : ids)
            Include(id);
    }
    static constexpr TValidLists All() { return TValidLists(0x3FF); }

    constexpr bool Contains(int id) const
    {
        return id >= 0 && id < KontenselektionListCount && (m_bits & (1u << id)) != 0;
    }
    constexpr void Include(int id)
    {
        if (id >= 0 && id < KontenselektionListCount)
            m_bits |= 1u << id;
    }
    constexpr void Exclude(int id)
    {
        if (id >= 0 && id < KontenselektionListCount)
            m_bits &= ~(1u << id);
    }
    constexpr unsigned Bits() const { return m_bits; }
    constexpr bool operator==(const TValidLists &) const = default;

private:
    explicit constexpr TValidLists(unsigned bits) : m_bits(bits) {}
    unsigned m_bits = 0;
};

// ---- Unit state (process-wide, main thread) ---------------------------------------------

// The settings section of all pickers and their layouts ("Lumerant" at start); the
// program may set its own.
QString &SelektionSection();
// The lists the account dialog shows. Not owned: the company switch and the background
// reader store the lists of the account readers here (nullptr at start).
TKontenList *&AuswahlSachkonten();
TKontenList *&AuswahlKreditoren();
TKontenList *&AuswahlDebitoren();
// The lists of the cost-object picker (4) and the value-line picker (10), owned here,
// filled per company by the program.
std::array<TKontenList, 4> &AuswahlKSTListen();
std::array<TKontenList, 10> &AuswahlWZListen();
// The running or last background reader of the personal accounts; the program starts
// and frees it (the reference follows: it is null once the reader is gone).
QPointer<TPersonenkontenThread> &PersonenkontenThread();

class TfKontenselektion : public QDialog
{
    Q_OBJECT

protected:
    // Only Create makes a dialog, so that FormCreate always runs (derived forms take it in
    // their constructor and hand it on).
    class TCreateKey
    {
        friend class TfKontenselektion;
        TCreateKey() = default;
    };

public:
    // Makes the dialog (or a derived picker) for the company (may be nullptr), with the
    // tabs whose identifiers pValidLists allows (at least one tab stays), and opens the
    // tab pDefaultPage. A derived picker may take more arguments (its data), handed on
    // after these.
    template <class TForm = TfKontenselektion, class... TMore>
    static std::unique_ptr<TForm> Create(QWidget *AOwner, TFirmenListItem *FirmenListItem,
                                         TValidLists pValidLists, int pDefaultPage, TMore &&...More)
    {
        std::unique_ptr<TForm> form(new TForm(TCreateKey(), AOwner, FirmenListItem, pValidLists,
                                              pDefaultPage, std::forward<TMore>(More)...));
        form->createForm();
        return form;
    }

    TfKontenselektion(TCreateKey, QWidget *AOwner, TFirmenListItem *FirmenListItem,
                      TValidLists pValidLists, int pDefaultPage);
    ~TfKontenselektion() override;

    // Places the dialog 4 pixels right of the control's left edge and 4 pixels below it,
    // kept inside the screen on the right and at the bottom.
    void PosXY(const QWidget *ctrl);
    // The identifier of the open tab; -1 when none.
    int CurTabID() const;
    // Opens the first tab with that identifier, else the first tab.
    void GotoTabID(int ID);

    // The chosen account (preset: selects it on its tab); -1 for a row that has only an
    // alphanumeric code. 0 clears the selection.
    int KontoNr() const { return fKontoNr; }
    void SetKontoNr(int Value);
    const QString &KontoNrAlpha() const { return fKontoNrAlpha; }
    void SetKontoNrAlpha(const QString &Value);

    // The dialog's data (read by derived pickers and callers).
    TFirmenListItem *AktFirma = nullptr; // not owned
    int DefaultPage = 0;
    std::array<TKontenList *, KontenselektionListCount> Lists{}; // not owned
    TValidLists ValidLists;
    int ListFirmennummer = 0; // 0: any company
    TDlgType DlgType = dlgKonto;
    QString RegSubkey;

    // The buttons' work (public for the keyboard and for tests).
    void sbFeldauswahlClick();
    // Prints the open tab's list as shown, headed by the tab's text.
    void sbPrintClick();
    // Takes the selected row's account and closes with OK; nothing without a selection.
    void dblDataKey_Enter();

    // Stores the layout and the sort column, then closes with the result.
    void done(int result) override;

    // The stored layout key of a tab and the default layout (escaped with character 255).
    QString LayoutKey(int tabID) const;
    static QByteArray DefaultLayout();

protected:
    // Binds Lists and the tabs; a derived picker calls this first, then its own.
    virtual void FormCreate();
    // Row colours: every other row banded, accounts locked today in red.
    virtual void dblDataCustomDrawItem(int row, QPalette &palette, QBrush &background) const;

    void showEvent(QShowEvent *event) override;

    // Tab helpers for FormCreate: a tab with the caption at the end, and none.
    void AddTab(const QString &caption, int id);
    void ClearTabs();

    // The list of the open tab; nullptr when it has none.
    TKontenList *CurrentList() const;
    // The entry shown in the row; nullptr outside the list.
    TKontenListItem *EntryAt(int row) const;

    QTabBar *Tab = nullptr;
    TDBListViewPreload *dblData = nullptr;
    QToolButton *sbPrint = nullptr;
    QToolButton *btOK = nullptr;
    QToolButton *sbFeldauswahl = nullptr;
    QToolButton *sbClose = nullptr;
    TKeybNav *KeybNav1 = nullptr;
    TTranslator *Translator1 = nullptr;

private:
    class TRowDelegate;
    // A sort this dialog gave a list.
    struct TSortDone
    {
        const TKontenList *list = nullptr;
        TktoFields by = ktoFirmennummer;
        TKontoSortOrder order = sokontoAscending;
        int count = 0;
        bool operator==(const TSortDone &) const = default;
    };

    void createForm();
    // Sender Tab (true): the open tab changed, its layout is applied; false: only the
    // rows are counted and sorted again.
    void TabChange(bool fromTab);
    void dblDataData(TListItem &Item);
    void dblDataBeforeSort();
    void dblDataAfterSort(int ACol, int ASortOrder);
    void dblDataHeaderSized();
    void sbCloseClick();
    // The reader has handed a list over (satzart 1 debtors, 2 creditors).
    void listFinished(int satzart);
    // Looks the preset account up in the shown lists, opens its tab and selects it;
    // without a hit nothing is selected (unless always is false: then nothing changes).
    bool findPreset(bool always);
    void selectEntry(const TKontenListItem *entry, bool centre);
    void focusList();
    int tabIndexOf(int id) const;
    QByteArray storedLayout(int tabID) const;
    void saveLayout();

    int fKontoNr = 0;
    QString fKontoNrAlpha;
    bool m_presetByCode = false;
    bool m_changingTabs = false;
    // the tab whose layout the list shows (-1 while one is applied) and whether the user
    // has changed it since it was stored
    int m_layoutTab = -1;
    bool m_layoutDirty = false;
    QTimer *m_layoutTimer = nullptr;
    const TKontenListItem *m_sortKeep = nullptr;
    QList<TSortDone> m_sortsDone;
};
