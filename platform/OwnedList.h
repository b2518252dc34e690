#pragma once

// A list that owns its items, as the class library's lists of objects: Count, Items (also
// [] and GetItems), Add, Insert, SetItems, Delete, Extract, Clear, IndexOf, Sort, and
// range-for over the items.
// One rule for an index out of range, everywhere: EListError "List index out of bounds (n)".
// Lists that cannot own their items (those that may only refer to items another list owns)
// keep the rule through CheckListIndex.
//
// A list class of the system derives from it and adds its own lookups:
//   class TFirmenList : public TOwnedList<TFirmenListItem> { ... int IndexOf(int firma) const; };

#include "platform/Exception.h"

#include <QtCore/QString>

#include <algorithm>
#include <memory>
#include <span>
#include <vector>

// Raises EListError "List index out of bounds (index)".
[[noreturn]] void RaiseListIndexError(qsizetype index);

// Raises the list error unless 0 <= index < limit.
inline void CheckListIndex(qsizetype index, qsizetype limit)
{
    if (size_t(index) >= size_t(limit)) [[unlikely]]
        RaiseListIndexError(index);
}

template <typename T> class TOwnedList
{
public:
    TOwnedList() = default;
    TOwnedList(TOwnedList &&) noexcept = default;
    TOwnedList &operator=(TOwnedList &&) noexcept = default;
    TOwnedList(const TOwnedList &) = delete;
    TOwnedList &operator=(const TOwnedList &) = delete;

    int Count() const { return int(m_items.size()); }
    T *Items(int index) const
    {
        CheckListIndex(index, Count());
        return m_items[size_t(index)].get();
    }
    T *operator[](int index) const { return Items(index); }
    T *GetItems(int index) const { return Items(index); }
    // Takes the item; returns it for convenience.
    T *Add(std::unique_ptr<T> item)
    {
        m_items.push_back(std::move(item));
        return m_items.back().get();
    }
    // index may be Count() (the end).
    T *Insert(int index, std::unique_ptr<T> item)
    {
        CheckListIndex(index, Count() + 1);
        return m_items.insert(m_items.begin() + index, std::move(item))->get();
    }
    // Replaces (and frees) the item at index.
    void SetItems(int index, std::unique_ptr<T> item)
    {
        CheckListIndex(index, Count());
        m_items[size_t(index)] = std::move(item);
    }
    void Delete(int index) { Extract(index); }
    // Takes the item out without freeing it.
    std::unique_ptr<T> Extract(int index)
    {
        CheckListIndex(index, Count());
        std::unique_ptr<T> item = std::move(m_items[size_t(index)]);
        m_items.erase(m_items.begin() + index);
        return item;
    }
    void Clear() { m_items.clear(); }
    // -1 when the item is not in the list.
    int IndexOf(const T *item) const
    {
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i].get() == item)
                return int(i);
        return -1;
    }

    // Stable sort by less(const T &, const T &).
    template <typename Less> void Sort(Less less)
    {
        std::stable_sort(m_items.begin(), m_items.end(),
                         [&less](const auto &a, const auto &b) { return less(*a, *b); });
    }

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }
    // The items in order without a check per read, for a loop that checked its bounds
    // once (the expression executor reads its variables by position through it).
    std::span<const std::unique_ptr<T>> Span() const { return m_items; }

protected:
    ~TOwnedList() = default; // a list is freed as its own class

private:
    std::vector<std::unique_ptr<T>> m_items;
};
