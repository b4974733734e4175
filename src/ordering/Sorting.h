#pragma once

#include "data/ContactList.h"

#include <vector>

namespace kestrum {

// The display list's items put in ascending text order of one column (1..7),
// stably: items with equal keys keep their order. Returns 0-based positions.
std::vector<int> sortedOrder(const ContactList &display, int column);

// Remembers the last few orders computed. Showing all records sorts the same
// items (copies of the master list) by surname again and again, and a save or a
// delete changes only a few of them: a list that differs from an earlier call's
// in a few items in one place gets that call's order, patched.
class SortMemo {
public:
    std::vector<int> sortedOrder(const ContactList &display, int column);

private:
    struct Entry {
        int column = 0;
        std::vector<ContactItem> items;
        std::vector<int> order;
    };
    static constexpr size_t Size = 8;
    std::vector<Entry> m_entries; // most recent first
};

// Rebuilds the display list in the given order, each item taken afresh from the
// master list at the position its Id names. An item whose Id names no master
// item keeps its own texts, so nothing is lost when the Ids were edited elsewhere.
// Returns false, leaving the list untouched, when that gives the very same list.
bool rebuildFromMaster(ContactList &display, const std::vector<int> &order, const ContactList &master);

} // namespace kestrum
