/*
 * Turns the account selection dialog into a picker for cost objects by replacing its lists, tabs,
 * title and layout key in FormCreate. The constructor only stores the source; the base class's
 * createForm calls FormCreate later and then drops tabs whose list is missing or not allowed.
 */
#include "masterdata/forms/ufKSTKTRSelektion.h"

#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/uQvPhrases.h"

using namespace Qt::Literals::StringLiterals;

int PickerListFirma(const TFirmenListItem *firma)
{
    // With Firmennummer 5 and KOREStammFirma 2 the result is 2; with KOREStammFirma -1, meaning no
    // master company, it is 5.
    if (!firma)
        return 0;
    return firma->KOREStammFirma != -1 ? firma->KOREStammFirma : firma->Firmennummer;
}

TfKSTKTRSelektion::TfKSTKTRSelektion(TCreateKey key, QWidget *AOwner,
                                     TFirmenListItem *FirmenListItem, TValidLists pValidLists,
                                     int pDefaultPage, const TKSTKTRSource &Source)
    : TfKontenselektion(key, AOwner, FirmenListItem, pValidLists, pDefaultPage), fSource(Source)
{}

void TfKSTKTRSelektion::FormCreate()
{
    // The base version must run first, because it sets the company number, lists and tabs that the
    // lines below replace.
    TfKontenselektion::FormCreate();
    setObjectName(u"fKSTKTRSelektion"_s);
    setWindowTitle(u"Auswahl KST/KTR..."_s);
    DlgType = dlgKST;
    RegSubkey = u"__KSTKTRAuswahl"_s;
    ListFirmennummer = PickerListFirma(AktFirma);

    // list n holds the cost objects of record kind n + 1
    Lists.fill(nullptr);
    for (std::size_t i = 0; i < fSource.Lists.size(); ++i)
        Lists[i] = fSource.Lists[i];
    ClearTabs();
    if (!AktFirma || AktFirma->KORESatzart) {
        AddTab(PhraseKST(), 0);
        AddTab(PhraseKTR(), 1);
        AddTab(PhraseGeraete(), 2);
        AddTab(PhraseAuftraege(), 3);
    } else if (!fSource.AddOnCostAccounting) {
        AddTab(PhraseOhneSatzart(), 0);
        ValidLists = TValidLists{0};
    } else {
        AddTab(PhraseKST(), 0);
        AddTab(PhraseKTR(), 1);
    }
}
