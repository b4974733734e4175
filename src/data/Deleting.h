#pragma once

#include "data/Engine.h"

// Deleting one record and deleting all, each as one transaction: a crash, a
// kill or a full disk in the middle leaves the table as it was before. Neither
// writes anything when another program changed the book since it was last
// read: changedElsewhere tells so, and the caller reads it again.
namespace kestrum {

// Removes the record at the table position that selectedId names without
// leaving a gap in the Ids: the record's row goes and every later record's Id
// goes down by one, which leaves the table as moving each later record's data
// down one row and removing the last row does. An Id past the last record
// deletes nothing.
[[nodiscard]] Status deleteRecord(Database &database, qint16 selectedId, bool &changedElsewhere);

// Empties the table.
[[nodiscard]] Status deleteAllRecords(Database &database, bool &changedElsewhere);

} // namespace kestrum
