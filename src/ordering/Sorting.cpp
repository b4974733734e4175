#include "ordering/Sorting.h"

#include "ordering/ColumnOrders.h"

#include <algorithm>
#include <numeric>

namespace kestrum {

std::vector<int> sortedOrder(const ContactList &display, int column)
{
    const std::vector<int> &rows = display.rows();
    std::vector<int> order(rows.size());
    if (column < 1 || column >= fieldmap::ColumnCount || display.table()->size() > ColumnOrders::IndexedRows) {
        // The Id column, never offered as a choice, or a table too large for ranks: a plain stable sort.
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return textLess(display.item(a).column(column), display.item(b).column(column));
        });
        return order;
    }
    // The whole table in table order: its order by the column is the answer.
    const ContactTable &table = *display.table();
    if (display.isWholeTable()) {
        const std::vector<ColumnOrders::Index> &sorted = ColumnOrders::of(table).sortedRows(column);
        return std::vector<int>(sorted.begin(), sorted.end());
    }
    // The table knows each row's place in the column's text order (equal texts share
    // one): a counting sort over the items in their present order keeps equal ones as
    // they stand, which is the stable order by text.
    const std::vector<ColumnOrders::Index> &ranks = ColumnOrders::of(table).ranks(column);
    std::vector<int> start(ranks.size() + 1, 0);
    for (int row : rows)
        ++start[size_t(ranks[size_t(row)]) + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    for (size_t i = 0; i < rows.size(); ++i)
        order[size_t(start[size_t(ranks[size_t(rows[i])])]++)] = int(i);
    return order;
}

bool rebuildFromMaster(ContactList &display, const std::vector<int> &order, const ContactList &master)
{
    const auto &table = master.table();
    const std::vector<int> &masterRows = master.rows();
    // Items of the master list's own table, each at the row its Id names: the master
    // item an Id names is then the item's own row, so the rebuilt items are the very
    // items shown, only their order changes, and no Id need be read.
    if (display.table() == table && master.isWholeTable() && table->idsArePositions()) {
        // In order already: the rebuilt list would be this very list, item for item.
        bool inOrder = true;
        for (size_t i = 0; inOrder && i < order.size(); ++i)
            inOrder = order[i] == int(i);
        if (inOrder)
            return false;
        std::vector<int> rows(order.size());
        for (size_t i = 0; i < order.size(); ++i)
            rows[i] = display.rows()[size_t(order[i])];
        display.assign(table, std::move(rows));
        return true;
    }

    // Items of another table (read before the master list was read again): each is
    // the master item its Id names, or, when it names none, itself.
    std::vector<int> rows(order.size());
    std::shared_ptr<ContactTable> combined;
    for (size_t i = 0; i < order.size(); ++i) {
        const ContactItem &shown = display.item(order[i]);
        const int id = idFromText(shown.column(0));
        if (id >= 1 && id <= master.count()) {
            rows[i] = masterRows[size_t(id - 1)];
            continue;
        }
        if (!combined)
            combined = std::make_shared<ContactTable>(*table);
        combined->appendFrom(*display.table(), display.rows()[size_t(order[i])]);
        rows[i] = combined->size() - 1;
    }
    display.assign(combined ? std::shared_ptr<const ContactTable>(combined) : table, std::move(rows));
    return true;
}

} // namespace kestrum
