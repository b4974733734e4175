#pragma once

#include "Engine.h"

// Storing what the entry window holds: a new record appended after the
// duplicate test, or an existing one changed in place.
namespace kestrum {

// Ids are 16-bit numbers: the phone book holds at most this many records.
inline constexpr int MaxRecords = 32767;

// True when a new record with the given Id text cannot be added: the table
// already holds MaxRecords rows, or the Id would pass the largest one.
[[nodiscard]] Status phoneBookFull(Database &database, const QString &newId, bool &full);

struct SaveResult {
    bool duplicate = false;  // a record with the same name and surname exists; nothing written
    bool written = false;    // a row was appended or changed
};

// Opens the recordset afresh and stores the fields (by list column 0..7).
// Editing changes the first record whose Id is selectedId, leaving its Id
// alone; a missing record writes nothing. A new record is refused as a
// duplicate when a record has exactly its Name and Surname (tested only when
// the table was not empty at the last load), else appended with the Id of
// column 0. After a duplicate the recordset stays open.
[[nodiscard]] Status saveRecord(Recordset &rs, bool editMode, bool databaseEmpty, qint16 selectedId,
                                const RowTexts &fields, SaveResult &result);

} // namespace kestrum
