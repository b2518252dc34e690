#pragma once

// The cost-object picker "Auswahl KST/KTR...": the account selection dialog over the
// cost centres, cost units, devices and orders the program hands it (TKSTKTRSource: the
// lists by record kind and whether an add-on cost accounting is active). A company whose
// cost-object numbers carry no record kind shows one tab "ohne Satzart", or the tabs "KST"
// and "KTR" when an add-on cost accounting (Ulx or Obn) is active; without a company, or
// with record kinds, all four tabs show. The rows are those of the company's
// cost-accounting master company.
//
// Made through TfKontenselektion::Create<TfKSTKTRSelektion>(owner, company, lists, page,
// source). Main thread only.

#include "masterdata/forms/ufKontenselektion.h"

#include <array>

// What the picker lists. The lists are not owned and must outlive the dialog; a missing
// one gives an empty tab.
struct TKSTKTRSource
{
    // the cost objects of record kind 1 (cost centres) to 4 (orders)
    std::array<TKontenList *, 4> Lists{};
    // an add-on cost accounting (Ulx or Obn) is active
    bool AddOnCostAccounting = false;
};

class TfKSTKTRSelektion : public TfKontenselektion
{
    Q_OBJECT

public:
    TfKSTKTRSelektion(TCreateKey key, QWidget *AOwner, TFirmenListItem *FirmenListItem,
                      TValidLists pValidLists, int pDefaultPage, const TKSTKTRSource &Source);

protected:
    void FormCreate() override;

private:
    TKSTKTRSource fSource;
};

// The company whose cost objects and value lines the pickers list: the cost-accounting
// master company, else the company itself; 0 (any) without a company.
int PickerListFirma(const TFirmenListItem *firma);
