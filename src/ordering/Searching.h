#pragma once

#include "data/ContactList.h"

#include <QStringView>

namespace kestrum {

// The item that best fits a search text in one column (1..7) of a list sorted
// by that column: the last item equal to the text, else the first after it,
// else the last item. When every item orders after the text the current item
// stays as it is. Takes and returns an item's index (-1: none).
int searchPosition(const ContactList &display, int column, QStringView text, int current);

} // namespace kestrum
