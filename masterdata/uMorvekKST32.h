#pragma once

// The suite's cost objects (cost centres, cost units, devices, orders) and value lines of
// one company, each read into a process-wide list.

#include "foundation/uMorvekBasisInfos.h"
#include "masterdata/MorvekKST32TypeDef.h"

#include <QtCore/QString>

class TDatabase;
class TFirmenListItem;

// Sets List to the unit's cost-object list of Firma, sorted by company and number, read
// when it holds another company's: from the cost-accounting table of the company's
// cost-accounting master company, or (without one) from the financial designations of
// the company or else of company 0, with the alphanumeric cost units added. Superior cost
// objects are marked unless UntergeordneteKSTNichtAuswerten is set. MitStatistischen
// keeps the statistical cost objects (it is not part of what the list is kept for).
// Firma nullptr gives an empty list. The list belongs to the unit: do not free it, nor
// use it after the next InitKST32. The connection is checked on every call: without one
// List keeps its value. A read that failed is reported and kept until another company is
// asked for.
void GetKSTTab(const TFirmenListItem *Firma, TKSTList *&List, bool MitStatistischen);

// Sets List to the unit's value-line list of Firma's cost-accounting master company,
// sorted by company and number; empty for a company without one and for nullptr.
void GetWZTab(const TFirmenListItem *Firma, TKSTList *&List);

// The value lines of Firma's cost accounting: GetWZTab of its cost-accounting master company,
// or, for a company of the financial accounting that names none (-1), of the company itself
// (the value lines a program of the financial accounting looks its cost types up in; its
// cost-object reads fall back on the company in the same way). nullptr gives an empty list.
void GetWZTabOfCostAccounting(const TFirmenListItem *Firma, TKSTList *&List);

// Appends the alphanumeric cost units of Firma (those of company 0 when it has none) to
// the cost-object list. Part of GetKSTTab.
void GetUlxKTR(const TFirmenListItem &Firma);

// Stores the database and the application and frees both lists; the next requests read
// afresh. SettingsKey is not used.
void InitKST32(const QString &SettingsKey, TMorvekApp App, TDatabase *Database);

// On: GetKSTTab does not mark the cost objects that others name as superior. Off at
// program start; the invoice book sets it from "_Untergeordnete KST nicht auswerten".
bool UntergeordneteKSTNichtAuswerten();
void SetUntergeordneteKSTNichtAuswerten(bool on);

// Frees both lists, forgets the database and clears the switch (finalisation; tests).
void DoneKST32();
