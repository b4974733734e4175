// Reading the table and running statements: rows in table order, a row as stored, one value or row of a query.
#include "data/EngineStatement.h"

#include <limits>

namespace kestrum {

namespace {

// Column 0 is the rowid, so the Id is column 1 and rowTexts is called with idColumn 1; ?1 and ?2
// are inclusive bounds, so equal bounds select at most one row.
const QByteArray SelectRows = QByteArrayLiteral("SELECT rowid, ") + ColumnList
                              + QByteArrayLiteral(" FROM TableT WHERE rowid BETWEEN ?1 AND ?2 ORDER BY rowid");

// Appends the rowid in the first column of every row the prepared statement gives; false on an error.
bool stepRowids(Statement &q, std::vector<qint64> &rowids)
{
    int rc;
    // Rowids are appended, never replaced: findStored clears the vector first, readRowids does
    // not.
    while ((rc = q.step()) == SQLITE_ROW)
        rowids.push_back(q.integer(0));
    return rc == SQLITE_DONE;
}

} // namespace

Status Database::forEachRow(const std::function<void(const RawRow &)> &visit) const
{
    // The whole qint64 range makes BETWEEN cover every rowid, so every row is visited in rowid
    // order.
    return visitRows(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), visit);
}

Status Database::forRow(qint64 rowid, const std::function<void(const RawRow &)> &visit) const
{
    // When no row has that rowid, visit is never called and the status is still success.
    return visitRows(rowid, rowid, visit);
}

Status Database::visitRows(qint64 fromRowid, qint64 toRowid, const std::function<void(const RawRow &)> &visit) const
{
    Statement q;
    if (!q.prepare(m_db, SelectRows) || !q.bind({QVariant(fromRowid), QVariant(toRowid)}))
        return lastError();
    // row and idDigits are reused for each row; the texts point into SQLite's column buffers and
    // idDigits, valid only until the next step, so visit must copy what it keeps.
    RawRow row;
    // 24 chars hold any qint64 in decimal, sign included (the minimum takes 20).
    char idDigits[24];
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
        row.rowid = q.integer(0);
        q.rowTexts(1, row.texts, idDigits);
        visit(row);
    }
    // Rows already passed to visit stay visited when a later step fails.
    if (rc != SQLITE_DONE)
        return lastError();
    return {};
}

Status Database::readStored(qint64 rowid, std::optional<StoredRow> &stored, RowTexts &texts) const
{
    // Cleared first so that a missing row leaves it empty while the call still succeeds.
    stored.reset();
    // Each value is taken as stored before it is read as text: reading a number as
    // text converts the value SQLite holds for the row in place.
    Statement q;
    if (!q.prepare(m_db, QByteArray("SELECT ") + ColumnList + " FROM TableT WHERE rowid = ?1")
        || !q.bind({QVariant(rowid)}))
        return lastError();
    int rc = q.step();
    // No row with that rowid: success, stored empty and texts untouched.
    if (rc == SQLITE_DONE)
        return {};
    if (rc != SQLITE_ROW)
        return lastError();
    StoredRow row;
    for (int c = 0; c < fieldmap::ColumnCount; ++c)
        row[size_t(c)] = q.stored(c);
    std::array<QUtf8StringView, fieldmap::ColumnCount> views;
    char digits[24];
    // Here the Id is column 0, since this SELECT has no rowid column.
    q.rowTexts(0, views, digits);
    for (int c = 0; c < fieldmap::ColumnCount; ++c)
        texts[size_t(c)] = views[size_t(c)].toString();
    // Set only after every read succeeded, so a failure leaves stored empty.
    stored = std::move(row);
    return {};
}

Status Database::findStored(const StoredRow &stored, std::vector<qint64> &rowids) const
{
    rowids.clear();
    // Same storage class and the same value compared byte for byte, whatever the
    // column's collation or affinity.
    QByteArray sql = "SELECT rowid FROM TableT WHERE ";
    // Starts at 1: the Id is not matched, only the data fields. Field c takes ?(2c-1) for its
    // typeof and ?2c for its value, so c=1 uses ?1 and ?2, and c=2 uses ?3 and ?4.
    for (int c = 1; c < fieldmap::ColumnCount; ++c) {
        const QByteArray name = fieldmap::fieldName(c).toLatin1();
        // IS, unlike =, counts a null as equal to a null, so a stored null field matches.
        sql += (c > 1 ? " AND " : "") + QByteArray("typeof(") + name + ") = ?" + QByteArray::number(2 * c - 1) + " AND "
               + name + " IS (?" + QByteArray::number(2 * c) + " COLLATE BINARY)";
    }
    sql += " ORDER BY rowid";
    Statement q;
    if (!q.prepare(m_db, sql))
        return lastError();
    // Indexed by the kind's value; these are the names typeof() returns.
    static const char *const TypeNames[] = {"null", "integer", "real", "text", "blob"};
    for (int c = 1; c < fieldmap::ColumnCount; ++c) {
        const StoredValue &v = stored[size_t(c)];
        if (!q.bindLiteral(2 * c - 1, TypeNames[int(v.kind)]) || !q.bindStored(2 * c, v))
            return lastError();
    }
    if (!stepRowids(q, rowids))
        return lastError();
    return {};
}

Status Database::readRowids(std::vector<qint64> &rowids) const
{
    Statement q;
    if (!q.prepare(m_db, "SELECT rowid FROM TableT ORDER BY rowid"))
        return lastError();
    if (!stepRowids(q, rowids))
        return lastError();
    return {};
}

Status Database::exec(const QString &sql, const QVariantList &values, int *rowsAffected)
{
    Statement q;
    // With no connection open, nothing is prepared and lastError is returned.
    if (!m_db || !q.prepare(m_db, sql.toUtf8()) || !q.bind(values))
        return lastError();
    int rc;
    // Stepping to SQLITE_DONE runs the whole statement; any rows it yields are dropped.
    while ((rc = q.step()) == SQLITE_ROW) { }
    if (rc != SQLITE_DONE)
        return lastError();
    if (rowsAffected)
        *rowsAffected = sqlite3_changes(m_db);
    return {};
}

Status Database::queryValue(const QString &sql, const QVariantList &values, QVariant &result) const
{
    QVariantList row;
    if (Status e = queryRow(sql, values, row))
        return e;
    // A query with no row gives an invalid QVariant, as a null first column does.
    result = row.isEmpty() ? QVariant() : row.front();
    return {};
}

Status Database::queryRow(const QString &sql, const QVariantList &values, QVariantList &row) const
{
    row.clear();
    Statement q;
    if (!m_db || !q.prepare(m_db, sql.toUtf8()) || !q.bind(values))
        return lastError();
    // Only the first row is read; the rest go when q is finalized.
    const int rc = q.step();
    if (rc == SQLITE_ROW) {
        // sqlite3_data_count gives the column count of the current row.
        for (int c = 0; c < q.columns(); ++c)
            row << q.value(c);
    } else if (rc != SQLITE_DONE) {
        return lastError();
    }
    return {};
}

} // namespace kestrum
