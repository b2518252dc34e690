#pragma once

// A list that owns its items, as the class library's lists of objects: Count, Items (also
// []), Add, Insert, SetItems, Delete, Extract, Clear, IndexOf, Sort, and range-for over the
// items.
// One rule for an index out of range, everywhere: EListError "List index out of bounds (n)".
//
// A list class of the system derives from it and adds its own lookups:
//   class TFirmenList : public TOwnedList<TFirmenListItem> { ... int IndexOf(int firma) const; };

#include "platform/Exception.h"

#include <QtCore/QString>

#include <algorithm>
#include <memory>
#include <vector>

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
        check(index, Count());
        return m_items[size_t(index)].get();
    }
    T *operator[](int index) const { return Items(index); }
    // Takes the item; returns it for convenience.
    T *Add(std::unique_ptr<T> item)
    {
        m_items.push_back(std::move(item));
        return m_items.back().get();
    }
    // index may be Count() (the end).
    T *Insert(int index, std::unique_ptr<T> item)
    {
        check(index, Count() + 1);
        return m_items.insert(m_items.begin() + index, std::move(item))->get();
    }
    // Replaces (and frees) the item at index.
    void SetItems(int index, std::unique_ptr<T> item)
    {
        check(index, Count());
        m_items[size_t(index)] = std::move(item);
    }
    void Delete(int index) { Extract(index); }
    // Takes the item out without freeing it.
    std::unique_ptr<T> Extract(int index)
    {
        check(index, Count());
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

protected:
    ~TOwnedList() = default; // a list is freed as its own class

private:
    static void check(int index, int limit)
    {
        if (index < 0 || index >= limit)
            throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    }

    std::vector<std::unique_ptr<T>> m_items;
};
