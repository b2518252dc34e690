#pragma once

// The cost-object picker "Auswahl KST/KTR...": the account selection dialog over the
// current company's cost centres, cost units, devices and orders (the company switch's
// lists by record kind, CompanyLists()). A company whose cost-object numbers carry no
// record kind shows one tab "ohne Satzart", or the tabs "KST" and "KTR" when an add-on
// cost accounting (Ulx or Obn) is active; without a company, or with record kinds, all
// four tabs show. The rows are those of the company's cost-accounting master company.
//
// Made through TfKontenselektion::Create<TfKSTKTRSelektion>(owner, company, lists, page).
// Main thread only.

#include "masterdata/forms/ufKontenselektion.h"

class TfKSTKTRSelektion : public TfKontenselektion
{
    Q_OBJECT

public:
    TfKSTKTRSelektion(TCreateKey key, QWidget *AOwner, TFirmenListItem *FirmenListItem,
                      TValidLists pValidLists, int pDefaultPage);

protected:
    void FormCreate() override;
};

// The company whose cost objects and value lines the pickers list: the cost-accounting
// master company, else the company itself; 0 (any) without a company.
int PickerListFirma(const TFirmenListItem *firma);
