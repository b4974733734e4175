#pragma once

#include "data/ContactList.h"
#include "data/Engine.h"

#include <optional>

// Storing what the entry window holds: a new record appended after the
// duplicate test, or an existing one changed in place.
namespace kestrum {

// True when a new record with the given Id text cannot be added: the table
// already holds MaxRecords rows, the Id would pass the largest one, or the last
// row has the largest rowid there is (a new row could not follow it).
[[nodiscard]] Status phoneBookFull(const Database &database, const QString &newId, bool &full);

struct SaveResult {
    bool duplicate = false;        // a record with the same name and surname exists; nothing written
    bool full = false;             // no room for a new record; nothing written
    bool changedElsewhere = false; // another program changed the book since it was read; nothing written
    bool written = false;          // a row was appended or changed
    qint16 id = 0;                 // the Id of the row written
};

// Editing: the row to change (the record the entry window opened) and which of
// its fields to write, by list column 1..7. The others keep what they hold, byte
// for byte, also what Kestrum cannot show exactly (a blob, bytes that are no UTF-8,
// a number). The Id is never written.
struct EditTarget {
    qint64 rowid = 0;
    std::array<bool, fieldmap::ColumnCount> write{};
};

// Stores the fields (by list column 0..7) in one write transaction, unless
// another program changed the book since it was last read. Editing changes the
// target's fields, leaving its Id alone; no target, or a row no longer there,
// writes nothing. A new record is refused as a duplicate when a record has exactly
// its Name and Surname (tested only when the table was not empty at the last
// load), else appended after the last row with the last Id plus one, taken inside
// the transaction. When the master list holds the table as it is (checked inside
// the transaction), the duplicate test is answered from it rather than by reading
// every row.
[[nodiscard]] Status saveRecord(Database &database, bool editMode, bool databaseEmpty,
                                const std::optional<EditTarget> &target, const RowTexts &fields, SaveResult &result,
                                const ContactList *master = nullptr);

} // namespace kestrum
