#pragma once

// Occupation titles of the alphabetical directory of the German classification of
// occupations (KldB 2010), numbered by the activity id that the employee master stores;
// the table is generated from tables/kldb2010-titles.tsv at build time.

#include <QtCore/QString>

#include <span>

struct TTaetigkeitsschluesselRec
{
    int Nummer;                  // equals the row's index: the activity id
    int Schluessel;              // five-digit KldB 2010 code without leading zeros (1104)
    const char16_t *Bezeichnung; // ends in a non-breaking space; row 0 is "unbekannt"
};

// Row 0 is (0, 0, "unbekannt"), then the titles grouped by ascending code.
std::span<const TTaetigkeitsschluesselRec> Taetigkeitsschluessel2010();

// The title of an activity id; "unbekannt" for an id outside the table.
QString TaetigkeitsBezeichnungOf(int Id);
// The occupation code of an activity id; 0 for an id outside the table.
int TaetigkeitsschluesselOf(int Id);
