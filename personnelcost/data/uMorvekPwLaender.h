#pragma once

// Nationality keys of the Federal Statistical Office with country name, nationality
// adjective and vehicle registration code; the table is generated from
// tables/nationality-keys.tsv at build time.

#include <QtCore/QString>

#include <span>

struct TMorvekPwLand
{
    int Schluessel;                // three-digit nationality key, 0 for Germany
    const char16_t *Land;          // country name
    const char16_t *Nationalitaet; // adjective; empty for rows that are no state
    const char16_t *Kennzeichen;   // vehicle registration code, at most 3 characters
};

// Every row, in ascending key order, each key once.
std::span<const TMorvekPwLand> MorvekPwLaender();

// The country name of the key; empty for a key that is not in the table.
QString CountryNameOf(int Key);
// The adjective of the first row whose code equals Code without surrounding blanks
// (case-sensitive); empty for an empty or unknown code.
QString NationalityOfCountryCode(const QString &Code);
