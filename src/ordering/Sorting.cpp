#include "Sorting.h"

#include <algorithm>
#include <numeric>

namespace kestrum {

std::vector<int> sortedOrder(const ContactList &display, int column)
{
    const auto &items = display.items();
    std::vector<int> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    const auto key = [&](int i) -> const QString & { return items[size_t(i)].column(column); };
    const auto less = [&](int a, int b) { return textLess(key(a), key(b)); };
    // A list already in order (the usual case after a show-all) costs one pass.
    if (std::is_sorted(order.begin(), order.end(), less))
        return order;
    std::stable_sort(order.begin(), order.end(), less);
    return order;
}

std::vector<ContactItem> rebuildFromMaster(const ContactList &display, const std::vector<int> &order,
                                           const ContactList &master)
{
    std::vector<ContactItem> items;
    items.reserve(order.size());
    for (int i : order) {
        const ContactItem &shown = display.items()[size_t(i)];
        const int id = idFromText(shown.Text);
        items.push_back(id >= 1 && id <= master.Count() ? master.ListItems(id) : shown);
    }
    return items;
}

} // namespace kestrum
