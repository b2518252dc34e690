/*
 * Collects the records of an evaluation into entries, one per distinct key, and answers the
 * report's questions about them: sums, person counts, group names and employee texts. AddSorted
 * finds the entry of a key through a hash table and adds amounts and rows to the entry's period;
 * the entries are put in key order on the first read by index. Group tables are built on demand
 * from that order and dropped when a new key arrives. Key texts, their hashes and their comparison
 * must agree, since both the lookup and the order rest on them. The rows lie in an arena that must
 * outlive the entries.
 */
#include "personnelcost/report/uHalvoniList.h"

#include "foundation/uTrace.h"
#include "personnelcost/data/uDataModuleHalvoni.h"
#include "personnelcost/data/uTaetigkeitsschluessel2010.h"
#include "personnelcost/report/uHalvoniFilterInterface.h"
#include "personnelcost/report/uHalvoniPersonInfo.h"
#include "personnelcost/report/uTLogger.h"
#include "platform/Codepages.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "platform/PlatformHooks.h"
#include "platform/SysUtils.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

using namespace Qt::StringLiterals;
using namespace MorvekPersonalstamm32TypeDef;

namespace HalvoniListUnit {

// The weight of a character in the byte order of the 8-bit texts.
inline uint byteWeight(QChar c)
{
    // These characters have the same number in Windows-1252 as in Unicode, so the conversion can
    // be skipped. Others need it: the euro sign is U+20AC but weighs 0x80, and so sorts before "ä"
    // with 0xE4.
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    return uchar(Cp1252::fromUnicode(c));
}

int compareBytes(const QString &a, const QString &b)
{
    // the same characters (a key found again) need no weights
    if (a.size() == b.size() &&
        std::memcmp(a.constData(), b.constData(), size_t(a.size()) * sizeof(QChar)) == 0)
        return 0;
    // Compares weight by weight over the common length. Two different characters of equal weight
    // count as the same, so the result can be 0 for texts that QString would call different.
    const qsizetype n = std::min(a.size(), b.size());
    const QChar *pa = a.constData();
    const QChar *pb = b.constData();
    for (qsizetype i = 0; i < n; ++i) {
        if (pa[i] == pb[i])
            continue;
        const uint wa = byteWeight(pa[i]);
        const uint wb = byteWeight(pb[i]);
        if (wa != wb)
            return wa < wb ? -1 : 1;
    }
    // With an equal start the shorter text comes first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Writes text into the string's own buffer, reusing it when the string is not shared:
// the key of every movement record is built this way.
void setAsciiText(QString &out, const char *text, qsizetype n)
{
    // The characters are widened one by one, so text must hold plain ASCII, which the digits and
    // the minus of integerText do.
    out.resize(n);
    QChar *d = out.data();
    for (qsizetype i = 0; i < n; ++i)
        d[i] = QLatin1Char(text[i]);
}

// "00000000000042", "-00000000000042": the magnitude zero-padded to at least 14 digits.
// Returns the length written into buf (at least 40 characters).
qsizetype integerText(char *buf, qint64 n)
{
    // Negating after the cast to unsigned is defined for the smallest qint64 too, where a plain -n
    // would overflow.
    const quint64 magnitude = n < 0 ? 0 - quint64(n) : quint64(n);
    char digits[24];
    const auto res = std::to_chars(digits, digits + sizeof digits, magnitude);
    const qsizetype count = res.ptr - digits;
    qsizetype len = 0;
    if (n < 0)
        buf[len++] = '-';
    // The minus does not count towards the 14 digits, so 42 gives 14 characters and -42 gives 15.
    // The padding makes the byte order of non-negative numbers their numeric order:
    // "00000000000042" comes before "00000000000100".
    for (qsizetype i = count; i < 14; ++i)
        buf[len++] = '0';
    std::memcpy(buf + len, digits, size_t(count));
    return len + count;
}

void setIntegerText(QString &out, qint64 n)
{
    char buf[40];
    setAsciiText(out, buf, integerText(buf, n));
}

// Format("%14.2f") of a whole number n below 10^15 in magnitude: the digits, the decimal
// separator and "00", right-aligned to 14 characters. Returns the length written into buf
// (at least 40 characters).
qsizetype wholeFloatText(char16_t *buf, qint64 n, char16_t separator)
{
    const quint64 magnitude = n < 0 ? 0 - quint64(n) : quint64(n);
    char digits[24];
    const auto res = std::to_chars(digits, digits + sizeof digits, magnitude);
    const qsizetype count = res.ptr - digits;
    // The 3 stands for the separator and "00". For 42 the length is 5, so 9 blanks go in front and
    // the text has 14 characters. The largest case, a minus and 15 digits, takes 19 characters and
    // fits the buffer.
    const qsizetype len = (n < 0 ? 1 : 0) + count + 3;
    const qsizetype width = std::max<qsizetype>(len, 14);
    qsizetype at = 0;
    for (; at < width - len; ++at)
        buf[at] = u' ';
    if (n < 0)
        buf[at++] = u'-';
    for (qsizetype i = 0; i < count; ++i)
        buf[at++] = char16_t(digits[i]);
    buf[at++] = separator;
    buf[at++] = u'0';
    buf[at++] = u'0';
    return width;
}

// The whole number a double in the whole float form stands for; false for any other value.
bool wholeFloatNumber(double x, qint64 &n)
{
    // Written as a negated "less than" so that NaN, for which the comparison is false, is refused
    // as well. Below 10^15 a double holds whole numbers exactly, so the cast further down loses
    // nothing.
    if (!(std::fabs(x) < 1e15) || x != std::trunc(x))
        return false;
    n = qint64(x); // -0.0 gives 0, as Format gives "0,00"
    return true;
}

// ---- Key hashes ----
//
// Keys are equal when their texts compare equal (byte weights), so a field's hash must
// depend on its text alone. Texts in one of the two numeric forms hash by their number and
// form; every other text by its byte weights. A text that merely looks numeric is
// recognised by writing its number's form again and comparing, so the two ways can never
// give two hashes for one text.

quint64 mixNumber(quint64 x)
{
    // Each of these steps can be undone (a shift-xor, or a multiplication by an odd number modulo
    // 2^64), so different inputs stay different and only their bits are spread.
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

quint64 integerHash(qint64 n)
{
    // The 1 here and the 2 in wholeFloatHash keep the two forms of a number apart: 42 as
    // "00000000000042" and 42 as "         42,00" are different texts and different keys.
    return mixNumber(quint64(n) * 0x9E3779B97F4A7C15ULL + 1);
}

quint64 wholeFloatHash(qint64 n, uint separatorWeight)
{
    // The separator is part of the text, so it is part of the hash: "42,00" and "42.00" in this
    // form are different keys.
    return mixNumber((quint64(n) * 0x9E3779B97F4A7C15ULL + 2) ^ (quint64(separatorWeight) << 40));
}

quint64 weightsHash(const QString &text)
{
    // Hashing weights instead of code units gives the same hash to texts that compareBytes calls
    // equal. Using the characters themselves would split such keys into two entries.
    quint64 h = 1469598103934665603ULL;
    const QChar *p = text.constData();
    for (qsizetype i = 0, n = text.size(); i < n; ++i)
        h = (h ^ byteWeight(p[i])) * 1099511628211ULL;
    return h;
}

bool isDigitWeight(uint w)
{
    return w >= '0' && w <= '9';
}

// The digits of text from at up to the first other character, as a number of at most 18
// digits; the position after them in end.
bool readDigits(const QString &text, qsizetype at, qsizetype &end, quint64 &value)
{
    value = 0;
    end = at;
    while (end < text.size() && isDigitWeight(byteWeight(text[end]))) {
        // Stops at the 19th digit. Up to 18 digits the value fits both the unsigned and the signed
        // 64-bit range, so callers may negate it. Text with too many digits then falls back to
        // weightsHash.
        if (end - at >= 18)
            return false;
        value = value * 10 + (byteWeight(text[end]) - '0');
        ++end;
    }
    // False when there is no digit at the start position.
    return end > at;
}

// Whether text has the same byte weights as the ASCII or UTF-16 characters in buf.
template <class Char> bool sameWeights(const QString &text, const Char *buf, qsizetype len)
{
    // Comparing the lengths first also keeps the loop inside both buffers.
    if (text.size() != len)
        return false;
    for (qsizetype i = 0; i < len; ++i)
        if (byteWeight(text[i]) != byteWeight(QChar(char16_t(buf[i]))))
            return false;
    return true;
}

quint64 textHash(const QString &text)
{
    const qsizetype n = text.size();
    // Both numeric forms are padded to at least 14 characters, so a shorter text cannot be one of
    // them.
    if (n < 14 || n > 40)
        return weightsHash(text);
    quint64 digits = 0;
    qsizetype end = 0;
    // the integer form: an optional minus and at least 14 digits
    const bool minus = byteWeight(text[0]) == '-';
    // The digits must reach the end of the text. "00000000000042" is read as 42, written again as
    // the same text and hashed like SetAsInteger(42). "000000000000042" has one zero too many,
    // differs when written again and goes to weightsHash; so does a zero with a minus.
    if (readDigits(text, minus ? 1 : 0, end, digits) && end == n) {
        const qint64 value = minus ? -qint64(digits) : qint64(digits);
        char buf[40];
        if (sameWeights(text, buf, integerText(buf, value)))
            return integerHash(value);
        return weightsHash(text);
    }
    // the whole float form: blanks, an optional minus, digits, a separator and "00"
    qsizetype at = 0;
    // For "         42,00" the blanks end at position 9, the digits at 11, and 11 + 3 is the
    // length 14. The last two characters must then be "00".
    while (at < n && byteWeight(text[at]) == ' ')
        ++at;
    const bool negative = at < n && byteWeight(text[at]) == '-';
    if (readDigits(text, negative ? at + 1 : at, end, digits) && end + 3 == n &&
        byteWeight(text[end + 1]) == '0' && byteWeight(text[end + 2]) == '0' &&
        digits < 1000000000000000ULL) {
        const qint64 value = negative ? -qint64(digits) : qint64(digits);
        // Taken from the text itself rather than from the current format settings, so the hash of
        // a stored text does not change when the settings do.
        const char16_t separator = text[end].unicode();
        char16_t buf[40];
        if (sameWeights(text, buf, wholeFloatText(buf, value, separator)))
            return wholeFloatHash(value, byteWeight(text[end]));
    }
    return weightsHash(text);
}

// The order of the entries: CompareFields, with a shorter key first where one is the
// other's start (all keys of one run have the same length; the order must be strict
// regardless).
struct FieldsLess
{
    bool operator()(const ThvFieldList *a, const ThvFieldList *b) const
    {
        const int c = ThvList::CompareFields(*a, *b);
        // CompareFields gives 0 when A is the start of a longer B, so the field counts have to
        // decide that case.
        return c != 0 ? c < 0 : a->Count() < b->Count();
    }
};

// Keys equal in that order are one entry. The fields' hashes follow their texts, so that
// texts that compare equal (characters the 8-bit texts cannot hold all weigh as '?') hash
// alike.
struct FieldsHash
{
    size_t operator()(const ThvFieldList *key) const
    {
        // The hash is carried through the fields one after another, so the same fields in another
        // order give another hash in general. The field names take no part, just as CompareFields
        // ignores them.
        quint64 h = 1469598103934665603ULL ^ quint64(key->Count());
        for (const auto &item : *key)
            h = mixNumber(h ^ item->KeyHash()) + 0x9E3779B97F4A7C15ULL;
        return size_t(h);
    }
};

struct FieldsEqual
{
    bool operator()(const ThvFieldList *a, const ThvFieldList *b) const
    {
        // Without this test CompareFields could call a key equal to a longer one that begins with
        // it.
        const int n = a->Count();
        if (n != b->Count())
            return false;
        // fields of different hashes differ; only equal hashes need the texts compared
        for (int i = 0; i < n; ++i)
            if (a->Items(i)->KeyHash() != b->Items(i)->KeyHash())
                return false;
        // Equal hashes do not prove equal texts, so the texts have the last word.
        return ThvList::CompareFields(*a, *b) == 0;
    }
};

// Personnel-text kinds of key fields; company 0 for the last four.
struct TTextKind
{
    const char16_t *field;
    int kind;
    bool anyCompany;
};

const TTextKind textKinds[] = {
    {u"BESCHAEFTART_KTO", 17, false},
    {u"MITARBEITERGRUPPE", 20, false},
    {u"MITARBEITERFUNKTION", 21, false},
    {u"TEXTABTEILUNG", 24, false},
    {u"FUNKTION_AMT", 16, false},
    {u"TEXTAUSBILDUNG", 19, false},
    {u"SBH_BESCHAEFTIGUNGSART", 18, false},
    {u"BESCHAEFTIGUNG_KLARTEXT", 12, false},
    {u"GESCHLECHT_SZ", 1001, false},
    {u"ABRECHNUNGSART_SZ", 1002, false},
    {u"PERSONENGRUPPE", 1003, false},
    {u"STELLUNG_IM_BERUF", 1004, false},
    {u"AUSBILDUNG", 1005, false},
    {u"ARBEITSZEIT_SZ", 1006, false},
    {u"BEITRAGSGRUPPE_KV", 1007, false},
    {u"BEITRAGSGRUPPE_RV", 1008, false},
    {u"BEITRAGSGRUPPE_AV", 1009, false},
    {u"BEITRAGSGRUPPE_PV", 1010, false},
    {u"SBH_ZULASSUNG_AA", 1013, false},
    {u"ZUSCHLAG_PV_KINDERLOS", 1013, false},
    {u"ZUSATZURLAUB_SZ", 1013, false},
    {u"GLEITZONE", 1014, false},
    {u"SBH_ART", 1015, false},
    {u"FAMILIENSTAND_STEUER", 1016, false},
    {u"FAMILIENSTAND_SV", 1017, false},
    {u"ANREDE_SZ", 1018, false},
    {u"SCHUL_BILDUNG", 1020, true},
    {u"BERUFL_AUSBILDUNG", 1021, true},
    {u"AN_UEBERLASSUNG", 1022, true},
    {u"ARBEITSVERTRAG", 1023, true},
};

// A loaded text list decides alone, even where it has no text for the code. The built-in texts
// stand in when no list is loaded, and then for kinds above 1000.
QString personalText(int company, int kind, int code)
{
    if (const TPersonalTexteList *texts = MasterDataLists().PersonalTexteList.get())
        return texts->BezeichnungOf(company, kind, code);
    return kind > 1000 ? BuiltInPersonalText(kind, code) : QString();
}

QString description(const ThvFieldList &key, const ThvFieldListItem &field)
{
    const TMasterDataLists &lists = MasterDataLists();
    const QString &name = field.FieldName;
    // The name of a field often depends on other fields of the same key. The company comes from
    // the key and is 0 when the key has no FIRMENNUMMER, so one value can have different names in
    // different entries.
    const int company = key.GetFirmennummer();
    const int value = int(field.AsInteger());
    if (name == u"LOHNARTENNUMMER")
        return lists.LohnartenList ? lists.LohnartenList->BezeichnungOf(company, value, 999999)
                                   : QString();
    if (name == u"PERSONALNUMMER")
        return lists.PersonalstammList ? lists.PersonalstammList->BezeichnungOf(company, value)
                                       : QString();
    if (name == u"KOSTENSTELLE" || name == u"STAMMKOSTENSTELLE")
        return lists.KostenstellenList ? lists.KostenstellenList->BezeichnungOf(company, value)
                                       : QString();
    // Without a company list these four names match nothing further down either and end with an
    // empty text.
    if (lists.FirmenList) {
        if (name == u"FIRMENNUMMER")
            return lists.FirmenList->BezeichnungOf(company, 0, 0, 0);
        if (name == u"KONSOLIDIERUNGSFIRMA")
            return lists.FirmenList->BezeichnungOf(value, 0, 0, 0);
        if (name == u"BETRIEBSSTAETTENNR")
            return lists.FirmenList->BezeichnungOf(company, 1, value, 0);
        // The settlement group is looked up within its plant, which must be in the key as well;
        // without that field -1 is passed on.
        if (name == u"ABRECHNUNGSKREISNR")
            return lists.FirmenList->BezeichnungOf(company, 2, key.GetBetriebsstaettenNr(), value);
    }
    if (name == u"SACHKONTO_NR") {
        // The account's name is not found by the field's own value but through the key's wage type
        // and the account kind of its employee. A failed look-up gives "ohne Bezeichnung", which
        // ThvList::GetFieldDescription treats as no name.
        const int assignment = WageTypeAssignmentNo(company, key.GetLohnartenNr());
        const TKontenList *accounts = lists.KontenList.get();
        const int i = assignment < 1 || !accounts
                          ? -1
                          : accounts->IndexOf(company, assignment,
                                              EmployeeAccountKind(company, key.GetPersonalNr()));
        return i < 0 ? u"ohne Bezeichnung"_s : accounts->Items(i)->KONTOBEZEICHNUNG;
    }
    if (name == u"TARIFTABELLEN_SL" || name == u"TARIFTABELLEN_SL_LOHNSATZ")
        return lists.TariftabellenList
                   ? lists.TariftabellenList->BezeichnungOf(company, value, 999999)
                   : QString();
    // The wage group is looked up under the wage table taken from the key, or under 0 when the key
    // has no TARIFTABELLEN_SL.
    if (name == u"TARIFGRUPPEN_SL" || name == u"TARIFGRUPPEN_SL_LOHNSATZ")
        return lists.TarifgruppenList ? lists.TarifgruppenList->BezeichnungOf(
                                            company, key.GetTariftabelle(), value, 999999)
                                      : QString();
    // The department is a text field whose text is already the name.
    if (name == u"ABTEILUNG")
        return field.Text.trimmed().isEmpty() ? u"ohne Zuordnung"_s : field.Text;
    if (name == u"TAETIGKEITS_ID")
        return value < 0 || value >= 24003 ? u"unbekannt"_s : TaetigkeitsBezeichnungOf(value);
    if (name == u"KRANKENKASSE_SV" || name == u"SBH_INSTITAUSSTELLER")
        return lists.InstitutionenList ? lists.InstitutionenList->BezeichnungOf(company, value)
                                       : QString();
    // Several fields can share one kind, as the three of kind 1013 do, but each field name stands
    // in the table once, so the first match is the right one.
    for (const TTextKind &t : textKinds)
        if (name == QStringView(t.field))
            return personalText(t.anyCompany ? 0 : company, t.kind, value);
    return QString();
}

} // namespace HalvoniListUnit

namespace hli = HalvoniListUnit;

// ---- ThvFieldListItem ----------------------------------------------------------------------

void ThvFieldListItem::SetAsInteger(qint64 N)
{
    // The text is written from N itself and stays exact where the double can no longer hold each
    // whole number. The hash can be taken directly below 10^18 in magnitude; from there on the
    // text must be hashed as read, or the same text set by SetAsString would hash differently.
    Value = double(N);
    hli::setIntegerText(Text, N);
    // the text's reading takes at most 18 digits
    if (N > -1000000000000000000LL && N < 1000000000000000000LL)
        m_keyHash = hli::integerHash(N);
    else
        hashText();
}

// Sets text, value and hash together. Both ways through the method must give the hash that
// textHash would find for the finished text, since keys from either way meet in one table.
void ThvFieldListItem::SetAsFloat(double X)
{
    Value = X;
    // Whole numbers (the usual key values) are written directly; the rest goes through
    // Format, whose rounding the text form must follow.
    qint64 n = 0;
    const QChar separator = FormatSettings().DecimalSeparator;
    const uint separatorWeight = hli::byteWeight(separator);
    // (a separator that could be taken for part of the number leaves the text to be read)
    if (hli::wholeFloatNumber(X, n) && !hli::isDigitWeight(separatorWeight) &&
        separatorWeight != ' ' && separatorWeight != '-') {
        char16_t buf[40];
        const qsizetype len = hli::wholeFloatText(buf, n, separator.unicode());
        // The length is 14 or more, and resize reuses the string's buffer when it can. The copy
        // needs a cast because QChar and char16_t are separate types of the same size.
        Text.resize(len);
        std::memcpy(static_cast<void *>(Text.data()), buf, size_t(len) * sizeof(char16_t));
        m_keyHash = hli::wholeFloatHash(n, separatorWeight);
        return;
    }
    // Rounding can turn a fraction into a whole form: with a comma as separator 41.999 becomes "
    // 42,00". hashText recognises that as 42 and gives the same hash as SetAsFloat(42), so both
    // land in one entry.
    Text = Format(u"%14.2f"_s, {X});
    hashText();
}

void ThvFieldListItem::SetAsString(const QString &S)
{
    Text = S;
    // A text field has no number, so AsInteger gives 0 for it even when the text consists of
    // digits.
    Value = 0;
    hashText();
}

void ThvFieldListItem::hashText()
{
    m_keyHash = hli::textHash(Text);
}

qint64 ThvFieldListItem::AsInteger() const
{
    // Outside the 64-bit range (a damaged amount) counts as 0 rather than overflowing.
    const double v = std::nearbyint(Value);
    // The limit lies just below 2^63, so the cast is defined. In the default rounding mode a half
    // goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    return std::isfinite(v) && std::fabs(v) < 9.2e18 ? qint64(v) : 0;
}

void ThvFieldListItem::Assign(const ThvFieldListItem *Source)
{
    if (!Source)
        throw Exception(u"ThvFieldListItem.Assign the \"Source\"-Object is not assigned!"_s);
    FieldType = Source->FieldType;
    FieldName = Source->FieldName;
    // Text and hash are built anew instead of being copied. A number gets the float form, even
    // where the source's text was written by SetAsInteger.
    if (FieldType == ftString)
        SetAsString(Source->Text);
    else
        SetAsFloat(Source->Value);
}

// ---- ThvFieldList --------------------------------------------------------------------------

int ThvFieldList::IndexOfField(const QString &Name) const
{
    // Returns the first field with exactly this name; upper and lower case differ.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->FieldName == Name)
            return i;
    return -1;
}

void ThvFieldList::Assign(const ThvFieldList *Source)
{
    if (!Source)
        throw Exception(u"ThvFieldList.Assign the \"List\"-Object is not assigned!"_s);
    // Source must be another list than this one, because the own fields are gone before the
    // source's are read.
    Clear();
    AmountDM = Source->AmountDM;
    AmountEuro = Source->AmountEuro;
    Quantity = Source->Quantity;
    for (const auto &item : *Source) {
        auto copy = std::make_unique<ThvFieldListItem>();
        copy->Assign(item.get());
        Add(std::move(copy));
    }
}

// The value given for a missing field is the caller's choice, and a field that is there with the
// value 0 cannot be told from a missing one where that choice is 0.
int ThvFieldList::fieldAsInteger(const char16_t *name, int absent) const
{
    const int i = IndexOfField(QString::fromUtf16(name));
    return i < 0 ? absent : int(Items(i)->AsInteger());
}

int ThvFieldList::GetFirmennummer() const
{
    return fieldAsInteger(u"FIRMENNUMMER", 0);
}
int ThvFieldList::GetBetriebsstaettenNr() const
{
    // A missing plant is -1 here, while the other getters give 0 for a missing field.
    return fieldAsInteger(u"BETRIEBSSTAETTENNR", -1);
}
int ThvFieldList::GetLohnartenNr() const
{
    return fieldAsInteger(u"LOHNARTENNUMMER", 0);
}
int ThvFieldList::GetPersonalNr() const
{
    return fieldAsInteger(u"PERSONALNUMMER", 0);
}
int ThvFieldList::GetTariftabelle() const
{
    return fieldAsInteger(u"TARIFTABELLEN_SL", 0);
}

QString ThvFieldList::GetFieldDescription(int Index, TAndruckArt AndruckArt) const
{
    const ThvFieldListItem *field = Items(Index);
    // The text of a sub-group field is the group's name already, so it is returned for each print
    // mode and without a number.
    if (field->FieldName.startsWith(u"@@Subgroup@@"))
        return field->Text;
    // For a text field the number is 0, so its readable form comes through aaNurBez.
    const QString value = QString::number(field->AsInteger());
    switch (AndruckArt) {
    case aaNurWert:
        return value;
    case aaNurBez:
        return hli::description(*this, *field);
    case aaWertBez:
        break;
    }
    // Two blanks part value and name, as in "42  Name". They remain at the end when no name is
    // found.
    return value + u"  "_s + hli::description(*this, *field);
}

// ---- Data rows and periods -----------------------------------------------------------------

double ThvDataRowListItem::GetValue(HalvoniPanelDefs::TWerteArt WerteArt, int Currency) const
{
    // Currency 0 is euro and 1 is DM; another currency or another kind of value gives 0. Persons
    // are not a property of a row and are counted by ThvList::GetSums.
    if (WerteArt == HalvoniPanelDefs::waValue)
        return Currency == 0 ? AmountEuro : (Currency == 1 ? AmountDM : 0);
    return WerteArt == HalvoniPanelDefs::waQuantity ? Quantity : 0;
}

const QStringList &ThvDataRowListItem::FieldNames()
{
    // Each of these names is understood by FieldByNameAsInteger. The last two can still raise
    // there when the evaluation did not read them.
    static const QStringList names = {u"FIRMENNUMMER"_s,       u"BETRIEBSSTAETTENNR"_s,
                                      u"ABRECHNUNGSKREISNR"_s, u"LOHNARTENNUMMER"_s,
                                      u"KOSTENSTELLE"_s,       u"KOSTENART_NR"_s};
    return names;
}

int ThvDataRowListItem::FieldByNameAsInteger(const QString &Name) const
{
    if (Name == u"FIRMENNUMMER")
        return Firma;
    if (Name == u"BETRIEBSSTAETTENNR")
        return Betriebsstaette;
    if (Name == u"ABRECHNUNGSKREISNR")
        return Abrechnungskreis;
    if (Name == u"LOHNARTENNUMMER")
        return Lohnart;
    if (Name == u"KOSTENSTELLE" || Name == u"KOSTENART_NR") {
        const int value = Name == u"KOSTENSTELLE" ? Kostenstelle : Kostenart;
        // NotRead marks a column that the last run left out. Raising here keeps a filter from
        // testing the marker as if it were a real number.
        if (value == NotRead)
            throw Exception(u"Das Feld \"%1\" wurde bei der letzten Auswertung nicht gelesen. "
                            u"Bitte aktualisieren Sie die Daten."_s.arg(Name));
        return value;
    }
    throw Exception(
        u"ThvDataRowListItem.FieldByNameAsInteger unknown Fieldname \"%1\""_s.arg(Name));
}

double ThvPeriodListItem::GetValue(HalvoniPanelDefs::TWerteArt WerteArt, int Currency) const
{
    // Reads the sums of the period. They cover the added records whether or not their rows were
    // kept.
    if (WerteArt == HalvoniPanelDefs::waValue)
        return Currency == 0 ? AmountEuro : (Currency == 1 ? AmountDM : 0);
    return WerteArt == HalvoniPanelDefs::waQuantity ? Quantity : 0;
}

// The rows are trivially copyable and destructible: a block is raw memory, each row
// written once by copy.
static_assert(std::is_trivially_copyable_v<ThvDataRowListItem> &&
              std::is_trivially_destructible_v<ThvDataRowListItem>);

ThvDataRowListItem *ThvDataRowArena::Allocate(size_t Rows)
{
    // 256 KiB first, doubling to 4 MiB: a small run stays small
    const size_t chunkSize = size_t(256) << (10 + std::min<size_t>(m_chunks.size(), 4));
    constexpr size_t align = alignof(ThvDataRowListItem);
    // Rounded up to a multiple of the alignment, so the next block starts aligned too.
    const size_t bytes = (Rows * sizeof(ThvDataRowListItem) + align - 1) / align * align;
    // What is left of the current chunk is given up when the block does not fit. A block larger
    // than the usual chunk gets a chunk of its own size, rounded up to whole pages.
    if (bytes > m_left) {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        const size_t size = std::max(chunkSize, (bytes + page - 1) / page * page);
        // mapped in whole at once (the records are written right away)
        void *chunk = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (chunk == MAP_FAILED)
            throw std::bad_alloc();
        m_chunks.push_back({chunk, size});
        m_next = static_cast<char *>(chunk);
        m_left = size;
    }
    // The block is raw memory without rows in it. It cannot be returned singly; the arena gives
    // its memory back as a whole in Clear.
    auto *block = reinterpret_cast<ThvDataRowListItem *>(m_next);
    m_next += bytes;
    m_left -= bytes;
    return block;
}

void ThvDataRowArena::Clear()
{
    // Blocks handed out before point into memory that is gone after this, so the lists using them
    // must have been dropped first.
    for (const Chunk &chunk : m_chunks)
        munmap(chunk.at, chunk.size);
    m_chunks.clear();
    m_next = nullptr;
    m_left = 0;
}

void ThvDataRowList::FreeBlock::operator()(ThvDataRowListItem *Block) const
{
    // A block from the arena belongs to the arena and is left alone. One from the heap came from a
    // plain operator new without constructors, so it goes back the same way.
    if (fromHeap)
        ::operator delete(static_cast<void *>(Block));
}

void ThvDataRowList::Add(const ThvDataRowListItem &Row)
{
    // m_free counts the unused places of the last block. Existing blocks are not enlarged or
    // moved, so pointers to rows stay valid while the list grows.
    if (m_free == 0) {
        const size_t size = blockSize(m_blocks.size());
        if (m_arena) {
            m_blocks.emplace_back(m_arena->Allocate(size), FreeBlock{false});
        } else {
            m_blocks.emplace_back(static_cast<ThvDataRowListItem *>(
                ::operator new(size * sizeof(ThvDataRowListItem))));
        }
        m_free = int(size);
    }
    const size_t block = m_blocks.size() - 1;
    // Filled from the front: with 3 places free in a block of 8, the next row goes to index 5.
    // blockSize must therefore give the same size for a block number at each call.
    const size_t at = blockSize(block) - size_t(m_free);
    // Constructs the row in raw memory; a plain assignment would presuppose a row that is already
    // there.
    new (&m_blocks[block][at]) ThvDataRowListItem(Row);
    --m_free;
    ++m_count;
}

void ThvPeriodList::AddDistinct(std::unique_ptr<ThvPeriodListItem> Item,
                                std::unique_ptr<ThvDataRowListItem> Row)
{
    // Period 0 is refused, as in ThvList::AddSorted, which does not come through here.
    if (Item->Periode == 0)
        throw Exception(u"ThvPeriodList.Add\r\nPeriode=0 ist nicht zugelassen!"_s);
    for (const auto &p : *this) {
        // A known period takes over the amounts and the row, and the passed item is dropped. So a
        // period occurs once in the list and its amounts are the total.
        if (p->Periode == Item->Periode) {
            p->AmountDM += Item->AmountDM;
            p->AmountEuro += Item->AmountEuro;
            p->Quantity += Item->Quantity;
            p->DataRows.Add(std::move(Row));
            return;
        }
    }
    // Add hands back the stored item, so the row reaches the list's own copy after Item has been
    // moved from.
    Add(std::move(Item))->DataRows.Add(std::move(Row));
}

// ---- Value filters -------------------------------------------------------------------------

struct ThvValueFilter::Field
{
    QString name;
    // the cells of the field that test something, each with its own conditions
    struct Cell
    {
        std::unique_ptr<TFilterList> conditions;
        int mode;
    };
    // The cells are alternatives: one that holds is enough for the field.
    std::vector<Cell> cells;
};

ThvValueFilter::ThvValueFilter(const TFilterDefList &Filters)
{
    // Gathers neighbouring cells of one field, so the cells of a field must stand together. A
    // field that came up again later would form a second group, which a row would have to meet in
    // addition to the first.
    for (int i = 0; i < Filters.Count();) {
        Field f{Filters[i]->DataField, {}};
        for (; i < Filters.Count() && Filters[i]->DataField == f.name; ++i) {
            auto conditions = std::make_unique<TFilterList>();
            // Parsing here, once per filter, spares it for each row. A text that is no filter
            // raises EConvertError out of the constructor.
            conditions->SetFilterText(FilterDefItemToText(*Filters[i]));
            if (conditions->Count() > 0)
                f.cells.push_back(
                    {std::move(conditions), FilterCellMatchMode(Filters[i]->Operation)});
        }
        // Kept even without a testing cell. Accepts then lets rows through, whereas a filter with
        // no field at all accepts none.
        m_fields.push_back(std::move(f));
    }
}

ThvValueFilter::~ThvValueFilter() = default;

bool ThvValueFilter::Accepts(const ThvDataRowListItem &Row) const
{
    // GetSums turns to the unfiltered sum before an empty filter gets here; other callers receive
    // false.
    if (m_fields.empty())
        return false;
    for (const Field &f : m_fields) {
        // a field whose cells test nothing lets every row through
        if (f.cells.empty())
            continue;
        // Raises when the field is unknown or was not read, so a filter on such a field stops the
        // sum instead of giving a wrong one.
        const int value = Row.FieldByNameAsInteger(f.name);
        // Fields are joined by AND, the cells of one field by OR. With KOSTENSTELLE 1 or 2 and
        // LOHNARTENNUMMER >= 100, a row with 2 and 150 passes, while one with 3 and 150 fails.
        if (std::none_of(f.cells.begin(), f.cells.end(), [&](const Field::Cell &c) {
                return c.conditions->CheckFloatValue(c.mode, value);
            }))
            return false;
    }
    return true;
}

// ---- ThvList -------------------------------------------------------------------------------

struct ThvList::Private
{
    // The kept records of every entry; declared first, so that it outlives the entries.
    ThvDataRowArena rows;
    // Every entry, owned; in key order once laid out.
    std::vector<std::unique_ptr<ThvListItem>> items;
    // The keys point to the Fields inside the entries. Sorting items moves the owning pointers,
    // not the entries, so these addresses stay valid. The key texts of a stored entry must not
    // change, or it can no longer be found.
    std::unordered_map<const ThvFieldList *, ThvListItem *, hli::FieldsHash, hli::FieldsEqual>
        byKey;
    // Set when a new key was appended to items; sorted() puts the order right and clears it.
    bool layoutStale = false;
    // When false, periods hold sums without rows, and filtered sums and person counts are not
    // available.
    bool rowsKept = true;
    // per level, the first entry of each entry's group (made on first use, dropped with the
    // layout)
    std::vector<std::vector<int>> groupFirst;
    // per level, the entry that names each group (by its first entry; -1 not yet looked up)
    std::vector<std::vector<int>> groupNamer;
};

ThvList::ThvList() : d(std::make_unique<Private>()) {}
ThvList::~ThvList() = default;

// Compares field by field and lets the first difference decide. The result is 1 when B runs out
// first but 0 when A does, so it is a full comparison only for keys of equal length; FieldsLess
// and FieldsEqual look at the counts themselves.
int ThvList::CompareFields(const ThvFieldList &A, const ThvFieldList &B)
{
    const int n = A.Count();
    for (int i = 0; i < n; ++i) {
        if (i >= B.Count())
            return 1;
        const int c = hli::compareBytes(A.Items(i)->Text, B.Items(i)->Text);
        if (c != 0)
            return c;
    }
    return 0;
}

void ThvList::AddSorted(std::unique_ptr<ThvFieldList> Key, int Periode,
                        std::unique_ptr<ThvDataRowListItem> Row)
{
    // Row is copied, so both objects can be freed on return. Neither pointer may be null.
    AddSorted(*Key, Periode, *Row);
}

bool ThvList::AddSorted(ThvFieldList &Key, int Periode, std::unique_ptr<ThvDataRowListItem> Row)
{
    return AddSorted(Key, Periode, *Row);
}

void ThvList::SetRowsKept(bool Kept)
{
    // Affects records added from now on. It should be set before the first one, because otherwise
    // a period's sums and its rows would cover different records. Clear sets it back to true.
    d->rowsKept = Kept;
}

bool ThvList::RowsKept() const
{
    return d->rowsKept;
}

bool ThvList::AddSorted(ThvFieldList &Key, int Periode, const ThvDataRowListItem &Row)
{
    return AddSorted(Key, Periode, std::span<const ThvDataRowListItem>(&Row, 1));
}

bool ThvList::AddSorted(ThvFieldList &Key, int Periode, std::span<const ThvDataRowListItem> Rows)
{
    // Key's amounts must already be the total over Rows: they are added once per call, while a
    // filtered sum is taken from the rows themselves.
    MORVEK_CHECK_RETURN(!Rows.empty(), false);
    const ThvDataRowListItem &Row = Rows.front();
    TLogger &log = Logger();
    if (log.Active)
        log.BeginTransaction(u"ThvList.AddSorted, Count="_s + QString::number(d->items.size()));
    if (Periode == 0) // refused before the key becomes an entry
        throw Exception(u"ThvPeriodList.Add\r\nPeriode=0 ist nicht zugelassen!"_s);

    ThvListItem *entry = nullptr;
    bool taken = false;
    // The table hashes and compares what the pointer points to, so the caller's key finds the
    // stored entry with the same texts.
    const auto it = d->byKey.find(&Key);
    if (it != d->byKey.end()) {
        entry = it->second;
    } else {
        auto item = std::make_unique<ThvListItem>();
        // the entry takes the fields; its own amounts stay 0 (the periods hold the sums)
        static_cast<TOwnedList<ThvFieldListItem> &>(item->Fields) = std::move(Key);
        // Empties the fields but leaves the amounts of Key, which are read further down. On a
        // return of true the caller has to fill the key with fields again.
        Key.Clear();
        // PersonIndexOf later takes company and personnel number from this first record, even when
        // rows are not kept.
        item->FirstRow = Row;
        entry = item.get();
        d->items.push_back(std::move(item));
        try {
            // If the table cannot take the key, the entry is removed again. An entry in items but
            // not in byKey would be created a second time by the next record with the same key.
            d->byKey.emplace(&entry->Fields, entry);
        } catch (...) {
            d->items.pop_back();
            throw;
        }
        // A new key shifts the positions of others, so the order and the group tables lose their
        // validity together. A further record for a known key changes neither and keeps them.
        d->layoutStale = true;
        d->groupFirst.clear();
        d->groupNamer.clear();
        taken = true;
    }
    if (log.Active) {
        log.BeginTransaction(u"ThvList.AddSorted, Runs=0"_s);
        log.BeginTransaction(u"ThvList.AddSorted, ..Periods.AddDistinct"_s);
    }
    // The period's item is made only when the entry has none for the period yet.
    ThvPeriodListItem *period = nullptr;
    for (const auto &p : entry->Periods) {
        if (p->Periode == Periode) {
            period = p.get();
            break;
        }
    }
    if (!period) {
        auto made = std::make_unique<ThvPeriodListItem>();
        made->Periode = Periode;
        // Must be set before the first row, so that the list's blocks come from the arena shared
        // by this ThvList.
        made->DataRows.UseArena(&d->rows);
        period = entry->Periods.Add(std::move(made));
    }
    // Added even when rows are not kept; unfiltered sums rest on these three amounts alone.
    period->AmountDM += Key.AmountDM;
    period->AmountEuro += Key.AmountEuro;
    period->Quantity += Key.Quantity;
    if (d->rowsKept) {
        for (const ThvDataRowListItem &row : Rows)
            period->DataRows.Add(row);
    }
    if (log.Active)
        log.EndTransaction(false);
    return taken;
}

const std::vector<std::unique_ptr<ThvListItem>> &ThvList::sorted() const
{
    if (d->layoutStale) {
        // Sorting once at the first read replaces a sorted insert per record. Equal keys cannot
        // occur, because byKey admits a key once, so the order is unambiguous.
        std::sort(d->items.begin(), d->items.end(),
                  [](const std::unique_ptr<ThvListItem> &a, const std::unique_ptr<ThvListItem> &b) {
                      return hli::FieldsLess()(&a->Fields, &b->Fields);
                  });
        d->layoutStale = false;
    }
    return d->items;
}

void ThvList::Clear()
{
    // The order matters: byKey points into the entries, and the row lists of the entries point
    // into the arena, so each goes before what it refers to.
    d->byKey.clear();
    d->items.clear();
    d->rows.Clear();
    d->layoutStale = false;
    d->rowsKept = true;
    d->groupFirst.clear();
    d->groupNamer.clear();
}

int ThvList::Count() const
{
    return int(d->items.size());
}

ThvListItem *ThvList::Items(int Index) const
{
    // Index counts in key order. It names the same entry until a new key is added, so indexes must
    // not be kept across AddSorted.
    const auto &items = sorted();
    CheckListIndex(Index, qsizetype(items.size()));
    return items[size_t(Index)].get();
}

double ThvList::sumOf(const ThvListItem &entry, int PeriodFrom, int PeriodTo,
                      HalvoniPanelDefs::TWerteArt WerteArt, int Currency,
                      const ThvValueFilter *filter) const
{
    // A filter needs the single rows; without them the result is 0 rather than an unfiltered sum.
    MORVEK_CHECK_RETURN(!filter || d->rowsKept, 0.0);
    double sum = 0;
    for (const auto &p : entry.Periods) {
        // Both ends of the period range belong to it.
        if (p->Periode < PeriodFrom || p->Periode > PeriodTo)
            continue;
        if (!filter) {
            sum += p->GetValue(WerteArt, Currency);
            continue;
        }
        // The period's total cannot be split afterwards, so a filtered sum goes through the rows
        // and adds those that pass.
        const ThvDataRowList &rows = p->DataRows;
        for (int r = 0; r < rows.Count(); ++r)
            if (filter->Accepts(*rows[r]))
                sum += rows[r]->GetValue(WerteArt, Currency);
    }
    return sum;
}

double ThvList::GetSums(int Index, int, int PeriodFrom, int PeriodTo,
                        HalvoniPanelDefs::TWerteArt WerteArt, int Currency,
                        const TFilterDefList *ValueFilters) const
{
    if (Index < 0 || Index >= Count())
        return 0;
    const ThvListItem &entry = *Items(Index);
    // Counts different employees over the periods. Value filters have no effect on this count.
    if (WerteArt == HalvoniPanelDefs::waPersonalNrCount) {
        MORVEK_CHECK_RETURN(d->rowsKept, 0.0);
        std::unordered_set<qint64> persons;
        for (const auto &p : entry.Periods)
            if (p->Periode >= PeriodFrom && p->Periode <= PeriodTo)
                for (int r = 0; r < p->DataRows.Count(); ++r) {
                    const ThvDataRowListItem &row = *p->DataRows[r];
                    // Company and personnel number share one 64-bit value: company 2 and number 7
                    // give 2 * 2^32 + 7 = 8589934599. The cast to quint32 keeps a negative number
                    // from running over into the company's half.
                    persons.insert((qint64(row.Firma) << 32) | quint32(row.Personalnummer));
                }
        return double(persons.size());
    }
    if (!ValueFilters || ValueFilters->Count() == 0)
        return sumOf(entry, PeriodFrom, PeriodTo, WerteArt, Currency, nullptr);
    // Parses the cells at each call. Whoever asks for many entries should build one ThvValueFilter
    // and use the overload taking it.
    const ThvValueFilter filter(*ValueFilters);
    return sumOf(entry, PeriodFrom, PeriodTo, WerteArt, Currency, &filter);
}

double ThvList::GetSums(int Index, int Level, int PeriodFrom, int PeriodTo,
                        HalvoniPanelDefs::TWerteArt WerteArt, int Currency,
                        const ThvValueFilter &ValueFilter) const
{
    // Neither case uses the filter, so both go to the plain overload. An empty filter must not
    // reach sumOf, where it would accept no row and give 0.
    if (ValueFilter.IsEmpty() || WerteArt == HalvoniPanelDefs::waPersonalNrCount)
        return GetSums(Index, Level, PeriodFrom, PeriodTo, WerteArt, Currency);
    if (Index < 0 || Index >= Count())
        return 0;
    return sumOf(*Items(Index), PeriodFrom, PeriodTo, WerteArt, Currency, &ValueFilter);
}

double ThvList::GetSums(int EntryIndex, int Level, int PeriodFrom, int PeriodTo,
                        HalvoniPanelDefs::TWerteArt WerteArt, int Currency,
                        const ThvValueFilter *ValueFilter) const
{
    if (ValueFilter)
        return GetSums(EntryIndex, Level, PeriodFrom, PeriodTo, WerteArt, Currency, *ValueFilter);
    // The cast picks the overload with the cell list; a bare nullptr would fit more than one.
    return GetSums(EntryIndex, Level, PeriodFrom, PeriodTo, WerteArt, Currency,
                   static_cast<const TFilterDefList *>(nullptr));
}

QStringList ThvList::GetPersonCountStrList(int Start, int PeriodFrom, int PeriodTo) const
{
    QStringList lines;
    if (Start < 0 || Start >= Count())
        return lines;
    MORVEK_CHECK_RETURN(d->rowsKept, lines);
    std::unordered_set<qint64> seen;
    for (const auto &p : Items(Start)->Periods) {
        if (p->Periode < PeriodFrom || p->Periode > PeriodTo)
            continue;
        for (int r = 0; r < p->DataRows.Count(); ++r) {
            const ThvDataRowListItem &row = *p->DataRows[r];
            // Uses the same pair as the person count in GetSums, so for the same entry and periods
            // there are as many lines as persons counted. Company 2 and number 7 give the line
            // "2.7", at the place of its first row.
            if (seen.insert((qint64(row.Firma) << 32) | quint32(row.Personalnummer)).second)
                lines << QString::number(row.Firma) + u'.' + QString::number(row.Personalnummer);
        }
    }
    return lines;
}

bool ThvList::CheckValueFilters(int Index, int PeriodIndex, const TFilterDefList &ValueFilters,
                                int RowIndex) const
{
    const ThvDataRowListItem &row =
        *Items(Index)->Periods.Items(PeriodIndex)->DataRows.Items(RowIndex);
    // Builds the filter anew for this one row. Without filter cells the answer is false.
    return ThvValueFilter(ValueFilters).Accepts(row);
}

bool ThvList::NextGroupIsIdentical(int Index, int Level) const
{
    if (Index < 0 || Index + 1 >= Count())
        return false;
    const ThvFieldList &a = Items(Index)->Fields;
    const ThvFieldList &b = Items(Index + 1)->Fields;
    // The fields from 0 up to Level must agree, not just the one at Level. The entries (1, 10) and
    // (1, 20) are one group at level 0 and two at level 1. An entry with too few fields stands
    // alone.
    for (int i = 0; i <= Level; ++i) {
        if (i >= a.Count() || i >= b.Count())
            return false;
        if (a.Items(i)->Text != b.Items(i)->Text)
            return false;
    }
    return true;
}

double ThvList::GetPlanSum(int EntryIndex, int PeriodFrom, int PeriodTo, int Level,
                           HalvoniPanelDefs::TPlanValueKind WerteArt) const
{
    const TPlankostenList *plans = MasterDataLists().PlankostenList.get();
    // Without plan costs loaded the plan sum is 0, the same as for an index outside the list.
    if (!plans || EntryIndex < 0 || EntryIndex >= Count())
        return 0;
    return plans->GetPlanSum(*this, EntryIndex, PeriodFrom, PeriodTo, Level,
                             WerteArt == HalvoniPanelDefs::pvkStellen ? pwaStellen : pwaBetraege);
}

int ThvList::GroupFirstEntry(int Index, int Level) const
{
    if (Index < 0 || Index >= Count() || Level < 0)
        return Index;
    // The table below holds positions in key order, so that order has to be settled first.
    sorted();
    if (size_t(Level) >= d->groupFirst.size())
        d->groupFirst.resize(size_t(Level) + 1);
    std::vector<int> &first = d->groupFirst[size_t(Level)];
    // Empty means not built for this level yet; a valid Index guarantees at least one entry. One
    // pass suffices, since an entry takes over the start of its predecessor. First fields 1, 1, 2,
    // 2, 2 give 0, 0, 2, 2, 2 at level 0.
    if (first.empty()) {
        first.resize(size_t(Count()));
        for (int j = 0; j < Count(); ++j)
            first[size_t(j)] =
                j > 0 && NextGroupIsIdentical(j - 1, Level) ? first[size_t(j - 1)] : j;
    }
    return first[size_t(Index)];
}

QString ThvList::GetFieldDescription(int EntryIndex, int Level, TAndruckArt Art) const
{
    if (EntryIndex < 0 || EntryIndex >= Count() || Level < 0)
        return QString();
    // the group's name, whichever of its entries asks: the look-ups of a description read
    // other fields of the key too (the company, the wage type), which differ inside a group;
    // the name comes from the group's first entry that has one
    const int first = GroupFirstEntry(EntryIndex, Level);
    if (Level >= Items(first)->Fields.Count())
        return QString();
    if (size_t(Level) >= d->groupNamer.size())
        d->groupNamer.resize(size_t(Level) + 1);
    std::vector<int> &namer = d->groupNamer[size_t(Level)];
    if (namer.empty())
        namer.assign(size_t(Count()), -1);
    // This reference stays valid through the loop, because GroupFirstEntry can enlarge groupFirst
    // but does not touch groupNamer.
    int &named = namer[size_t(first)];
    if (named < 0) {
        // The first entry stands in when none has a name. As it is stored too, the group is not
        // searched again at the next call.
        named = first;
        for (int j = first; j < Count() && GroupFirstEntry(j, Level) == first; ++j) {
            const QString text = Items(j)->Fields.GetFieldDescription(Level, aaNurBez);
            if (!text.trimmed().isEmpty() && text != u"ohne Bezeichnung"_s) {
                named = j;
                break;
            }
        }
    }
    // The value printed beside the name is right for the whole group, since its entries have the
    // same text at this level.
    return Items(named)->Fields.GetFieldDescription(Level, Art);
}

int ThvList::KeyFieldCount(int entry) const
{
    return Items(entry)->Fields.Count();
}

QString ThvList::KeyFieldName(int entry, int level) const
{
    return Items(entry)->Fields.Items(level)->FieldName;
}

int ThvList::KeyFieldValue(int entry, int level) const
{
    // Gives 0 for text fields, which carry no number.
    return int(Items(entry)->Fields.Items(level)->AsInteger());
}

int ThvList::Firmennummer(int entry) const
{
    return Items(entry)->Fields.GetFirmennummer();
}

bool ThvList::SameKey(int a, int b) const
{
    // Assumes keys with the same number of fields, as the entries of one run have.
    return CompareFields(Items(a)->Fields, Items(b)->Fields) == 0;
}

int ThvList::PersonIndexOf(int Index) const
{
    const TPersonalstammList *persons = MasterDataLists().PersonalstammList.get();
    if (!persons || Index < 0 || Index >= Count())
        return -1;
    const ThvListItem *entry = Items(Index);
    // An entry without periods has no record to stand for. Otherwise the person is the one of the
    // record that created the entry, so the answer means something definite when the key separates
    // employees.
    if (entry->Periods.Count() == 0)
        return -1;
    return persons->IndexOf(entry->FirstRow.Firma, entry->FirstRow.Personalnummer);
}

// ---- Employee information ------------------------------------------------------------------

QString ThvList::GetPersonInfo(int EntryIndex, int, int Column, const QString &Template,
                               bool ShowZero) const
{
    if (EntryIndex < 0 || Column < 0)
        return QString();
    // An unknown person is passed on as -1 here, while the methods below return an empty text for
    // it.
    return HalvoniPersonInfo::ReplacePersonFields(Template, PersonIndexOf(EntryIndex), ShowZero,
                                                  {ReportDate, DurationBase, FteBase});
}

QString ThvList::GetPersonWiedervorlagen(int EntryIndex, int, int Column, int PeriodFrom,
                                         int PeriodTo, int GrundVon, int GrundBis) const
{
    const int person = Column < 0 ? -1 : PersonIndexOf(EntryIndex);
    const TWiedervorlageList *reminders = MasterDataLists().WiedervorlageList.get();
    if (person < 0 || !reminders)
        return QString();
    // A person index of 0 or more can only come from a loaded employee list, so the list needs no
    // check here.
    const TPersonalstammListItem *p = MasterDataLists().PersonalstammList->Items(person);
    return reminders->GetInfoTexte(p->FIRMENNUMMER, p->PERSONALNUMMER, GrundVon, GrundBis,
                                   PeriodFrom, PeriodTo);
}

QString ThvList::GetPersonUeberweisungInfo(int EntryIndex, int Column, const QString &Template,
                                           bool ShowZero, int Ueberweisungsart,
                                           int ReportPeriod) const
{
    const int person = Column < 0 ? -1 : PersonIndexOf(EntryIndex);
    const TAnUeberweisungenList *transfers = MasterDataLists().AnUeberweisungenList.get();
    if (person < 0 || !transfers)
        return QString();
    const TPersonalstammListItem *p = MasterDataLists().PersonalstammList->Items(person);
    QString text;
    bool taken = false;
    for (int i = 0; i < transfers->Count(); ++i) {
        const TAnUeberweisungenListItem *r = transfers->Items(i);
        const bool own =
            r->FIRMENNUMMER == p->FIRMENNUMMER && r->PERSONALNUMMER == p->PERSONALNUMMER;
        // Relies on the records of one employee standing together: once a text has been taken, the
        // first foreign record ends the search. Before that, foreign records are skipped.
        if (!own) {
            if (taken)
                break;
            continue;
        }
        if (r->UEBERWEISUNGSART != Ueberweisungsart)
            continue;
        // A bound of 0 is open and the others are inclusive: from 10 with an end of 0 holds for
        // period 10 and later ones.
        if (r->VON_GUELTIG_DATUM != 0 && r->VON_GUELTIG_DATUM > ReportPeriod)
            continue;
        if (r->BIS_GUELTIG_DATUM != 0 && r->BIS_GUELTIG_DATUM < ReportPeriod)
            continue;
        // Several valid transfers can apply at once, so their texts are joined by a carriage
        // return, with none at the end.
        if (taken)
            text += u'\r';
        text += HalvoniPersonInfo::ReplaceUeberweisungFields(Template, i, ShowZero);
        taken = true;
    }
    return text;
}

namespace HalvoniListUnit {

// The text of an employee's transfer record (ERA or BG) valid in a period: the record list's
// first entry of the entry's person whose range holds the period, its fields put into the
// template. Routine and ListName name the caller and the list in the trace; PeriodOf gives
// the period for the person; Range gives an item's from and to period; Replace fills the
// template from the item's index.
template <class List, class PeriodOf, class Range, class Replace>
QString personRecordInfo(const ThvList &Entries, const char16_t *Routine, const char16_t *ListName,
                         const List *Records, int EntryIndex, int Level, int Column,
                         const QString &Template, bool ShowZero, PeriodOf periodOf, Range range,
                         Replace replace)
{
    const QString routine = QString::fromUtf16(Routine);
    const QString listName = QString::fromUtf16(ListName);
    // Asked once, so that the trace texts are not formatted when nobody wants them. The tracing
    // has no influence on the result.
    const bool tracing = TraceKindWanted(tkOther);
    if (tracing)
        TraceMsg(tkOther, 0,
                 Format(u"%s(Index=%d, Level=%d, PersNrIndex=%d, FieldText=%s, "
                        u"ShowZeroValues=%d)"_s,
                        {routine, EntryIndex, Level, Column, Template, int(ShowZero)}));
    if (EntryIndex < 0 || Column < 0) {
        if (tracing)
            TraceMsg(tkOther, 0,
                     Format(u"Index=%d, PersNrIndex=%d => EXIT"_s, {EntryIndex, Column}));
        return QString();
    }
    const int person = Entries.PersonIndexOf(EntryIndex);
    if (person < 0) {
        if (tracing)
            TraceMsg(tkOther, 0, Format(u"idxPerson=%d => EXIT"_s, {person}));
        return QString();
    }
    const TMasterDataLists &lists = MasterDataLists();
    const TPersonalstammListItem *p = lists.PersonalstammList->Items(person);
    const int period = periodOf(*p);
    if (tracing)
        TraceMsg(tkOther, 0,
                 Format(u"Personalnr./-name=%d %s, FilterMonat=%d, %s.Count=%d"_s,
                        {p->PERSONALNUMMER,
                         lists.PersonalstammList->BezeichnungOf(p->FIRMENNUMMER, p->PERSONALNUMMER),
                         period, listName, Records ? Records->Count() : 0}));
    QString text;
    bool found = false;
    // A missing record list skips the loop and gives an empty text.
    for (int i = 0; Records && i < Records->Count(); ++i) {
        const auto *r = Records->Items(i);
        const auto [from, to] = range(*r);
        // Both bounds are inclusive and 0 has no special meaning here, unlike in the transfers
        // above.
        if (r->Firmennummer == p->FIRMENNUMMER && r->Personalnummer == p->PERSONALNUMMER &&
            from <= period && period <= to) {
            if (tracing)
                TraceMsg(
                    tkOther, 0,
                    Format(u"Valid %s-Entry found (Firmennummer=%d, Personalnummer%d, "
                           u"VonMonat=%d, BisMonat=%d, idx%s=%d)"_s,
                           {listName, r->Firmennummer, r->Personalnummer, from, to, listName, i}));
            text = replace(i);
            found = true;
            if (tracing)
                TraceMsg(tkOther, 0, Format(u"BREAK (sTxt=%s)"_s, {text}));
            // The first matching record wins, so with overlapping ranges the order of the record
            // list decides.
            break;
        }
    }
    if (tracing && !found)
        TraceMsg(tkOther, 0, u"No %1-Entry found!"_s.arg(listName));
    if (tracing)
        TraceMsg(tkOther, 0, routine + u" end"_s);
    return text;
}

} // namespace HalvoniListUnit

// Takes the period from the employee's company instead of from the caller, so employees of two
// companies in one report can be judged by different months.
QString ThvList::GetPersonEraInfo(int EntryIndex, int Level, int Column, const QString &Template,
                                  bool ShowZero) const
{
    const TMasterDataLists &lists = MasterDataLists();
    return hli::personRecordInfo(
        *this, u"GetPersonERAInfo", u"AnEraList", lists.AnEraList.get(), EntryIndex, Level, Column,
        Template, ShowZero,
        [&lists](const TPersonalstammListItem &p) {
            // the company's payroll month
            const TFirmenListItem *company =
                lists.FirmenList ? lists.FirmenList->ItemOf(p.FIRMENNUMMER, 0, 0, 0) : nullptr;
            // Without a company entry the period is 999999, which matches just those records whose
            // range reaches that far.
            return company ? company->ABRECHNUNGSMONAT : 999999;
        },
        [](const TAnEraListItem &r) { return std::pair(r.Von_Monatsdatum, r.Bis_Monatsdatum); },
        [&](int i) { return HalvoniPersonInfo::ReplaceEraFields(Template, i, ShowZero); });
}

// The same search as for ERA, but with the period set by the caller for each employee alike.
QString ThvList::GetPersonBGInfo(int EntryIndex, int Level, int Column, const QString &Template,
                                 bool ShowZero, int Period) const
{
    return hli::personRecordInfo(
        *this, u"GetPersonBGInfo", u"AnBGList", MasterDataLists().AnBGList.get(), EntryIndex, Level,
        Column, Template, ShowZero, [Period](const TPersonalstammListItem &) { return Period; },
        [](const TAnBGListItem &r) { return std::pair(r.Von_Gueltig_Datum, r.Bis_Gueltig_Datum); },
        [&](int i) { return HalvoniPersonInfo::ReplaceBGFields(Template, i, ShowZero); });
}

ThvList &EvaluationList()
{
    // Made at the first call and shared by the callers until the program ends. A new evaluation
    // has to call Clear first, or its records are added to the entries already there.
    static ThvList list;
    return list;
}
