/*
 * Condenses one snapshot of the window's state into a few conditions and fills a map with the
 * visible and enabled flags of each control, section by section: tool buttons, main menu, popup
 * menu. The edit menu takes its answers from the tool-button entries already in the map. The name
 * list behind MainCommandNames is separate from these rules and has to match them by hand.
 */
#include "invoicebook/MainCommands.h"

#include "foundation/UtStrin.h"
#include "invoicebook/InvoiceTable.h"
#include "platform/SysUtils.h"

using namespace Qt::Literals::StringLiterals;

namespace MainCommandsUnit {

// Every name MainCommandStates answers for, in the order the window lays them out.
const QStringList &names()
{
    // Built on the first call and handed out by reference. MainCommandStates does not read it, so
    // a control added there must be added here too, and the other way round.
    static const QStringList list = {
        // tool buttons
        u"tbFirma"_s, u"tbPrint"_s, u"sbRefreshOPs"_s, u"sbArchiv"_s, u"sbOLEtoExcel"_s,
        u"tbLock"_s, u"tbUnlock"_s, u"tbHandOn"_s, u"tbChecked"_s, u"tbInsert"_s, u"tbEdit"_s,
        u"tbDelete"_s, u"sbCopy"_s, u"tbCheckedVorerfasste"_s, u"tbHandOnPre"_s, u"sbToFibu"_s,
        u"sbHist"_s, u"sbBemerkung"_s, u"sbFind"_s, u"sbRefreshHist"_s, u"sbDeleteHist"_s,
        // main menu
        u"mDatei"_s, u"mFirma"_s, u"mPrinterSetup"_s, u"mPrint"_s, u"mSetup"_s, u"beenden1"_s,
        u"mBearbeiten"_s, u"mInsert"_s, u"mCopy"_s, u"mEdit"_s, u"mDelete"_s, u"alleAuswhlen1"_s,
        u"mLock"_s, u"mUnlock"_s, u"mCheckedOPs"_s, u"mAktionen"_s, u"mBuchungsassistent"_s,
        u"mRefresh"_s, u"mImport"_s, u"mExport"_s, u"Kontenstammaktualisieren1"_s, u"mAnzeige"_s,
        u"mHist"_s, u"mSetFields"_s, u"Info1"_s,
        // popup menu of both lists
        u"pmLock"_s, u"pmUnlock"_s, u"pmCheckedOPs"_s, u"pmCheckedVorerfasste"_s, u"pmHistorie"_s,
        u"pmSep1"_s, u"pmBelegDrucken"_s, u"pmSep2"_s, u"pmFirma"_s, u"pmSep3"_s,
        u"pmUndoFibuTransfer"_s, u"pmSep4"_s, u"pmSetFields"_s};
    return list;
}

} // namespace MainCommandsUnit

QStringList MainCommandNames()
{
    return MainCommandsUnit::names();
}

TCommandStates MainCommandStates(const TMainState &s)
{
    // The order of filling matters: mInsert, mCopy, mEdit and mDelete read Enabled back from this
    // map, and operator[] on a name not yet set would insert a disabled entry instead of failing.
    TCommandStates c;
    const auto set = [&c](const QString &name, bool enabled, bool visible = true) {
        c[name] = TCommandState{visible, enabled};
    };
    const bool company = s.Company;
    const bool current = !s.Historie;

    // the first selected invoice: a stored one (LfdNr not -1)
    const bool invoiceRow = s.InvoicesSelected > 0 && s.FirstLfdNr != -1;
    // Exactly one row. With icon 3 on the first of two selected rows tbDelete is off, while icon 0
    // leaves it on for any number of rows. Icon 5 (incomplete) permits neither deleting nor
    // copying, since sbCopy stops at 4.
    const bool single = s.InvoicesSelected == 1;
    // reverse or delete: a captured invoice, or one transferred invoice alone (reversal)
    const bool deletable = invoiceRow && (s.FirstIcon == stErfasst ||
                                          (s.FirstIcon == stUebergeben && single && s.Chef));
    const bool openItems = s.OpenItemsSelected > 0;

    // ---- tool buttons
    set(u"tbFirma"_s, true);
    set(u"tbPrint"_s, s.Start && company);
    set(u"sbRefreshOPs"_s, s.Start && company);
    set(u"sbArchiv"_s, s.Start && company);
    set(u"sbOLEtoExcel"_s, s.Start && company);
    for (const QString &name : {u"tbLock"_s, u"tbUnlock"_s, u"tbChecked"_s})
        set(name, s.Edit && company);
    set(u"tbHandOn"_s, s.Edit && company && current);
    set(u"tbInsert"_s, s.Edit && company && current);
    set(u"tbEdit"_s, s.Start && company);
    set(u"tbDelete"_s, s.Edit && company && deletable);
    set(u"sbCopy"_s, s.Edit && company && invoiceRow && single && s.FirstIcon >= 0 &&
                         s.FirstIcon <= stStorniert);
    set(u"tbCheckedVorerfasste"_s, s.Edit && company && current);
    set(u"tbHandOnPre"_s, s.Edit && company && current);
    set(u"sbToFibu"_s, s.Chef && company && current);
    set(u"sbHist"_s, s.Start && company);
    set(u"sbBemerkung"_s, s.Start && company);
    set(u"sbFind"_s, s.Start && company);
    set(u"sbRefreshHist"_s, s.Start && company);
    // for good, in the history: the edit right for the command, the chief's for the row
    set(u"sbDeleteHist"_s,
        s.Edit && s.Chef && company && s.Historie && s.LoeschenInHistorie && invoiceRow);

    // ---- main menu "&Datei"
    set(u"mDatei"_s, true);
    set(u"mFirma"_s, true);
    set(u"mPrinterSetup"_s, true, s.Start);
    set(u"mPrint"_s, company, s.Start);
    set(u"mSetup"_s, true);
    set(u"beenden1"_s, true);
    // "&Bearbeiten": the buttons' states, the open-item items by the selection
    set(u"mBearbeiten"_s, true);
    set(u"mInsert"_s, c[u"tbInsert"_s].Enabled);
    set(u"mCopy"_s, c[u"sbCopy"_s].Enabled);
    set(u"mEdit"_s, c[u"tbEdit"_s].Enabled);
    set(u"mDelete"_s, c[u"tbDelete"_s].Enabled);
    set(u"alleAuswhlen1"_s, true);
    for (const QString &name : {u"mLock"_s, u"mUnlock"_s, u"mCheckedOPs"_s})
        set(name, openItems && s.Edit && company);
    // "&Aktionen"
    set(u"mAktionen"_s, s.Start && company && s.Firma != 0);
    set(u"mBuchungsassistent"_s, s.Chef);
    set(u"mRefresh"_s, s.Start && company, s.Start);
    set(u"mImport"_s, s.Edit && company && current, s.ImportFilter);
    set(u"mExport"_s, company, s.Edit && s.Vorerfassung);
    set(u"Kontenstammaktualisieren1"_s, company);
    // "Anzeige"
    set(u"mAnzeige"_s, true);
    set(u"mHist"_s, s.Start && company);
    set(u"mSetFields"_s, s.Focus != TMainFocus::None);
    set(u"Info1"_s, true);

    // ---- popup menu of both lists
    set(u"pmFirma"_s, s.Start);
    set(u"pmSetFields"_s, true);
    // Both branches, with the pmSep2 line after them, set the same names: a control missing from
    // the answer would keep the state of the list focused before. Focus None is treated like the
    // invoice list.
    if (s.Focus == TMainFocus::OpenItems) {
        const bool ops = openItems && s.Edit && company;
        for (const QString &name : {u"pmLock"_s, u"pmUnlock"_s, u"pmCheckedOPs"_s})
            set(name, ops, ops);
        for (const QString &name :
             {u"pmCheckedVorerfasste"_s, u"pmHistorie"_s, u"pmSep1"_s, u"pmBelegDrucken"_s,
              u"pmSep2"_s, u"pmUndoFibuTransfer"_s, u"pmSep3"_s})
            set(name, false, false);
    } else {
        for (const QString &name : {u"pmLock"_s, u"pmUnlock"_s, u"pmCheckedOPs"_s})
            set(name, false, false);
        const bool rows = s.InvoicesSelected > 0;
        // Right and view decide visibility, the company only enabling, so without a company
        // pmHistorie shows greyed. pmCheckedVorerfasste is enabled by the same condition but shown
        // by the edit right: a user with Edit and without Chef sees it greyed.
        const bool historyVisible = current && rows && s.Chef;
        set(u"pmHistorie"_s, historyVisible && company, historyVisible);
        set(u"pmCheckedVorerfasste"_s, historyVisible && company, rows && s.Edit);
        // In the history the chief sees the entry and its separator whatever is selected; it is
        // enabled for exactly one row.
        const bool undo = s.Historie && s.Chef;
        set(u"pmUndoFibuTransfer"_s, undo && single && company, undo);
        set(u"pmSep3"_s, true, undo);
        set(u"pmSep1"_s, true, true);
        set(u"pmBelegDrucken"_s, rows, true);
    }
    set(u"pmSep2"_s, true, s.Focus != TMainFocus::OpenItems);
    set(u"pmSep4"_s, true);
    return c;
}

QString ArchivArgument(int firma, const QString &geschaeftsjahr, int konto, double belegnummer)
{
    // The remainder drops the kind digit, and %9.9d pads with zeros: company 1, year "2024",
    // account 200070001 and voucher 4711 give "FB BELEG 1 2024 000070001 4711". The voucher number
    // is a double, printed without decimals.
    return Format(u"FB BELEG %d %s %9.9d %.0f"_s,
                  {firma, geschaeftsjahr, konto % 100000000, belegnummer});
}
