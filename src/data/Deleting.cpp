#include "Deleting.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace kestrum {

namespace {

// Runs work as one transaction: committed when it succeeds, rolled back when not.
template<typename Work>
Status inTransaction(Database &db, Work work)
{
    if (Status e = db.begin())
        return e;
    Status e = work();
    if (!e)
        e = db.commit();
    if (e)
        db.rollback();
    return e;
}

EngineError queryError(const QSqlQuery &q)
{
    const QSqlError err = q.lastError();
    return EngineError{err.nativeErrorCode().toInt() & 0xff, err.databaseText()};
}

// Walks back from the last record: the last one is deleted, every other one
// down to the given position takes the data of the record after it. Ids are
// never written.
Status walkBack(Database &db, int selectedId)
{
    Recordset rs(db);
    if (Status e = rs.open())
        return e;
    rs.MoveLast();
    const int n = rs.RecordCount();
    const int passes = n - selectedId + 1;
    if (passes <= 0)
        return {};
    // The recordset reads from the first row asked for up to the next one it
    // holds, so asking for the lowest row first reads all the moved rows in one query.
    while (rs.position() > std::max(n - passes + 1, 1))
        rs.MovePrevious();
    (void)rs.field(0);
    rs.MoveLast();

    std::array<QString, fieldmap::DataColumns> current;
    std::array<QString, fieldmap::DataColumns> following;
    for (int i = 1; i <= passes; ++i) {
        for (int c = 0; c < fieldmap::DataColumns; ++c)
            current[size_t(c)] = rs.field(c + 1);
        // A row that could not be read must not be written back as empty texts.
        if (rs.readError())
            return rs.readError();
        if (i == 1) {
            if (Status e = rs.Delete())
                return e;
        } else {
            rs.Edit();
            for (int c = 0; c < fieldmap::DataColumns; ++c)
                rs.setField(c + 1, following[size_t(c)]);
            if (Status e = rs.Update())
                return e;
        }
        following = current;
        rs.MovePrevious();
    }
    rs.Close();
    return {};
}

// Whether the Ids from the given row to the last are whole numbers that count
// up by one in table order, as they do when the Ids are the row positions.
Status idsCountUpByOne(Database &db, const QVariant &fromRowid, bool &consecutive)
{
    consecutive = false;
    QSqlQuery q(db.connection());
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT CASE typeof(Id) WHEN 'integer' THEN Id END FROM TableT "
                                  "WHERE rowid >= ? ORDER BY rowid"))) {
        return queryError(q);
    }
    q.addBindValue(fromRowid);
    if (!q.exec())
        return queryError(q);
    qint64 previous = 0;
    bool first = true;
    while (q.next()) {
        const QVariant id = q.value(0);
        if (id.isNull() || (!first && id.toLongLong() != previous + 1))
            return {};
        previous = id.toLongLong();
        first = false;
    }
    if (q.lastError().isValid())
        return queryError(q);
    consecutive = true;
    return {};
}

} // namespace

Status deleteRecord(Database &database, qint16 selectedId)
{
    return inTransaction(database, [&]() -> Status {
        // Before the first row there are no rows: the walk stops at the first.
        const int first = std::max<int>(selectedId, 1);
        QVariant firstRowid;
        if (Status e = database.queryValue(QStringLiteral("SELECT rowid FROM TableT ORDER BY rowid LIMIT 1 OFFSET ?"),
                                           {first - 1}, firstRowid))
            return e;
        if (!firstRowid.isValid())
            return {}; // no record at that position: nothing to delete

        bool consecutive = false;
        if (Status e = idsCountUpByOne(database, firstRowid, consecutive))
            return e;
        if (!consecutive)
            return walkBack(database, first);
        // Removing the row and lowering every later Id by one leaves the same
        // table as the walk, in two statements instead of one per row.
        int removed = 0;
        int renumbered = 0;
        if (Status e = database.exec(QStringLiteral("DELETE FROM TableT WHERE rowid = ?"), {firstRowid}, &removed))
            return e;
        if (Status e = database.exec(QStringLiteral("UPDATE TableT SET Id = Id - 1 WHERE rowid > ?"), {firstRowid},
                                     &renumbered))
            return e;
        database.noteEdit({TableEdit::Kind::RemoveAndRenumber, first, 0, qint64(removed) + renumbered});
        return {};
    });
}

Status deleteAllRecords(Database &database)
{
    return inTransaction(database, [&]() -> Status {
        int removed = 0;
        if (Status e = database.exec(QStringLiteral("DELETE FROM TableT"), {}, &removed))
            return e;
        database.noteEdit({TableEdit::Kind::Clear, 0, 0, removed});
        return {};
    });
}

} // namespace kestrum
