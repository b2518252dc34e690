/*
 * Holds the ordered table of person fields and turns one field of a person record into display
 * text. A field's position in that table is its identity: the same number picks its name and type,
 * its slot in a record's Values, and the index handed out with the name list. The table is built
 * on first use and shared read-only by the lookups here. Text comes from the stored value
 * according to the field's type, except for a few fields recognised by name.
 */
#include "balancepanel/uPersonalFields.h"

#include "platform/SysUtils.h"

using namespace Qt::Literals::StringLiterals;

namespace {

std::vector<TPersonalField> makeFields()
{
    // Order matters: a new entry in the middle shifts every later index away from its slot in
    // Record.Values. Some names are also compared literally further down, so renaming them here
    // alone breaks their special handling.
    const QList<std::pair<QString, TPersonalFieldType>> head = {
        {u"Firma"_s, pftText},
        {u"Personalnummer"_s, pftInteger},
        {u"Matchcode"_s, pftText},
        {u"Familienname"_s, pftText},
        {u"Vorname"_s, pftText},
        {u"Strasse"_s, pftText},
        {u"PLZ"_s, pftText},
        {u"Ort"_s, pftText},
        {u"Anschriftenzusatz"_s, pftText},
        {u"Laenderkennzeichen"_s, pftText},
        {u"Telefon_privat"_s, pftText},
        {u"Telefon_betrieblich"_s, pftText},
        {u"Geschlecht"_s, pftText},
        {u"OrgaEinheit"_s, pftText},
        {u"Sachbearbeiter1"_s, pftText},
        {u"Sachbearbeiter2"_s, pftText},
        {u"Teilzeitarbeit?"_s, pftYesNo},
        {u"TeilzeitProzent"_s, pftNumber},
        {u"Abteilung"_s, pftText},
        {u"StammKST"_s, pftText},
        {u"StammKTR"_s, pftText},
        {u"ZeitTag"_s, pftNumber},
        {u"ZeitWoche"_s, pftNumber},
        {u"ZeitMonat"_s, pftNumber},
        {u"ZeitTabelle"_s, pftInteger},
        {u"Mehrfachbeschäft"_s, pftInteger},
        {u"Geburtsdatum"_s, pftDate},
        {u"Alter_Heute"_s, pftInteger},
        {u"Alter_1"_s, pftInteger},
        {u"Alter_15"_s, pftInteger},
        {u"Alter_Letzter"_s, pftInteger},
        {u"Eintrittsdatum"_s, pftDate},
        {u"EintrittLfdMon?"_s, pftYesNo},
        {u"Vertragsbeginn"_s, pftDate},
        {u"Dat_Sozial_Leist"_s, pftDate},
        {u"Austrittsdatum"_s, pftDate},
        {u"AustrittLfdMon?"_s, pftYesNo},
        {u"GekuendigtAm"_s, pftDate},
        {u"GekuendigtZum"_s, pftDate},
        {u"Befristet"_s, pftYesNo},
        {u"BefristeteBis"_s, pftDate},
        {u"Pensionär?"_s, pftYesNo},
        {u"Steuerklasse"_s, pftInteger},
        {u"KiSt-Steuerpfl"_s, pftInteger},
        {u"KiSt-Ehegatte"_s, pftInteger},
        {u"LST_Ermittlung"_s, pftInteger},
        {u"LST_Tabelle"_s, pftInteger},
        {u"Kirchensteuer"_s, pftYesNo},
        {u"SteuerID"_s, pftText},
        {u"Faktor"_s, pftNumber},
        {u"ZKF"_s, pftNumber},
        {u"Staatsangehoerigkeit"_s, pftText},
        {u"Personengruppe"_s, pftInteger},
        {u"Statuskennzeichen"_s, pftInteger},
        {u"Rentner?"_s, pftYesNo},
        {u"Geringverdiener"_s, pftInteger},
        {u"BeitragsGrpKV"_s, pftInteger},
        {u"BeitragsGrpRV"_s, pftInteger},
        {u"BeitragsGrpPV"_s, pftInteger},
        {u"BeitragsGrpAV"_s, pftInteger},
        {u"Krankenkasse_SL"_s, pftText},
        {u"Mehrfachbeschaeft"_s, pftInteger},
        {u"PrivateKV"_s, pftYesNo},
        {u"PrivatePV"_s, pftYesNo},
        {u"FreiwilligeKV"_s, pftYesNo},
        {u"FreiwilligePV"_s, pftYesNo},
        {u"KVdR_versichert"_s, pftYesNo},
        {u"KVDR_KKasse_SL"_s, pftText},
        {u"Versicherungsnummer"_s, pftText},
        {u"AusgeTaetigkeit"_s, pftText},
        {u"AusgTaetigkeitBez"_s, pftText},
        {u"MaxSchulabschluss"_s, pftInteger},
        {u"MaxBerufsausbildung"_s, pftInteger},
        {u"ArbUeberlassung"_s, pftInteger},
        {u"Vertragsform"_s, pftInteger},
        {u"BeschäftArt"_s, pftInteger},
        {u"BeschäftArt_1"_s, pftInteger},
        {u"BeschäftArt_2"_s, pftInteger},
        {u"MA_Gruppe"_s, pftText},
        {u"MA_Funktion"_s, pftText},
        {u"Beschäft_Dauer"_s, pftInteger},
        {u"Tarifgruppe"_s, pftInteger},
        {u"EintrittLfdJahr?"_s, pftYesNo},
        {u"AustrittLfdJahr?"_s, pftYesNo},
        {u"Betriebsstätte"_s, pftText},
        {u"Grundgehalt"_s, pftNumber},
        {u"Abrechnungsart"_s, pftInteger},
        {u"Abrechnungskreis"_s, pftText},
    };
    std::vector<TPersonalField> fields;
    fields.reserve(PersonalFieldCount);
    for (const auto &[name, type] : head)
        fields.push_back({name, type});
    // Code and Wert alternate, so after the 88 entries of head, ACn-Code sits at 88 + 2n: AC3-Code
    // is 94 and AC3-Wert is 95.
    for (int i = 0; i <= 9; ++i) {
        fields.push_back({u"AC%1-Code"_s.arg(i), pftText});
        fields.push_back({u"AC%1-Wert"_s.arg(i), pftText});
    }
    fields.push_back({u"OID-Firma"_s, pftText});
    fields.push_back({u"aktiv?"_s, pftYesNo});
    fields.push_back({QString(), pftText});
    return fields;
}

// Exact, case-sensitive search that yields the first match, or -1 for an unknown name, which
// valueOf accepts as an index.
int indexOf(const QString &name)
{
    const std::vector<TPersonalField> &fields = PersonalFields();
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].Name == name)
            return int(i);
    return -1;
}

// A record may carry fewer values than the table has fields; a missing slot gives an invalid
// QVariant, which later converts to 0, false or an empty string.
QVariant valueOf(const TPersonRecord &Record, int Index)
{
    return Index >= 0 && Index < Record.Values.size() ? Record.Values[Index] : QVariant();
}

} // namespace

const std::vector<TPersonalField> &PersonalFields()
{
    // Built once, on the first call, so returned references stay valid until program exit.
    // makeFields must not call back into this function while the table is being initialised.
    static const std::vector<TPersonalField> fields = makeFields();
    return fields;
}

void FillPersonalFieldNames(QStringList &Strings, QList<int> *Indexes)
{
    Strings.clear();
    if (Indexes)
        Indexes->clear();
    const std::vector<TPersonalField> &fields = PersonalFields();
    // Stops one short of PersonalFieldCount, so the last counted slot is not offered by name
    // although GetPersonalFieldText still accepts its index.
    for (int i = 0; i < PersonalFieldCount - 1; ++i) {
        Strings.append(fields[size_t(i)].Name);
        if (Indexes)
            Indexes->append(i);
    }
}

// Day number 0 stands for "no date" and gives an empty string instead of a formatted day zero.
QString FormatDateOrEmpty(TDateTime Date)
{
    return Date == 0 ? QString() : FormatDateTime(u"dd.mm.yyyy"_s, Date);
}

QString GetPersonalFieldText(const TPersonRecord &Record, int Index)
{
    const std::vector<TPersonalField> &fields = PersonalFields();
    // The bound is the constant, not fields.size(), so makeFields has to supply at least
    // PersonalFieldCount entries.
    if (Index < 0 || Index >= PersonalFieldCount)
        return QString();
    const TPersonalField &field = fields[size_t(Index)];
    static const int beschaeftArt = indexOf(u"BeschäftArt"_s);
    // Both parts are derived from the one BeschäftArt value, not from their own slots: 23 gives
    // "2" here by division and "3" below by remainder.
    if (field.Name == u"BeschäftArt_1"_s)
        return QString::number(valueOf(Record, beschaeftArt).toLongLong() / 10);
    if (field.Name == u"BeschäftArt_2"_s)
        return QString::number(valueOf(Record, beschaeftArt).toLongLong() % 10);
    // Read from the record's Active member, bypassing Values; anything other than 1 shows as "0".
    if (field.Name == u"aktiv?"_s)
        return Record.Active == 1 ? u"1"_s : u"0"_s;
    const QVariant value = valueOf(Record, Index);
    // An absent value still yields text for integer, number and yes/no fields, such as "0", while
    // text and date fields come out empty.
    switch (field.Typ) {
    case pftInteger:
        return QString::number(value.toLongLong());
    case pftText:
        return value.toString();
    case pftNumber: {
        const bool twoDecimals =
            field.Name == u"TeilzeitProzent"_s || field.Name == u"Grundgehalt"_s;
        return Format(twoDecimals ? u"%.2n"_s : u"%.1n"_s, {value.toDouble()});
    }
    case pftDate:
        return FormatDateOrEmpty(value.toDouble());
    case pftYesNo:
        return value.toBool() ? u"1"_s : u"0"_s;
    }
    // Reached only when Typ matches none of the cases above.
    return field.Name;
}

// Releases whatever list the caller held and leaves the pointer null, not an empty vector, so
// callers must test it before dereferencing.
void LoadPersonList(std::unique_ptr<std::vector<TPersonRecord>> &List)
{
    // reading person records is outside this system: the staff statistics count nobody
    List.reset();
}
