#pragma once

#include "data/ContactTable.h"

#include <array>
#include <memory>
#include <vector>

namespace kestrum {

// Per column of a table, the order of its rows by text and each row's rank in it, made
// once asked for and carried through the table's own changes, so that sorting the same
// book again after an edit costs no new sort. The table holds them and tells them of its
// changes; a copy of the table takes a copy of them.
class ColumnOrders final : public TableFollower {
public:
    // Row numbers and ranks are kept in 16 bits: the orders are only for a table of at
    // most IndexedRows rows (a phone book holds at most half as many).
    using Index = quint16;
    static constexpr int IndexedRows = 65535;

    // The orders of a table (none made yet, the first time).
    static ColumnOrders &of(const ContactTable &table);

    // The rows in ascending text order of a column (1..7), stably (equal texts in table order).
    const std::vector<Index> &sortedRows(int column);
    // Whether that order is made already (else sortedRows makes it: a sort of the whole column).
    bool hasOrder(int column) const { return m_made[size_t(column)]; }
    bool hasRanks(int column) const { return m_ranked[size_t(column)]; }
    // Makes the order and ranks of a column ahead of need, comparing keys in place: a
    // little slower than sortedRows, without its second buffer (for while the program waits).
    void prepare(int column);
    // Each row's place in that order, equal texts sharing the first place of their run.
    const std::vector<Index> &ranks(int column);

    std::unique_ptr<TableFollower> copy(const ContactTable &table) const override;
    void rowPlaced(int row) override;
    void rowRemoved(int row) override;
    void cleared() override;

private:
    explicit ColumnOrders(const ContactTable &table)
        : m_table(&table)
    { }
    // A row leaves its place `at` in the order of column c: the ranks after it move down by one.
    void leaveOrder(int c, size_t at);
    const std::vector<Index> &makeOrder(int column, bool inPlace);
    // Places row i, changed or arrived, in the order of column c (made already) and in its
    // ranks when made.
    void placeInOrder(int c, int i);

    const ContactTable *m_table;
    std::array<std::vector<Index>, fieldmap::ColumnCount> m_sorted;
    std::array<std::vector<Index>, fieldmap::ColumnCount> m_ranks;
    std::array<bool, fieldmap::ColumnCount> m_made{};   // m_sorted[c] is the order of the rows
    std::array<bool, fieldmap::ColumnCount> m_ranked{}; // m_ranks[c] follows it
};

} // namespace kestrum
