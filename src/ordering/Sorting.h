#pragma once

#include "data/ContactList.h"

#include <vector>

namespace kestrum {

// The display list's items put in ascending text order of one column (1..7),
// stably: items with equal keys keep their order. Returns 0-based positions.
std::vector<int> sortedOrder(const ContactList &display, int column);

// Rebuilds the display list in the given order, each item taken afresh from the
// master list at the position its Id names. An item whose Id names no master
// item keeps its own texts, so nothing is lost when the Ids were edited elsewhere.
// Returns false, leaving the list untouched, when that gives the very same list.
bool rebuildFromMaster(ContactList &display, const std::vector<int> &order, const ContactList &master);

} // namespace kestrum
