/*
 * Reads, stores and searches account ranges for balance panels, turns them into SQL conditions,
 * and handles the lists of account results. Ranges come from the text form, from list-view rows or
 * from group accounts; the shape of the condition then depends on the current data source type.
 * BuildFromString leaves its list sorted, while BuildFromListView and ConvertKonzernKtoToKto do
 * not, so Sort has to run before FindAccount or DeleteAccount. StripDuplicates of the results
 * compares neighbours and likewise needs a sorted list. The format used by AccountStr sits in the
 * run state and is shared by the results.
 */
#include "masterdata/uBalancePanelDefs.h"

#include "foundation/UtStrin.h"
#include "foundation/uSQL.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/QuvobjectsDefs.h"
#include "masterdata/SortedSearch.h"
#include "masterdata/uMorvekFirmen32.h"
#include "platform/Database.h"
#include "platform/Exception.h"
#include "platform/RunState.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// Dividing by this gives the kind digit and the remainder gives the number: 100001234 splits into
// kind 1 and number 1234.
constexpr int kKindFactor = 100000000;
// The account a missing number in the text form stands for.
constexpr int kOpenEnd = 99999999;
// A company that does not exist: the condition then yields nothing.
constexpr int kNoCompany = 99999;

struct TBalancePanelState
{
    QString accountStrFormat = u"%0:s - %1:s"_s;
};

// Hands out a reference into the run state, so that SetAccountStrFormat can write through it and
// later AccountStr calls see the new format.
QString &accountStrFormat()
{
    return RunState<TBalancePanelState>().accountStrFormat;
}

// How the WHERE condition names an account for a kind of data source.
enum class TAccountColumns {
    Whole,      // one column with the whole number (the indexed-file kinds)
    NumberPart, // the SQL schema: the number, with or without a kind-digit column
    None,       // no SQL for the kind
};

// A kind in neither set gives None, for which no range can be expressed as a condition.
TAccountColumns accountColumns(TDatasourceType kind)
{
    if (KindIn(kind, IsamKinds))
        return TAccountColumns::Whole;
    if (KindIn(kind, RelationalKinds))
        return TAccountColumns::NumberPart;
    return TAccountColumns::None;
}

// The field text is itself the format: "FIRMENNUMMER=%d" with company 5 becomes "FIRMENNUMMER=5".
QString companyCondition(const QString &firmenFeld, int company)
{
    return Format(firmenFeld, {company});
}

// The line begins with AND, so the query must already hold a condition in front of it.
QString noCompanyLine(const QString &firmenFeld)
{
    return u" AND ("_s + companyCondition(firmenFeld, kNoCompany) + u')';
}

// QChar::isDigit would also accept the digits of other scripts; here just 0 to 9 count.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The characters the text form is made of; anything else is refused before reading.
bool isRangeTextChar(QChar c)
{
    // Letters and characters above 0xFF pass although SignRun gives them no code and steps over
    // them. A comma, a tab or an umlaut is refused.
    const char16_t u = c.unicode();
    return u == 0 || u == u' ' || u == u'!' || u == u'+' || u == u'-' || u == u'/' ||
           isAsciiDigit(c) || u == u';' || u == u'[' || u == u']' || (u >= u'A' && u <= u'Z') ||
           (u >= u'a' && u <= u'z') || u == u'±' || u > 0xFF;
}

// Codes of a run of sign characters.
enum : int {
    // The dash has two codes because its meaning depends on what precedes it in the same run.
    signNone = 0,
    signRangeDash = 1, // "-" between two accounts
    signMinus = 2,     // "-" after a separator
    signPlus = 3,
    signPlusMinus = 4,
    signCompany = 5,   // "[" opens a company
    signSeparator = 6, // "]" or ";"
};

// Consumes the text form from its front.
class TRangeTextReader
{
public:
    explicit TRangeTextReader(QString text) : m_rest(std::move(text)) {}

    qsizetype Left() const { return m_rest.size(); }
    bool StartsWithObject() const { return !m_rest.isEmpty() && m_rest.front() == u'!'; }

    // The leading digits; kOpenEnd when there are none or they do not fit.
    int Number()
    {
        skipBlanks();
        qsizetype n = 0;
        while (n < m_rest.size() && isAsciiDigit(m_rest[n]))
            ++n;
        bool ok = false;
        // A run such as 99999999999 does not fit an int and leaves ok false. Its digits are
        // removed all the same, so reading goes on behind them.
        const int value = n > 0 ? QStringView(m_rest).left(n).toInt(&ok) : 0;
        m_rest.remove(0, n);
        return ok ? value : kOpenEnd;
    }

    // The characters up to the next digit or "!", never the last one of the text.
    int SignRun()
    {
        skipBlanks();
        int code = signNone;
        qsizetype n = 0;
        // Leaving the last character in place gives the loop in BuildFromString its end mark. If
        // more than one character remains, the text now starts with a digit or "!", which the next
        // read can consume.
        while (n + 1 < m_rest.size() && !isAsciiDigit(m_rest[n]) && m_rest[n] != u'!') {
            switch (m_rest[n].unicode()) {
            case u'-':
                // In "100-200" the dash comes first in its run and joins two accounts. In
                // "100;-200" the semicolon comes first, so the dash is the sign of the next range.
                // After a plus or an opening bracket a dash changes nothing.
                if (code == signNone)
                    code = signRangeDash;
                else if (code == signSeparator)
                    code = signMinus;
                break;
            case u'+':
                code = signPlus;
                break;
            case u'±':
                code = signPlusMinus;
                break;
            case u'[':
                code = signCompany;
                break;
            case u']':
            case u';':
                // Both characters share a code because a dash after either is a sign: "[5] -100"
                // is a minus range of company 5.
                code = signSeparator;
                break;
            default:
                break;
            }
            ++n;
        }
        m_rest.remove(0, n);
        return code;
    }

    // After "!": the text up to the next ";" (which is dropped too).
    QString ObjectItem()
    {
        m_rest.remove(0, 1);
        const qsizetype end = m_rest.indexOf(u';');
        QString item = end < 0 ? m_rest : m_rest.left(end);
        // Without a semicolon the item takes the whole rest, and nothing is left to read.
        m_rest.remove(0, end < 0 ? m_rest.size() : end + 1);
        return item;
    }

private:
    void skipBlanks()
    {
        // Everything up to the space character counts as blank, including the null character that
        // isRangeTextChar lets through.
        qsizetype n = 0;
        while (n < m_rest.size() && m_rest[n].unicode() <= u' ')
            ++n;
        m_rest.remove(0, n);
    }

    QString m_rest;
};

// A number outside int becomes the nearest bound instead of wrapping; Number, in contrast, turns
// such a value into kOpenEnd.
int clampToInt(qint64 value)
{
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

} // namespace

// ---- Texts ------------------------------------------------------------------------------

QString rsSumme()
{
    return u"Summe:"_s;
}

QString rsMenge()
{
    return u"Menge"_s;
}

QString rsSoll()
{
    return u"S"_s;
}

QString rsHaben()
{
    return u"H"_s;
}

QString rsNeuerBericht()
{
    return u"Neuer Bericht"_s;
}

QString rsBezeichnung()
{
    return u"Bezeichnung"_s;
}

// This and the next three formats take the column number first and the caption second; an
// exchanged order would not fit the placeholders.
QString rsSpalteUngueltigeFirma()
{
    return u"Spalte: %d \"%s\": ungültige Firma"_s;
}

QString rsSpalteUngueltigesBudget()
{
    return u"Spalte: %d \"%s\": ungültiges Budget"_s;
}

QString rsSpalteUngueltigesGeschaeftsjahr()
{
    return u"Spalte: %d \"%s\": ungültige Geschäftsjahr"_s;
}

QString rsSpalteUngueltigeWaehrung()
{
    return u"Spalte: %d \"%s\": ungültige Währung"_s;
}

// ---- TAccountList -----------------------------------------------------------------------

bool TAccountList::HasPersonenkonten() const
{
    // Either bound is enough, so a range that starts among the general-ledger accounts and ends
    // above them counts too. The open end 99999999 itself does not; 100000000 is the first number
    // that does.
    return std::any_of(begin(), end(), [](const auto &item) {
        return item->AccountFrom > kOpenEnd || item->AccountTo > kOpenEnd;
    });
}

bool TAccountList::ContainsCompany(int CompanyNo) const
{
    if (CompanyNo == 0)
        return Count() > 0;
    // A range of company 0 answers for whichever company is asked about; the accounts play no
    // part.
    return std::any_of(begin(), end(), [CompanyNo](const auto &item) {
        return item->CompanyNumber == CompanyNo || item->CompanyNumber == 0;
    });
}

int TAccountList::FindAccount(int CompanyNo, int AccountNo) const
{
    // the account against one range: below, inside or above it
    return BisectSorted(Count(), [&](int index) {
        // The sign tells where the wanted account lies as seen from the range: for company 5 and
        // account 150, the range 200 - 300 of that company gives -1 and 100 - 200 gives 0.
        // Companies must match exactly, so a range of company 0 is not found for company 5, unlike
        // in ContainsAccount.
        const TAccountListItem &r = *Items(index);
        if (CompanyNo != r.CompanyNumber)
            return CompanyNo < r.CompanyNumber ? -1 : 1;
        if (AccountNo > r.AccountTo)
            return 1;
        if (AccountNo < r.AccountFrom)
            return -1;
        return 0;
    });
}

bool TAccountList::DeleteAccount(int CompanyNo, int AccountNo)
{
    const int index = FindAccount(CompanyNo, AccountNo);
    if (index < 0)
        return false;
    // The whole range goes, not just the one account: deleting 150 from 100 - 200 removes 100 to
    // 200. Another range holding the account stays.
    Delete(index);
    return true;
}

void TAccountList::ConvertKonzernKtoToKto(TAccountList &Target, const TKontenList &Sachkonten) const
{
    // Target should be a different list, since ranges added to this one would take part in the
    // look-ups for the accounts that follow.
    for (int i = 0; i < Sachkonten.Count(); ++i) {
        const TKontenListItem &account = *Sachkonten.Items(i);
        TEvaluationType evalType = atNever;
        // The look-up uses the group account, while the new range gets the account's own number.
        // The rules of the ranges found are OR-ed: a plus range of company 0 and a minus range of
        // the account's company give 1 | 2 = 3, atAlways.
        if (ContainsAccount(account.Firmennummer, account.KonzernKontoNr, evalType) > 0)
            Target.Add(account.Firmennummer, account.Kontonummer, account.Kontonummer, evalType);
    }
}

void TAccountList::BuildFromString(const QString &s, TEvaluationType DefEvalType)
{
    // Clearing comes before the check, so a refused text leaves an empty list and not the former
    // ranges.
    Clear();
    if (!std::all_of(s.begin(), s.end(), isRangeTextChar))
        throw Exception(u"Invalid AccountList string!"_s);

    // the closing blank ends the last number
    TRangeTextReader text(u';' + s + u' ');
    // The semicolon put in front makes a leading dash a sign: "-300" starts with the run ";-",
    // which gives signMinus; without it the dash would read as signRangeDash.
    int code = text.SignRun();
    // One remaining character is just the closing blank. An empty text becomes "; ", of which
    // SignRun leaves the blank, so no range is added.
    while (text.Left() > 1) {
        // The company holds for a single range: "[5] 100; 200" gives 100 to company 5 and 200 to
        // company 0.
        int company = 0;
        if (code == signCompany) {
            company = text.Number();
            code = text.SignRun();
        }
        TEvaluationType evalType = DefEvalType;
        // A bare separator, as before the second range in "100; 200", matches none of these codes
        // and keeps the default.
        if (code == signMinus)
            evalType = atNegative;
        else if (code == signPlus)
            evalType = atPositive;
        else if (code == signPlusMinus)
            evalType = atAlways;

        int from = 0;
        int to = 0;
        if (!text.StartsWithObject()) {
            from = text.Number();
            code = text.SignRun();
            // In "100 - 200; -300" the run after 100 is the range dash, so 200 becomes the last
            // account. The run after 200 already carries the sign of the next range, which is why
            // code lives on into the next turn.
            if (code == signRangeDash) {
                to = text.Number();
                code = text.SignRun();
            } else {
                to = from;
            }
        } else {
            // "!A-[company/from-to]": a report object standing for its accounts
            QString item = text.ObjectItem();
            if (AccountKindOfLetter(item) > 0) {
                const qsizetype dash = item.indexOf(u'-');
                item.remove(0, dash < 0 ? 1 : dash + 1);
            }
            // For "[5/100-200]" the reads below give company 5 and accounts 100 to 200, and this
            // company replaces one read earlier. Without a bracket both accounts stay 0.
            const qsizetype bracket = item.indexOf(u'[');
            if (bracket >= 0) {
                QString part = item.mid(bracket + 1);
                company = clampToInt(FetchInt(part, u"/"_s));
                from = clampToInt(FetchInt(part, u"-"_s));
                to = clampToInt(FetchInt(part, u"]"_s));
            }
            code = text.SignRun();
        }
        Add(company, from, to, evalType);
    }
    // The text may name its ranges in any order, but FindAccount bisects the list.
    Sort();
}

void TAccountList::FillListView(TAccountListViewRows &ListView, bool HasSA) const
{
    ListView.clear();
    for (const auto &r : *this) {
        TAccountListViewRow row;
        row.Caption = QString::number(r->CompanyNumber);
        // The second sub-item is present but empty for a single account; BuildFromListView turns
        // the empty text back into last = first.
        row.SubItems = {KontoToStr(r->AccountFrom, HasSA), r->AccountFrom == r->AccountTo
                                                               ? QString()
                                                               : KontoToStr(r->AccountTo, HasSA)};
        // The rule's value is the image index, so the images must follow the order of
        // TEvaluationType.
        row.ImageIndex = int(r->EvaluationType);
        ListView.append(row);
    }
}

void TAccountList::BuildFromListView(const TAccountListViewRows &ListView, bool HasSA)
{
    // The old ranges are gone before the first row is read, and a row that raises leaves those of
    // the rows before it. ObjectID and AutoCreated are not part of a row, so the new ranges have
    // their defaults.
    Clear();
    for (const TAccountListViewRow &row : ListView) {
        const int company = StrToInt(row.Caption);
        const int from = StrToKontoComma(row.SubItems.value(0), HasSA);
        const QString last = row.SubItems.value(1);
        const int to = IsBlank(last) ? from : StrToKontoComma(last, HasSA);
        // The mask keeps the index within the four rules; an index of 5 reads as 1, atPositive.
        Add(company, from, to, TEvaluationType(row.ImageIndex & 3));
    }
}

// The sign rules do not enter the condition; even an atNever range contributes its terms.
void TAccountList::AddWhereToSQL(TSQLStrings &SQL, TFirmenList &Companies,
                                 const QString &FirmenFeld, const QString &KontoFeld,
                                 const QString &KontoSAFeld) const
{
    const TAccountColumns columns = accountColumns(CurrentDatasourceType());
    if (columns == TAccountColumns::None) {
        SQL.Add(noCompanyLine(FirmenFeld));
        return;
    }
    const bool withSA = !KontoSAFeld.trimmed().isEmpty();
    QString condition;
    for (const auto &r : *this) {
        QList<int> companies;
        if (r->CompanyNumber > 0) {
            // A company missing from Companies or closed to the user gives no term, so the range
            // has no effect for it.
            const TFirmenListItem *firma = Companies.ItemOf(r->CompanyNumber);
            if (firma && firma->ZugriffErlaubt)
                companies.append(r->CompanyNumber);
        } else {
            for (int i = 0; i < Companies.Count(); ++i) {
                if (Companies.Items(i)->ZugriffErlaubt)
                    companies.append(Companies.Items(i)->Firmennummer);
            }
        }
        const bool single = r->AccountFrom == r->AccountTo;
        // Each range is repeated per company: two ranges of company 0 with three accessible
        // companies give six terms.
        for (int company : companies) {
            const QString f = u"(("_s + companyCondition(FirmenFeld, company) + u')';
            switch (columns) {
            case TAccountColumns::Whole:
                condition += single
                                 ? f + Format(u" and (%s=%d)) or "_s, {KontoFeld, r->AccountFrom})
                                 : f + Format(u" and (%s>=%d) and (%s<=%d)) or "_s,
                                              {KontoFeld, r->AccountFrom, KontoFeld, r->AccountTo});
                break;
            case TAccountColumns::NumberPart:
                if (!withSA) {
                    condition +=
                        single ? f + Format(u" and (%s=%d) ) or "_s, {KontoFeld, r->AccountFrom})
                               : f + Format(u" and (%s>=%d) and (%s<=%d) ) or "_s,
                                            {KontoFeld, r->AccountFrom, KontoFeld, r->AccountTo});
                } else if (single) {
                    // Account 100001234 is compared as kind '1' and number 1234; the kind digit is
                    // quoted as text.
                    condition += f + Format(u" and (%s='%d') and (%s=%d) ) or "_s,
                                            {KontoSAFeld, r->AccountFrom / kKindFactor, KontoFeld,
                                             r->AccountFrom % kKindFactor});
                } else {
                    // the kind digit of the first account stands for the range
                    condition += f + Format(u" and (%s='%d') and (%s>=%d) and (%s<=%d) ) or "_s,
                                            {KontoSAFeld, r->AccountFrom / kKindFactor, KontoFeld,
                                             r->AccountFrom % kKindFactor, KontoFeld,
                                             r->AccountTo % kKindFactor});
                }
                break;
            case TAccountColumns::None:
                break;
            }
        }
    }
    // each term ends in " or "
    condition.chop(3);
    // No term is left when the list is empty or no company is accessible. Adding nothing would
    // then leave the query unrestricted.
    if (IsBlank(condition))
        SQL.Add(noCompanyLine(FirmenFeld));
    else
        SQL.Add(u"and ("_s + condition + u')');
}

bool TAccountList::AddWhereToSQLSingleCompany(TSQLStrings &SQL, const TFirmenListItem &Firma,
                                              const QString &FirmenFeld, const QString &KontoFeld,
                                              const QString &KontoSAFeld) const
{
    const int company = Firma.Firmennummer;
    if (!Firma.ZugriffErlaubt) {
        // The result is true even when no line is added here, so the caller has to go by the
        // result and not by the SQL.
        if (ContainsCompany(company))
            SQL.Add(noCompanyLine(FirmenFeld));
        return true;
    }
    const TAccountColumns columns = accountColumns(CurrentDatasourceType());
    const bool withSA = !KontoSAFeld.trimmed().isEmpty();
    const QString f = u"(("_s + companyCondition(FirmenFeld, company) + u')';
    bool first = true;
    for (const auto &r : *this) {
        if (r->CompanyNumber != 0 && r->CompanyNumber != company)
            continue;
        QString line;
        if (columns == TAccountColumns::Whole ||
            (columns == TAccountColumns::NumberPart && !withSA)) {
            // without a kind-digit column the number column holds the whole number
            line = f + Format(u" and (%s>=%d) and (%s<=%d)"_s +
                                  (columns == TAccountColumns::Whole ? u")"_s : u" )"_s),
                              {KontoFeld, r->AccountFrom, KontoFeld, r->AccountTo});
        } else if (columns == TAccountColumns::NumberPart) {
            line =
                f + Format(u" and (%s='%d') and (%s>=%d) and (%s<=%d) )"_s,
                           {KontoSAFeld, r->AccountFrom / kKindFactor, KontoFeld,
                            r->AccountFrom % kKindFactor, KontoFeld, r->AccountTo % kKindFactor});
        } else {
            // For a kind without SQL every range ends here, first stays true, and a list that is
            // not empty reaches the no-company line below.
            continue;
        }
        // The bracket opens with the first fitting range, so without one there is nothing to
        // close.
        SQL.Add(first ? u"AND ("_s : u"OR"_s);
        SQL.Add(line);
        first = false;
    }
    if (!first) {
        SQL.Add(u"     )"_s);
        return false;
    }
    // An empty list means no restriction here: nothing is added and the result is false.
    // AddWhereToSQL treats an empty list the opposite way and adds the no-company line.
    if (Count() > 0) {
        SQL.Add(noCompanyLine(FirmenFeld));
        return true;
    }
    return false;
}

// ---- TResultList ------------------------------------------------------------------------

QString AccountStrFormat()
{
    return accountStrFormat();
}

void SetAccountStrFormat(const QString &format)
{
    accountStrFormat() = format;
}

// The copy gets a detail block of its own, so later changes to one item do not show in the other.
// Data is copied as a pointer, and both refer to the same object.
TResultListItem::TResultListItem(const TResultListItem &other)
    : CompanyNo(other.CompanyNo), AccountNo(other.AccountNo), Value(other.Value),
      fDetail(other.fDetail ? std::make_unique<TDetail>(*other.fDetail) : nullptr)
{}

TResultListItem &TResultListItem::operator=(const TResultListItem &other)
{
    if (this != &other) {
        CompanyNo = other.CompanyNo;
        AccountNo = other.AccountNo;
        Value = other.Value;
        fDetail = other.fDetail ? std::make_unique<TDetail>(*other.fDetail) : nullptr;
    }
    return *this;
}

// Setters come through here and so create the block even for an empty value; the getters test
// fDetail themselves and allocate nothing.
TResultListItem::TDetail &TResultListItem::detail()
{
    if (!fDetail)
        fDetail = std::make_unique<TDetail>();
    return *fDetail;
}

QString TResultListItem::AccountStr() const
{
    int digits = 0;
    if (TFirmenList *companies = GetCompanies()) {
        // Kind 0 takes the length of general-ledger accounts, other kinds that of personal
        // accounts. Without a company list digits stays 0.
        digits = AccountNo / kKindFactor == 0 ? companies->GetSachkontoLen(CompanyNo)
                                              : companies->GetPersonenkontoLen(CompanyNo);
    }
    // The start format uses just the first two arguments. For account 100001234 the third and
    // fourth are 1234 and 1.
    return Format(AccountStrFormat(),
                  {KontoToStrDigits(AccountNo, true, digits), AccountName(),
                   AccountNo % kKindFactor, AccountNo / kKindFactor, CompanyNo});
}

int CompareResultListItems(const TResultListItem &a, const TResultListItem &b)
{
    if (a.CompanyNo != b.CompanyNo)
        return a.CompanyNo < b.CompanyNo ? -1 : 1;
    if (a.AccountNo != b.AccountNo)
        return a.AccountNo < b.AccountNo ? -1 : 1;
    return 0;
}

int TResultList::Find(int Comp, int Acc) const
{
    // A plain walk through the items, so the list need not be sorted.
    for (int i = 0; i < Count(); ++i) {
        const TResultListItem *item = Items(i);
        if (item->CompanyNo == Comp && item->AccountNo == Acc)
            return i;
    }
    return -1;
}

// The sort is stable, so items with equal keys keep their order and StripDuplicates afterwards
// retains the earliest.
void TResultList::Sort()
{
    Sort([](const TResultListItem &a, const TResultListItem &b) {
        return CompareResultListItems(a, b) < 0;
    });
}

std::size_t TResultList::HeldBytes() const
{
    // Capacity counts rather than the number of items, since reserved room takes memory too.
    std::size_t bytes =
        fItems.capacity() > 1 ? std::size_t(fItems.capacity()) * sizeof(TResultListItem) : 0;
    for (const TResultListItem &item : fItems)
        bytes += item.HeldBytes();
    return bytes;
}

void TResultList::StripDuplicates()
{
    // the first item of each run of equal keys stays, in one pass
    fItems.erase(std::unique(fItems.begin(), fItems.end(),
                             [](const TResultListItem &a, const TResultListItem &b) {
                                 // Value is neither compared nor summed: of two items for the same
                                 // key with 10 and 20, the first stays with 10.
                                 return CompareResultListItems(a, b) == 0;
                             }),
                 fItems.end());
}
