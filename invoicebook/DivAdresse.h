#pragma once

// The one-time address of an invoice on a sundry personal account (a debtor or creditor
// of account kind 2, which stands for many partners): one row of the address table keyed
// by application letter, company, cash desk, personal account and the invoice head's
// LfdNr. The invoice editor keeps one for its lifetime and writes it inside its save.
//
// Every value reaches the SQL as a bound parameter. Database errors pass to the caller.
// Main thread only (or the thread of the connection).

#include <QtCore/QString>

class TDatabase;

struct TDivAdresseDaten
{
    QString Name1, Name2;    // Name_1, Name_2 (40)
    QString Ortsteil;        // Abteilung_Empfaeng (40)
    QString PostfachPLZ;     // PLZ_Postfach (10)
    QString Postfach;        // Postfach (10)
    QString Strasse;         // Strasse (40)
    QString PLZ;             // Postleitzahl (10)
    QString Ort1, Ort2;      // Ort_1, Ort_2 (40)
    int Sprache = 0;         // Sprachen_SZ: key of a language designation, 0 none
    QString Kurzanschrift;   // (20)
    QString Telefax;         // Telefaxnummer (20)
    int BankLand = 0;        // Bank1_Land, written "%3.3d": country designation, 0 none
    QString BankBLZ;         // Bank1_Leitzahl (20)
    QString BankKontonummer; // Bank1_Kontonummer (20)
    QString SWIFT;           // SWIFT_Adresse (15), only where the table has it
    QString IBAN;            // Internat_Bank_Nr (35), only where the table has it

    bool operator==(const TDivAdresseDaten &) const = default;
};

class TDivAdresse
{
public:
    TDivAdresseDaten Daten;
    // The last load found a row (the save updates it; otherwise it inserts).
    bool WasLoaded() const { return m_wasLoaded; }
    // The table has both SWIFT_Adresse and Internat_Bank_Nr.
    bool UseSWIFT_IBAN() const { return m_useSwiftIban; }

    // Reads the address of the key into Daten (empty texts when there is none). Nothing
    // happens when company, cash desk, account and voucher are those of the last load, so
    // typed but unsaved texts survive; returns whether it read.
    bool LoadData(TDatabase &db, const QString &Applikation, int Firma, int BelegNr, int PersKto,
                  int Kasse);
    // Writes Daten under the key: an update of the row the last load found, else an insert
    // with LfdNr max + 1 of the table.
    void SaveData(TDatabase &db, const QString &Applikation, int Firma, int BelegNr, int PersKto,
                  int Kasse);
    // Forgets the last key: the next load reads again.
    void Vergessen() { m_loaded = false; }

private:
    bool m_loaded = false;
    bool m_wasLoaded = false;
    bool m_useSwiftIban = false;
    int m_firma = 0, m_kasse = 0, m_persKto = 0, m_belegNr = 0;
};
