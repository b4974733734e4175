#pragma once

#include "Engine.h"

// Deleting one record and deleting all, each as one transaction: a crash, a
// kill or a full disk in the middle leaves the table as it was before.
namespace kestrum {

// Removes the record at the table position that selectedId names without
// leaving a gap in the Ids: every later record's data moves down one row (the
// Ids stay where they are) and the last row goes. An Id past the last record
// deletes nothing.
[[nodiscard]] Status deleteRecord(Database &database, qint16 selectedId);

// Empties the table.
[[nodiscard]] Status deleteAllRecords(Database &database);

} // namespace kestrum
