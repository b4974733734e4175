#pragma once

#include "data/Engine.h"

#include <optional>

// Reading the table for the entry window: the last record's Id, and one
// record by its Id.
namespace kestrum {

// The Id of the last record in table order. With databaseEmpty the table is not
// read and lastId becomes 0; an empty table leaves lastId as it was.
[[nodiscard]] Status findLastId(const Database &database, bool databaseEmpty, qint16 &lastId);

// A record as read: where it is stored and its fields by list column 0..7.
struct FoundRecord {
    qint64 rowid = 0;
    RowTexts fields;
};

// The first record in table order whose Id is id, or nothing. The recordset is
// closed afterwards, except on an empty table, where it stays open.
[[nodiscard]] Status findRecord(Recordset &rs, qint16 id, std::optional<FoundRecord> &found);

// The record stored at a rowid now, or nothing when there is none.
[[nodiscard]] Status readRecord(const Database &database, qint64 rowid, std::optional<RowTexts> &fields);

} // namespace kestrum
