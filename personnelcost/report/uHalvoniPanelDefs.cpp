/*
 * Looks up and removes account ranges of a report line and turns the list into an SQL condition.
 * The lookup relies on the order by company and then AccountFrom, so a list must be sorted before
 * it is searched; deleting goes through the same lookup. The SQL builder reads the current
 * datasource type once and has a helper write one clause per range and company in the form that
 * type needs.
 */
#include "personnelcost/report/uHalvoniPanelDefs.h"

#include "foundation/uSQL.h"
#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "platform/SysUtils.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace HalvoniPanelDefs {

namespace PanelDefsDetail {

// Splits an account into kind digit and number: 400001200 / 100000000 gives kind 4, the remainder
// gives number 1200.
constexpr int kKindFactor = 100000000;

// The SQL kinds whose payroll tables split the account into a kind digit and a number.
bool isSqlKind(TDatasourceType type)
{
    return KindIn(type, SqlServerKinds);
}

// The kind is taken from AccountFrom alone, so both ends of a range must lie in the same kind:
// 400001000 to 400001999 becomes kind '4' and numbers 1000 to 1999.
QString rangeClause(const TAccountListItem &r, int company, bool last, TDatasourceType type,
                    const QString &kindField, const QString &field, const QString &companyCondition)
{
    const QString tail = last ? QString() : u" or"_s;
    // The condition becomes part of the format text, so its %d must stay the first placeholder;
    // the argument lists start with the company for that reason.
    const QString head = u"(("_s + companyCondition;
    if (isSqlKind(type) && !kindField.isEmpty())
        return Format(head + u") and (%s='%d') and (%s>=%d) and (%s<=%d) )"_s + tail,
                      {company, kindField, r.AccountFrom / kKindFactor, field,
                       r.AccountFrom % kKindFactor, field, r.AccountTo % kKindFactor});
    if (isSqlKind(type))
        return Format(head + u") and (%s>=%d) and (%s<=%d) )"_s + tail,
                      {company, field, r.AccountFrom, field, r.AccountTo});
    return Format(head + u") and (%s>=%d) and (%s<=%d))"_s + tail,
                  {company, field, r.AccountFrom, field, r.AccountTo});
}

} // namespace PanelDefsDetail

int TAccountList::FindAccount(int Company, int Account) const
{
    // the last range that starts at or before the account, then back through the
    // company's earlier ranges (a long range may start before a short one)
    int lo = 0;
    int hi = Count();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const TAccountListItem *r = Items(mid);
        if (r->CompanyNumber < Company ||
            (r->CompanyNumber == Company && r->AccountFrom <= Account))
            lo = mid + 1;
        else
            hi = mid;
    }
    // With 1000-9000 and 2000-2500 in one company, account 3000 first meets 2000-2500, misses, and
    // is found one step back in 1000-9000.
    for (int i = lo - 1; i >= 0; --i) {
        const TAccountListItem *r = Items(i);
        if (r->CompanyNumber != Company)
            break;
        if (r->AccountFrom <= Account && Account <= r->AccountTo)
            return i;
    }
    return -1;
}

// Removes the whole range that holds the account, not just the account, and at most one range per
// call.
bool TAccountList::DeleteAccount(int Company, int Account)
{
    const int i = FindAccount(Company, Account);
    if (i < 0)
        return false;
    Delete(i);
    return true;
}

void TAccountList::AddWhereToSQL(QStringList &SQL,
                                 const MorvekPersonalstamm32TypeDef::TFirmenList &Companies,
                                 const QString &AccountKindField, const QString &AccountField,
                                 const QString &CompanyCondition) const
{
    const TDatasourceType type = CurrentDatasourceType();
    bool first = true;
    for (const auto &r : *this) {
        QList<int> companies;
        if (r->CompanyNumber > 0) {
            companies.append(r->CompanyNumber);
        } else {
            for (int i = 0; i < Companies.Count(); ++i)
                companies.append(Companies.Items(i)->FIRMENNUMMER);
        }
        // a range of every company in a list without companies has nothing to say
        if (companies.isEmpty())
            continue;
        SQL.append(first ? u"AND ("_s : u"OR"_s);
        first = false;
        for (int k = 0; k < companies.size(); ++k)
            SQL.append(PanelDefsDetail::rangeClause(*r, companies[k], k == companies.size() - 1,
                                                    type, AccountKindField, AccountField,
                                                    CompanyCondition));
    }
    // The bracket is closed only if a clause has opened it.
    if (!first)
        SQL.append(u"     )"_s);
}

} // namespace HalvoniPanelDefs
