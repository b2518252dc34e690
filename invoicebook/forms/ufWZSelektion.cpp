/*
 * Turns the general account picker into one for value lines. The base class does the common set-up
 * first; FormCreate then puts its own title, type, settings key, lists and tabs in place, so the
 * order matters. Which tabs appear depends on whether the company uses record kinds.
 */
#include "invoicebook/forms/ufWZSelektion.h"

#include "invoicebook/CompanyMasterData.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/forms/ufKSTKTRSelektion.h"
#include "masterdata/uQvPhrases.h"

using namespace Qt::Literals::StringLiterals;

TfWZSelektion::TfWZSelektion(TCreateKey key, QWidget *AOwner, TFirmenListItem *FirmenListItem,
                             TValidLists pValidLists, int pDefaultPage)
    : TfKontenselektion(key, AOwner, FirmenListItem, pValidLists, pDefaultPage)
{}

void TfWZSelektion::FormCreate()
{
    TfKontenselektion::FormCreate();
    setObjectName(u"fWZSelektion"_s);
    setWindowTitle(u"Auswahl Wertzeilen"_s);
    DlgType = dlgWZ;
    RegSubkey = u"__WZAuswahl"_s;
    ListFirmennummer = PickerListFirma(AktFirma);

    auto &subLists = CompanyLists().WZSubLists;
    Lists.fill(nullptr);
    // The pointers refer to the company lists themselves, nothing is copied or owned; entries
    // without a list stay null.
    for (std::size_t i = 0; i < subLists.size(); ++i)
        Lists[i] = &subLists[i];
    ClearTabs();
    if (!AktFirma || AktFirma->KORESatzart) {
        const struct
        {
            QString caption;
            // Not the tab's position: the seventh tab has kind 7, the eighth kind 9.
            int kind;
        } tabs[] = {
            {PhraseWZPrimaerkosten(), 0},      {PhraseWZBetragMengenbewertung(), 1},
            {PhraseWZBetragEinzelkosten(), 2}, {PhraseWZBetragAusUmlage(), 3},
            {PhraseWZKST_KTRSumme(), 4},       {PhraseWZFirmensumme(), 5},
            {PhraseWZKonstanteMenge(), 7},     {PhraseWZMengeAusUmlage(), 9},
        };
        for (const auto &t : tabs)
            AddTab(t.caption, t.kind);
    } else {
        AddTab(PhraseOhneSatzart(), 0);
        // Replaces the lists the caller allowed, as 0 is the sole tab here.
        ValidLists = TValidLists{0};
    }
}
