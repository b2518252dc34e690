#pragma once

// Payment terms (discount and net periods) and the due dates they give a document.

#include "platform/DateTime.h"
#include "platform/OwnedList.h"

#include <QtCore/QString>

// Which date the periods of a term count from. Stored: never renumber.
enum TBezugsdatum : quint8 {
    bezdatBeleg = 0,  // document date
    bezdatValuta = 1, // value date
    bezdatOther = 2,
};

inline constexpr int ZahlkondMatchcodeLen = 20;
inline constexpr int ZahlkondBezeichnungLen = 50;

// The due date Tage days after Datum (Tage may be negative); without days, by the
// fixed-day rule Stichtag D.MMM: day D (0: Datum's day) of the month MMM months after
// Datum's (15.001: the 15th of the next month, 31.000: the end of this month), the day
// cut to the length of that month. Datum itself when there is neither.
TDateTime CalcFaelligkeit(int Tage, double Stichtag, TDateTime Datum);

class TZahlkondListItem
{
public:
    int Firmennummer = 0; // the company the list was read for
    int Schluessel = 0;   // 0: the built-in term "sofort fällig"
    QString Matchcode;    // at most 20 characters
    QString Bezeichnung;  // at most 50 characters
    TBezugsdatum Bezugsdatum = bezdatBeleg;
    qint16 SkontoTage = 0; // 0: use SkontoStichtag
    float SkontoStichtag = 0;
    float SkontoProzent = 0; // 0: no first discount
    qint16 Skonto2Tage = 0;
    float Skonto2Stichtag = 0;
    float Skonto2Prozent = 0; // 0: no second discount
    qint16 NettoTage = 0;
    float NettoStichtag = 0;

    // Copies every field, the texts cut to their lengths; nullptr leaves the item as it is.
    void Assign(const TZahlkondListItem *Item);
    // The date the periods count from: the value date for bezdatValuta and the document
    // date for bezdatBeleg when given (> 0), else whichever is given, the value date first.
    TDateTime SelectBezugsdatum(TDateTime BelegDat, TDateTime ValutaDat) const;
    // 0 when the term has no such discount or there is no date to count from.
    TDateTime SkontoFaellig(TDateTime BelegDat, TDateTime ValutaDat) const;
    TDateTime Skonto2Faellig(TDateTime BelegDat, TDateTime ValutaDat) const;
    // 0 when there is no date to count from.
    TDateTime NettoFaellig(TDateTime BelegDat, TDateTime ValutaDat) const;
};

class TZahlkondList : public TOwnedList<TZahlkondListItem>
{
public:
    // The first term of that company and number; -1 when none.
    int IndexOf(int Firma, int Schluessel) const;
};
