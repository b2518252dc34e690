/*
 * Sets up the inherited account selection dialog for cost objects: which lists it reads, which
 * company's rows it shows and which tabs it offers, depending on the company and the program
 * settings.
 */
#include "invoicebook/forms/ufKSTKTRSelektion.h"

#include "invoicebook/CompanyMasterData.h"
#include "invoicebook/uDataModule.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/uQvPhrases.h"

using namespace Qt::Literals::StringLiterals;

int PickerListFirma(const TFirmenListItem *firma)
{
    if (!firma)
        return 0;
    // -1 stands for no master company: company 12 with master company 5 gives 5, with -1 it gives
    // 12.
    return firma->KOREStammFirma != -1 ? firma->KOREStammFirma : firma->Firmennummer;
}

TfKSTKTRSelektion::TfKSTKTRSelektion(TCreateKey key, QWidget *AOwner,
                                     TFirmenListItem *FirmenListItem, TValidLists pValidLists,
                                     int pDefaultPage)
    : TfKontenselektion(key, AOwner, FirmenListItem, pValidLists, pDefaultPage)
{}

void TfKSTKTRSelektion::FormCreate()
{
    // The base class goes first, because the title, lists and tabs it prepares are replaced below.
    TfKontenselektion::FormCreate();
    setObjectName(u"fKSTKTRSelektion"_s);
    setWindowTitle(u"Auswahl KST/KTR..."_s);
    DlgType = dlgKST;
    RegSubkey = u"__KSTKTRAuswahl"_s;
    ListFirmennummer = PickerListFirma(AktFirma);

    // list n holds the cost objects of record kind n + 1
    auto &subLists = CompanyLists().KSTSubLists;
    Lists.fill(nullptr);
    // Only pointers into the shared company lists are stored, so those lists must outlive their
    // use here.
    for (int i = 0; i < 4; ++i)
        Lists[std::size_t(i)] = &subLists[std::size_t(i + 1)];
    ClearTabs();
    const TProgramSettings &settings = ProgramSettings();
    if (!AktFirma || AktFirma->KORESatzart) {
        AddTab(PhraseKST(), 0);
        AddTab(PhraseKTR(), 1);
        AddTab(PhraseGeraete(), 2);
        AddTab(PhraseAuftraege(), 3);
    } else if (!settings.UlxIntegration && !settings.ObnIntegration) {
        AddTab(PhraseOhneSatzart(), 0);
        // With a single tab, the lists given to the constructor are narrowed to list 0.
        ValidLists = TValidLists{0};
    } else {
        AddTab(PhraseKST(), 0);
        AddTab(PhraseKTR(), 1);
    }
}
