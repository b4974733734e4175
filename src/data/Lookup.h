#pragma once

#include "data/Engine.h"

#include <optional>

// Reading the table for the entry window: the last record's Id, and one
// record by its Id.
namespace kestrum {

// The Id of the last record in table order. With databaseEmpty the table is not
// read and lastId becomes 0; an empty table leaves lastId as it was.
[[nodiscard]] Status findLastId(const Database &database, bool databaseEmpty, qint16 &lastId);

// A record as read: where it is stored, its fields by list column 0..7 as text,
// and the same fields exactly as stored.
struct FoundRecord {
    qint64 rowid = 0;
    RowTexts fields;
    StoredRow stored;
};

// The first record in table order whose Id is id, or nothing. The recordset is
// closed afterwards, except on an empty table, where it stays open.
[[nodiscard]] Status findRecord(Recordset &rs, qint16 id, std::optional<FoundRecord> &found);

// findRecord, in one read transaction with the check whether another program
// changed the book since the list was read: the record found is the one the list
// shows under that Id. After such a change nothing is read (changedElsewhere).
[[nodiscard]] Status findRecordAsShown(Recordset &rs, qint16 id, bool &changedElsewhere,
                                       std::optional<FoundRecord> &found);

// The record again, after other programs' changes: the row at its rowid while that
// row still holds exactly what was read, else the row that does (another program may
// have numbered the rows afresh, as VACUUM does), the one under the same Id first.
// The rowid and the Id of record follow it. False when no row holds it any more.
[[nodiscard]] Status findAgain(Database &database, FoundRecord &record, bool &found);

} // namespace kestrum
