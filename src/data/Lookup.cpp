#include "data/Lookup.h"

#include <QVariant>

#include <algorithm>

namespace kestrum {

namespace {

// The data fields (not the Id) of two stored rows are the same, byte for byte.
bool sameData(const StoredRow &a, const StoredRow &b)
{
    return std::equal(a.begin() + 1, a.end(), b.begin() + 1);
}

} // namespace

Status findLastId(const Database &database, bool databaseEmpty, qint16 &lastId)
{
    if (databaseEmpty) {
        lastId = 0;
        return {};
    }
    // A scan to the end keeps the Id of the last row it passes: read that row alone.
    QVariant id;
    if (Status e = database.queryValue(QStringLiteral("SELECT Id FROM TableT ORDER BY rowid DESC LIMIT 1"), {}, id))
        return e;
    if (id.isValid())
        lastId = idFromText(id.toString());
    return {};
}

Status findRecord(Recordset &rs, qint16 id, std::optional<FoundRecord> &found)
{
    found.reset();
    if (Status e = rs.open())
        return e;
    if (rs.RecordCount() == 0)
        return {};
    bool matched = false;
    if (Status e = rs.FindFirst({{0, QString::number(id)}}, matched))
        return e;
    if (matched) {
        // That row alone: the recordset would read on to the end of the table.
        FoundRecord record;
        std::optional<StoredRow> stored;
        if (Status e = rs.database().readStored(rs.rowid(), stored, record.fields))
            return e;
        if (stored) {
            record.rowid = rs.rowid();
            record.stored = std::move(*stored);
            found = std::move(record);
        }
    }
    rs.Close();
    return {};
}

Status findRecordAsShown(Recordset &rs, qint16 id, bool &changedElsewhere, std::optional<FoundRecord> &found)
{
    found.reset();
    // The check and the reads see one state of the file: no other program's change
    // can fall between them.
    const ReadTransaction read(rs.database());
    if (Status e = rs.database().changedElsewhere(changedElsewhere))
        return e;
    if (changedElsewhere)
        return {};
    return findRecord(rs, id, found);
}

Status findAgain(Database &database, FoundRecord &record, bool &found)
{
    found = false;
    const ReadTransaction read(database);
    std::optional<StoredRow> now;
    RowTexts texts;
    if (Status e = database.readStored(record.rowid, now, texts))
        return e;
    if (!now || !sameData(*now, record.stored)) {
        std::vector<qint64> rowids;
        if (Status e = database.findStored(record.stored, rowids))
            return e;
        if (rowids.empty())
            return {};
        qint64 rowid = rowids.front();
        for (const qint64 candidate : rowids) {
            if (Status e = database.readStored(candidate, now, texts))
                return e;
            if (now && (*now)[0] == record.stored[0]) {
                rowid = candidate;
                break;
            }
        }
        if (Status e = database.readStored(rowid, now, texts))
            return e;
        if (!now)
            return {};
        record.rowid = rowid;
    }
    record.stored[0] = (*now)[0];
    record.fields[0] = texts[0];
    found = true;
    return {};
}

} // namespace kestrum
