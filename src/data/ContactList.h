#pragma once

#include "data/ContactTable.h"

#include <iterator>
#include <memory>
#include <vector>

namespace kestrum {

// An ordered list of contact items, 0..count() - 1, with a current item: some rows of
// a table, in an order of their own. The master list is a whole table in table order;
// the display list the same rows in the order shown. Copying a list copies its row
// numbers, not its texts. Giving items to a list without a current item makes the
// first one current; clearing it leaves none.
class ContactList {
public:
    ContactList();

    void clear();
    // The whole table in table order, or these of its rows in this order.
    void assign(std::shared_ptr<const ContactTable> table);
    void assign(std::shared_ptr<const ContactTable> table, std::vector<int> rows);
    // The items of another list, in its order.
    void assign(const ContactList &other);

    int count() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    const ContactItem &item(int i) const { return m_table->row(m_rows[size_t(i)]); }

    // The table the items are rows of, and the row of each item in list order.
    const std::shared_ptr<const ContactTable> &table() const { return m_table; }
    const std::vector<int> &rows() const { return m_rows; }
    // Whether the items are the whole table in table order.
    bool isWholeTable() const;

    // The current item, -1 when there is none.
    int current() const { return m_current; }
    // Makes item i current; out of range leaves it as it is.
    void setCurrent(int i);

    // Goes up with every change of the items (not of the current item), so that
    // whoever shows the list can tell whether it still shows these items.
    quint64 revision() const { return m_revision; }

    // The items in list order, for reading (a copy of the list keeps its texts alive).
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = ContactItem;
        using difference_type = std::ptrdiff_t;
        using pointer = const ContactItem *;
        using reference = const ContactItem &;
        const_iterator() = default;
        const_iterator(const ContactTable *table, std::vector<int>::const_iterator at)
            : m_table(table)
            , m_at(at)
        { }
        reference operator*() const { return m_table->row(*m_at); }
        pointer operator->() const { return &m_table->row(*m_at); }
        reference operator[](difference_type n) const { return m_table->row(m_at[n]); }
        const_iterator &operator++() { return ++m_at, *this; }
        const_iterator operator++(int) { return {m_table, m_at++}; }
        const_iterator &operator--() { return --m_at, *this; }
        const_iterator operator--(int) { return {m_table, m_at--}; }
        const_iterator &operator+=(difference_type n) { return m_at += n, *this; }
        const_iterator &operator-=(difference_type n) { return m_at -= n, *this; }
        const_iterator operator+(difference_type n) const { return {m_table, m_at + n}; }
        friend const_iterator operator+(difference_type n, const const_iterator &i) { return i + n; }
        const_iterator operator-(difference_type n) const { return {m_table, m_at - n}; }
        difference_type operator-(const const_iterator &other) const { return m_at - other.m_at; }
        bool operator==(const const_iterator &other) const { return m_at == other.m_at; }
        auto operator<=>(const const_iterator &other) const { return m_at <=> other.m_at; }

    private:
        const ContactTable *m_table = nullptr;
        std::vector<int>::const_iterator m_at;
    };
    const_iterator begin() const { return {m_table.get(), m_rows.begin()}; }
    const_iterator end() const { return {m_table.get(), m_rows.end()}; }

    // Equal when the items' texts are, in the same order (the current item aside).
    bool operator==(const ContactList &other) const;

private:
    void noteAdded();

    std::shared_ptr<const ContactTable> m_table;
    std::vector<int> m_rows;
    int m_current = -1;
    quint64 m_revision = 0;
};

} // namespace kestrum
