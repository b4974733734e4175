#pragma once

#include "data/ContactTable.h"

#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

namespace kestrum {

// An ordered list of contact items, positions 1..Count, with a current item: some
// rows of a table, in an order of their own. The master list is a whole table in
// table order; the display list the same rows in the order shown. Copying a list
// copies its row numbers, not its texts. Adding items to a list without a current
// item makes the first one current; clearing it leaves none.
class ContactList {
public:
    ContactList();

    void Clear();
    // Adds an item at the end made of these texts by column (Id first; missing ones empty).
    const ContactItem &Add(std::initializer_list<QString> texts);
    // The whole table in table order, or these of its rows in this order.
    void assign(std::shared_ptr<const ContactTable> table);
    void assign(std::shared_ptr<const ContactTable> table, std::vector<int> rows);
    // The items of another list, in its order.
    void assign(const ContactList &other);

    int Count() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    const ContactItem &ListItems(int i) const { return m_table->row(m_rows[size_t(i - 1)]); }

    // The table the items are rows of, and the row of each item in list order.
    const std::shared_ptr<const ContactTable> &table() const { return m_table; }
    const std::vector<int> &rows() const { return m_rows; }
    // Whether the items are the whole table in table order.
    bool isWholeTable() const;

    // Position of the current item, 0 when there is none.
    int SelectedItem() const { return m_selected; }
    // Makes the item at a position current; out of range leaves it as it is.
    void setSelectedItem(int position);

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
    const ContactItem &operator[](size_t i) const { return m_table->row(m_rows[i]); }
    size_t size() const { return m_rows.size(); }
    // The list itself, for code that walks the items of a list.
    const ContactList &items() const { return *this; }

    // Equal when the items' texts are, in the same order (the current item aside).
    bool operator==(const ContactList &other) const;

private:
    void noteAdded();

    std::shared_ptr<const ContactTable> m_table;
    std::shared_ptr<ContactTable> m_built; // the table, when Add made it and may add to it
    std::vector<int> m_rows;
    int m_selected = 0;
    quint64 m_revision = 0;
};

} // namespace kestrum
