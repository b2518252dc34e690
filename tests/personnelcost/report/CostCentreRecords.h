#pragma once

// Evaluation records for the single-value tests: company 1, filed under the one entry whose
// key is KOSTENSTELLE = 7. The record's own cost centre is -1 (none kept) unless given.

#include "personnelcost/report/uHalvoniList.h"

#include <memory>

inline void AddCostCentre7Record(ThvList &List, int Periode, int Personalnummer, int Lohnart,
                                 double AmountEuro, double Quantity = 0, int RowCostCentre = -1)
{
    auto key = std::make_unique<ThvFieldList>();
    auto field = std::make_unique<ThvFieldListItem>();
    field->FieldName = QStringLiteral("KOSTENSTELLE");
    field->FieldType = ftInteger;
    field->SetAsInteger(7);
    key->Add(std::move(field));
    auto row = std::make_unique<ThvDataRowListItem>();
    row->Firma = 1;
    row->Periode = Periode;
    row->Personalnummer = Personalnummer;
    row->Lohnart = Lohnart;
    row->Kostenstelle = RowCostCentre;
    row->AmountEuro = AmountEuro;
    row->Quantity = Quantity;
    List.AddSorted(std::move(key), Periode, std::move(row));
}
