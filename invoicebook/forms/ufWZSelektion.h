#pragma once

// The value-line picker "Auswahl Wertzeilen": the account selection dialog over the
// current company's value lines by record kind (the company switch's lists,
// CompanyLists()): primary costs, quantity valuation, direct costs, allocated amount, cost
// object sum, company sum, constant quantity and allocated quantity (record kinds 0 to 5,
// 7 and 9, each tab's identifier its record kind). A company whose numbers carry no record
// kind shows one tab "ohne Satzart". The rows are those of the company's cost-accounting
// master company.
//
// Made through TfKontenselektion::Create<TfWZSelektion>(owner, company, lists, page).
// Main thread only.

#include "masterdata/forms/ufKontenselektion.h"

class TfWZSelektion : public TfKontenselektion
{
    Q_OBJECT

public:
    TfWZSelektion(TCreateKey key, QWidget *AOwner, TFirmenListItem *FirmenListItem,
                  TValidLists pValidLists, int pDefaultPage);

protected:
    void FormCreate() override;
};
