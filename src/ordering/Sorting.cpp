#include "ordering/Sorting.h"

#include <algorithm>
#include <numeric>

namespace kestrum {

namespace {
// Units from..from+3 of a text packed into one number, so that comparing numbers
// orders as comparing those units (a shorter text pads with 0).
quint64 packedUnits(const QString &text, qsizetype from)
{
    quint64 key = 0;
    for (qsizetype i = from; i < from + 4; ++i)
        key = (key << 16) | (i < text.size() ? text.at(i).unicode() : 0u);
    return key;
}

// A text's first eight UTF-16 units and its place in the list.
struct Keyed {
    quint64 high;
    quint64 low;
    int index;
    bool operator<(const Keyed &other) const
    {
        if (high != other.high)
            return high < other.high;
        if (low != other.low)
            return low < other.low;
        return index < other.index;
    }
};
} // namespace

std::vector<int> sortedOrder(const ContactList &display, int column)
{
    const auto &items = display.items();
    const auto key = [&](int i) -> const QString & { return items[size_t(i)].column(column); };
    const auto less = [&](int a, int b) { return textLess(key(a), key(b)); };
    std::vector<int> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    // A list already in order (the usual case after a show-all) costs one pass.
    if (std::is_sorted(order.begin(), order.end(), less))
        return order;

    // Sort by the packed first eight units and the place, then each run of equal
    // prefixes by the whole text, stably: the same order as one stable sort by the
    // whole text, with most comparisons made on numbers.
    std::vector<Keyed> keyed(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const QString &text = key(int(i));
        keyed[i] = {packedUnits(text, 0), packedUnits(text, 4), int(i)};
    }
    std::sort(keyed.begin(), keyed.end());
    for (size_t i = 0; i < keyed.size(); ++i)
        order[i] = keyed[i].index;
    for (size_t begin = 0; begin < keyed.size();) {
        size_t end = begin + 1;
        while (end < keyed.size() && keyed[end].high == keyed[begin].high && keyed[end].low == keyed[begin].low)
            ++end;
        if (end - begin > 1)
            std::stable_sort(order.begin() + ptrdiff_t(begin), order.begin() + ptrdiff_t(end), less);
        begin = end;
    }
    return order;
}

std::vector<int> SortMemo::sortedOrder(const ContactList &display, int column)
{
    // Up to this many items changed in one place are patched in; more are sorted afresh.
    constexpr size_t MaxPatch = 16;
    const auto &items = display.items();
    const size_t n = items.size();
    // The Id column is not shared between copies of an item: no memo for it.
    if (column < 1)
        return kestrum::sortedOrder(display, column);

    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        const Entry &e = *it;
        const size_t m = e.items.size();
        if (e.column != column || (n > m ? n - m : m - n) > MaxPatch)
            continue;
        // The unchanged items before and after the changed place.
        size_t prefix = 0;
        while (prefix < std::min(n, m) && items[prefix].sharesTexts(e.items[prefix]))
            ++prefix;
        size_t suffix = 0;
        while (suffix < std::min(n, m) - prefix && items[n - 1 - suffix].sharesTexts(e.items[m - 1 - suffix]))
            ++suffix;
        const size_t removed = m - prefix - suffix;
        const size_t added = n - prefix - suffix;
        if (removed + added > MaxPatch)
            continue;

        // A stable order is the order of (key, position): keep the unchanged items in
        // the remembered order, at their new positions, and put each new one in place.
        std::vector<int> order;
        order.reserve(n);
        for (int old : e.order) {
            if (size_t(old) < prefix)
                order.push_back(old);
            else if (size_t(old) >= m - suffix)
                order.push_back(old + int(n) - int(m));
        }
        const auto before = [&](int a, int b) {
            const int c = compareText(items[size_t(a)].column(column), items[size_t(b)].column(column));
            return c < 0 || (c == 0 && a < b);
        };
        for (size_t i = prefix; i < prefix + added; ++i)
            order.insert(std::upper_bound(order.begin(), order.end(), int(i), before), int(i));

        m_entries.erase(it);
        m_entries.insert(m_entries.begin(), Entry{column, items, std::move(order)});
        return m_entries.front().order;
    }

    if (m_entries.size() == Size)
        m_entries.pop_back();
    m_entries.insert(m_entries.begin(), Entry{column, items, kestrum::sortedOrder(display, column)});
    return m_entries.front().order;
}

bool rebuildFromMaster(ContactList &display, const std::vector<int> &order, const ContactList &master)
{
    const auto source = [&](int i) -> const ContactItem & {
        const ContactItem &shown = display.items()[size_t(i)];
        const int id = idFromText(shown.Text());
        return id >= 1 && id <= master.Count() ? master.ListItems(id) : shown;
    };
    // Sorting a list that is already in order and already fresh from the master
    // list changes nothing: no new list to make and show. Each item here shares its
    // texts and Id with the one the rebuild would put at its place, so the rebuilt list
    // would equal this one item for item. Whether the view is told is not decided here:
    // it follows the list's revision count, which any earlier change has moved.
    bool same = true;
    for (size_t i = 0; same && i < order.size(); ++i) {
        const ContactItem &shown = display.items()[i];
        const ContactItem &fresh = source(order[i]);
        same = order[i] == int(i) && shown.sharesTexts(fresh) && shown.Text() == fresh.Text();
    }
    if (same)
        return false;
    std::vector<ContactItem> items;
    items.reserve(order.size());
    for (int i : order)
        items.push_back(source(i));
    display.assign(std::move(items));
    return true;
}

} // namespace kestrum
