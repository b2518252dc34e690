#pragma once

// The suite's small code tables (booking texts, assignment texts, languages, countries,
// asset states …): the designations of one kind for one company together with those of
// company 0, read and written back on one database.

#include "foundation/uMorvekBasisInfos.h"
#include "platform/OwnedList.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <vector>

class TDatabase;

// Designation kinds the programs use.
enum : int {
    bzaSprachen = 6,
    bzaBuchungstexte = 7,
    bzaZuordnungstexte = 11, // texts cut to 20 characters
    bzaAnlagenzustand = 19,  // fixed assets
    bzaBankLaender = 20,
};

class TBezeichListItem
{
public:
    QString Bez;        // the key as stored, numeric keys as "%15.15d"
    int Schluessel = 0; // the key as a number
    QString Matchcode;
    QString Bezeichnung;
    // The company the row was read from; -1 for items added here.
    int Firmennummer = -1;
};

class TBezeichList : public TOwnedList<TBezeichListItem>
{
public:
    explicit TBezeichList(TDatabase *database = nullptr);
    virtual ~TBezeichList();
    TBezeichList(const TBezeichList &) = delete;
    TBezeichList &operator=(const TBezeichList &) = delete;

    // The database GetData and SetData work on; the owner sets it before the first call.
    TDatabase *theDatabase = nullptr;

    // True after FindOrAdd added an item; false after GetData and a successful SetData.
    bool Modified() const { return fModified; }

    // Replaces the contents by the designations of the kind of company Firma and of
    // company 0 (company 0's first, each by key). A failing query is reported.
    void GetData(int Firma, int Bezeichnungsart, TMorvekApp Anwendung);
    // Replaces the stored designations of the kind of company Firma by the list's items,
    // in one transaction: on the first error nothing is changed, the error is reported and
    // the result is false. Company 0's rows as read are not copied to the company; one
    // changed here is stored as the company's own.
    bool SetData(int Firma, int Bezeichnungsart, TMorvekApp Anwendung);

    // The text of the last item with that key; "nicht gefunden" when none.
    QString BezeichnungOf(const QString &Bez) const;
    TBezeichListItem *FindBez(const QString &Bez) const;
    // The key as "%15.15d".
    TBezeichListItem *FindBez(int Bez) const;
    // BezeichnungOf for the key as "%15.15d" (the group-account captions of the balance rows).
    QString FindBezText(int Bez) const;
    TBezeichListItem *FindBezeichnung(const QString &Bezeichnung) const;
    // The key of the item with that text; when none, a new item with the highest key
    // plus one.
    int FindOrAdd(const QString &Bezeichnung);
    // "Bez|Matchcode|Bezeichnung" and CR LF per item.
    QString AsString() const;
    // By text, ordinal comparison.
    void AlphaSort();

    // Each clears the target first.
    // Text Bez, object the item's index.
    void FillStringList(TStringObjectList &Strings) const;
    // Text Bezeichnung, object the key as a number (0 when it is none).
    void FillStringListBez(TStringObjectList &Strings) const;
    // Text Bezeichnung, object the item's index.
    void FillStringListBezObj(TStringObjectList &Strings) const;
    // Text "%2.2d %s" of key and text, object the key; a key that is no number raises.
    void FillStringListNrBez(TStringObjectList &Strings) const;

    // "%15.15d"
    static QString KeyText(int key);

private:
    // Company 0's rows as read, so that only the changed ones become the company's own.
    bool isUnchangedCompanyZeroRow(const TBezeichListItem &item) const;

    QStringList m_companyZeroRows;
    bool fModified = false;
};
