#pragma once

// The master data of the current company, as the company switch of the main window loads
// it: the tax keys; with invoice capture the payment terms, accounts, cost objects and
// value lines (also distributed by record kind), currencies and booking templates; then
// the designations (assignment texts, booking texts, bank countries, languages). The lists
// belong to the master-data units; this unit keeps pointers to them and the cost-object
// sub-lists by record kind, for the windows that look the company's data up.
//
// Main thread only.

#include "masterdata/MorvekKontenstamm32TypeDef.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>
#include <functional>

class TDatabase;
class TFirmenListItem;
class TKSTList;
class TMWSTList;
class TWaehrungList;
class TZahlkondList;

// The lists of the current company (not owned; nullptr until read).
struct TCompanyLists
{
    int Firma = 0; // 0: none loaded
    TMWSTList *MWST = nullptr;
    TZahlkondList *Zahlkond = nullptr;
    TKontenList *Sachkonten = nullptr;
    TKontenList *Kreditoren = nullptr; // nullptr while the background reader reads
    TKontenList *Debitoren = nullptr;
    TKSTList *KST = nullptr;
    TKSTList *WZ = nullptr; // value lines: the cost units of a company with cost types
    TWaehrungList *Waehrungen = nullptr;
    // The cost objects by record kind (1 cost centres, 2 cost units, 3 devices, 4 orders;
    // 0 unused) and the value lines by record kind 0 to 9; owned here.
    std::array<TKontenList, 5> KSTSubLists;
    std::array<TKontenList, 10> WZSubLists;

    // Forgets the lists (company 0) and empties the sub-lists.
    void Reset();
};
TCompanyLists &CompanyLists();

// What the company switch reads besides the tax keys.
struct TCompanyLoadSettings
{
    bool Vorerfassung = false;      // capture: everything below
    bool AlleBuchungsarten = false; // debtors too
    bool PersonenkontenThread = false;
};

// Announces one step: the name in the trace ("Sachkonten einlesen") and the text shown
// while the step runs ("Sachkonten für Firma 1 einlesen").
using TCompanyStep = std::function<void(const QString &traceName, const QString &status)>;

// Reads the tax keys valid today and, with capture, the payment terms, general-ledger
// accounts, personal accounts, cost objects and value lines, currencies and booking
// templates of the company, in that order. With the background reader, startReader is
// called in place of the personal-account reads (it starts the reader, which fills the
// creditor and debtor caches later).
void LoadCompanyMasterData(TFirmenListItem &firma, TDatabase &db,
                           const TCompanyLoadSettings &settings, const TCompanyStep &step,
                           const std::function<void()> &startReader);

// Reads the company's assignment texts (designation kind 11, with those of company 0)
// into the data module's list and returns their texts sorted, the way the assignment
// combo lists them (without "alle").
QStringList LoadAssignmentTexts(int firma, TDatabase &db, const TCompanyStep &step);
// Reads the booking texts, bank countries and languages into the data module's lists.
void LoadOtherDesignations(int firma, TDatabase &db, const TCompanyStep &step);

// The record kind of the company's open items: 10 when its home currency is "EUR", else 0.
int OpenItemSatzart(const TFirmenListItem &firma);
