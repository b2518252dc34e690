#pragma once

// The common part of the two account-range lists (the personnel-cost report's and the
// balance panels'): ranges of a company (0 = every company), a first and a last account
// and a sign rule (0 none, 1 positive, 2 negative, 3 both; the values combine as bits).
// What the lists share lives here once: adding, sorting by company, first and last
// account, counting the ranges that hold an account, merging with duplicates stripped,
// and the text form. The text form differs between the lists only in whether ranges the
// program made are left out: that is the list's TAccountRangeTextRule. Look-ups with a search of
// their own (FindAccount) stay with each list.
//
// Item has CompanyNumber, AccountFrom and AccountTo; RuleField names its sign-rule field.
// An item with a member AutoCreated is a range the program made: merging keeps an equal
// range as the user's unless both were made by the program.

#include "platform/OwnedList.h"

#include <QtCore/QString>

#include <memory>
#include <type_traits>
#include <utility>

// How a list writes its ranges as text.
struct TAccountRangeTextRule
{
    // Ranges the program made (AutoCreated) are not written.
    bool SkipsAutoCreated = false;
};

// The text of one range: "[company] " (company > 0), the sign ("+", "-", "±"; none for rule
// 0, so that it reads back as the reader's default rule), the first account, " - " and the
// last one when they differ, "; ".
QString AccountRangeText(int Company, int AccountFrom, int AccountTo, quint8 Rule);

template <class Item, auto RuleField> class TAccountRangeList : public TOwnedList<Item>
{
public:
    using Rule = std::remove_cvref_t<decltype(std::declval<Item &>().*RuleField)>;

    explicit TAccountRangeList(TAccountRangeTextRule TextRule) : fTextRule(TextRule) {}

    using TOwnedList<Item>::Add;
    Item *Add(int CompanyNumber, int AccountFrom, int AccountTo, Rule RangeRule)
    {
        auto item = std::make_unique<Item>();
        item->CompanyNumber = CompanyNumber;
        item->AccountFrom = AccountFrom;
        item->AccountTo = AccountTo;
        (*item).*RuleField = RangeRule;
        return Add(std::move(item));
    }

    // Merge drops duplicates and contained ranges when set; off when created.
    bool StripDuplicates() const { return fStripDuplicates; }
    void SetStripDuplicates(bool on) { fStripDuplicates = on; }
    const TAccountRangeTextRule &TextRule() const { return fTextRule; }

    // By company, then AccountFrom, then AccountTo; -1, 0 or 1.
    static int CompareRanges(const Item &a, const Item &b)
    {
        if (a.CompanyNumber != b.CompanyNumber)
            return a.CompanyNumber < b.CompanyNumber ? -1 : 1;
        if (a.AccountFrom != b.AccountFrom)
            return a.AccountFrom < b.AccountFrom ? -1 : 1;
        if (a.AccountTo != b.AccountTo)
            return a.AccountTo < b.AccountTo ? -1 : 1;
        return 0;
    }
    void Sort()
    {
        TOwnedList<Item>::Sort(
            [](const Item &a, const Item &b) { return CompareRanges(a, b) < 0; });
    }

    // Each range of exactly that company holding the account, in list order, counts when
    // Types is 0 or shares a bit with its rule; its rule is then OR-ed into Types.
    template <class Mask> int CountMatchingRanges(int Company, int Account, Mask &Types) const
    {
        int count = 0;
        for (const auto &r : *this) {
            if (r->CompanyNumber != Company || Account < r->AccountFrom || Account > r->AccountTo)
                continue;
            const quint8 rule = quint8((*r).*RuleField);
            if (quint8(Types) == 0 || (quint8(Types) & rule) != 0)
                ++count;
            Types = Mask((quint8(Types) | rule) & 3);
        }
        return count;
    }
    // Types starts at 0; the ranges of company 0, then those of Company holding the account
    // are counted as CountMatchingRanges does. Gives the number counted.
    template <class Mask> int ContainsAccount(int Company, int Account, Mask &Types) const
    {
        Types = Mask(0);
        const int general = CountMatchingRanges(0, Account, Types);
        return Company != 0 ? general + CountMatchingRanges(Company, Account, Types) : general;
    }

    // Every range gets that rule.
    void SetRule(Rule Value)
    {
        for (const auto &r : *this)
            (*r).*RuleField = Value;
    }

    // Appends copies of the other list's ranges (when given) and sorts; with
    // StripDuplicates equal ranges of the same rule become one and a range inside its
    // predecessor of the same company and rule is dropped.
    void Merge(const TAccountRangeList *List)
    {
        if (List) {
            // a list may be merged with itself
            const int count = List->Count();
            for (int i = 0; i < count; ++i)
                Add(std::make_unique<Item>(*List->Items(i)));
        }
        Sort();
        if (!fStripDuplicates)
            return;
        for (int i = this->Count() - 1; i >= 1; --i) {
            Item &prev = *this->Items(i - 1);
            const Item &cur = *this->Items(i);
            if (CompareRanges(prev, cur) == 0 && prev.*RuleField == cur.*RuleField) {
                if constexpr (requires { prev.AutoCreated; })
                    prev.AutoCreated = prev.AutoCreated && cur.AutoCreated;
                this->Delete(i);
            }
        }
        // down to the second range, so that a range inside the first one goes too
        for (int i = this->Count() - 1; i >= 1; --i) {
            const Item &prev = *this->Items(i - 1);
            const Item &cur = *this->Items(i);
            if (cur.CompanyNumber == prev.CompanyNumber && cur.*RuleField == prev.*RuleField &&
                cur.AccountFrom >= prev.AccountFrom && cur.AccountTo <= prev.AccountTo)
                this->Delete(i);
        }
    }

    // The text form in list order, as the list's text rule says.
    QString BuildAccountString() const
    {
        QString text;
        for (const auto &r : *this) {
            if constexpr (requires { r->AutoCreated; }) {
                if (fTextRule.SkipsAutoCreated && r->AutoCreated)
                    continue;
            }
            text += AccountRangeText(r->CompanyNumber, r->AccountFrom, r->AccountTo,
                                     quint8((*r).*RuleField));
        }
        return text;
    }

private:
    TAccountRangeTextRule fTextRule;
    bool fStripDuplicates = false;
};
