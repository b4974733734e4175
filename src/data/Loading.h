#pragma once

#include "data/ContactList.h"
#include "data/Engine.h"

namespace kestrum {

// Fills the master list with every record in table order. Sets foundNone when
// the table is empty; never clears it (that is for saving to do). When the only
// changes since this list was last filled are the program's own, it follows
// them (reading back the rows they wrote) instead of reading every row again.
// When another program changed the file, the file is checked again as at open
// first, and its first problem is returned.
[[nodiscard]] Status loadMasterList(Database &database, ContactList &master, bool &foundNone);

} // namespace kestrum
