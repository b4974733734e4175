#include "Lookup.h"

#include <QVariant>

namespace kestrum {

Status findLastId(Database &database, bool databaseEmpty, qint16 &lastId)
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

Status findRecord(Recordset &rs, qint16 id, std::optional<RowTexts> &fields)
{
    fields.reset();
    if (Status e = rs.open())
        return e;
    if (rs.RecordCount() == 0)
        return {};
    bool found = false;
    if (Status e = rs.FindFirst({{0, QString::number(id)}}, found))
        return e;
    if (found) {
        RowTexts row;
        for (int c = 0; c < fieldmap::ColumnCount; ++c)
            row[size_t(c)] = rs.field(c);
        if (rs.readError())
            return rs.readError();
        fields = std::move(row);
    }
    rs.Close();
    return {};
}

} // namespace kestrum
