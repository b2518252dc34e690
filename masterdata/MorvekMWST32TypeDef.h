#pragma once

// Value-added-tax keys: one key of one company (company 0: the cross-company keys) valid
// from one date, with its percentage and back-calculation factor, and the list of them.

#include "platform/DateTime.h"
#include "platform/OwnedList.h"

#include <QtCore/QString>

class TFirmenListItem;

inline constexpr int MWSTBezeichnungLen = 25;
// The key that stands for "split over several keys" on a head whose lines differ.
inline constexpr int MWSTSchluesselAufteilung = 999;

class TMWSTListItem
{
public:
    int Firmennummer = 0; // 0: a cross-company key
    int Schluessel = 0;
    TDateTime GueltigAb = 0; // 0 when the stored date is none
    double Prozentsatz = 0;  // 19.0 = 19 %
    QString Bezeichnung;     // at most 25 characters
    // The tax share of a gross amount: net = gross - gross * factor.
    double RueckrechFaktor = 0;
    bool iH = false;           // tax kind 1
    bool nichtAbzgfhg = false; // tax kind 2: not deductible
    double BasisEntgelt = 0;   // the stored base percentage / 100
    bool Altteilsteuer = false;
    TDateTime Sperrdatum = 0; // 0: not locked

    // Copies every field; nullptr leaves the item as it is.
    void Assign(const TMWSTListItem *Item);
    // Locked from Sperrdatum on; a booking date of 1 or less never counts as locked.
    bool Gesperrt(TDateTime Buchungsdatum) const;
};

class TMWSTList : public TOwnedList<TMWSTListItem>
{
public:
    // The key of the company (company 0 when it uses the cross-company keys) valid at
    // the date: the one with the latest valid-from date not after it, the first of equal
    // ones; -1 when none.
    int IndexOf(const TFirmenListItem &Firma, int Schluessel, TDateTime GueltigAb) const;
    // The tax rate as a fraction, f / (1 - f) of the back-calculation factor f, to six
    // decimals (0.19 for 19 %). 0 for an index outside the list, and for a factor of 1,
    // which names no rate (traced).
    double GetSteuerFaktor(int Index) const;
    // The back-calculation factor; 1 for an index outside the list.
    double GetRueckrechFaktor(int Index) const;
};

// What the invoice book shows behind a key's percentage: "%", or "i.H." for iH.
QString ProzentEinheit(bool iH);
