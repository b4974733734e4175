#include "data/Lookup.h"

#include <QVariant>

namespace kestrum {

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
        std::optional<RowTexts> fields;
        if (Status e = readRecord(rs.database(), rs.rowid(), fields))
            return e;
        if (fields)
            found = FoundRecord{rs.rowid(), std::move(*fields)};
    }
    rs.Close();
    return {};
}

Status readRecord(const Database &database, qint64 rowid, std::optional<RowTexts> &fields)
{
    fields.reset();
    std::vector<qint64> rowids;
    std::vector<RowTexts> rows;
    if (Status e = database.readRows(rowid, rowid, rowids, rows))
        return e;
    if (!rows.empty())
        fields = std::move(rows.front());
    return {};
}

} // namespace kestrum
