#include "Saving.h"

#include <QVariant>

namespace kestrum {

Status phoneBookFull(Database &database, const QString &newId, bool &full)
{
    full = false;
    bool ok = false;
    const int id = newId.trimmed().toInt(&ok);
    // An Id past 32767 would make the file one that no longer opens.
    if (!ok || id < 1 || id > MaxRecords) {
        full = true;
        return {};
    }
    QVariant count;
    if (Status e = database.queryValue(QStringLiteral("SELECT count(*) FROM TableT"), {}, count))
        return e;
    full = count.toLongLong() >= MaxRecords;
    return {};
}

namespace {

// The seven data fields; the Id is written only for a new row.
void setDataFields(Recordset &rs, const RowTexts &fields)
{
    for (int c = 1; c < fieldmap::ColumnCount; ++c)
        rs.setField(c, fields[size_t(c)]);
}

} // namespace

Status saveRecord(Recordset &rs, bool editMode, bool databaseEmpty, qint16 selectedId, const RowTexts &fields,
                  SaveResult &result)
{
    result = SaveResult{};
    if (Status e = rs.open())
        return e;
    const int n = rs.RecordCount();

    if (editMode) {
        bool found = false;
        if (Status e = rs.FindFirst({{0, QString::number(selectedId)}}, found))
            return e;
        if (!found)
            return {};
        rs.Edit();
        setDataFields(rs, fields);
        if (Status e = rs.Update())
            return e;
        result.written = true;
        return {};
    }

    if (!databaseEmpty && n > 0) {
        bool found = false;
        if (Status e = rs.FindFirst({{2, fields[2]}, {1, fields[1]}}, found))
            return e;
        if (found) {
            result.duplicate = true;
            return {};
        }
    }
    rs.AddNew();
    rs.setField(0, fields[0]);
    setDataFields(rs, fields);
    if (Status e = rs.Update())
        return e;
    result.written = true;
    return {};
}

} // namespace kestrum
