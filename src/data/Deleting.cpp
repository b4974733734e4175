#include "data/Deleting.h"

#include <algorithm>

namespace kestrum {

Status deleteRecord(Database &database, qint16 selectedId, bool &changedElsewhere)
{
    return inWriteTransaction(database, changedElsewhere, [&]() -> Status {
        // Before the first row there are no rows: the walk stops at the first.
        const int first = std::max<int>(selectedId, 1);
        QVariantList at;
        if (Status e = database.queryRow(QStringLiteral("SELECT rowid, Id FROM TableT ORDER BY rowid LIMIT 1 "
                                                        "OFFSET ?"),
                                         {first - 1}, at))
            return e;
        if (at.isEmpty())
            return {}; // no record at that position: nothing to delete
        // The Ids run 1..N in table order (checked whenever the book was read, and no
        // other program has written since): then removing the row and lowering every
        // later Id by one moves the data as the walk back from the last record does.
        QVariantList last;
        if (Status e = database.queryRow(QStringLiteral("SELECT count(*), (SELECT Id FROM TableT ORDER BY rowid DESC "
                                                        "LIMIT 1) FROM TableT"),
                                         {}, last))
            return e;
        if (!idInStep(first, at.value(1).toLongLong())
            || !idInStep(last.value(0).toLongLong(), last.value(1).toLongLong()))
            return idsOutOfStep(database.path());
        int removed = 0;
        int renumbered = 0;
        if (Status e = database.exec(QStringLiteral("DELETE FROM TableT WHERE rowid = ?"), {at.value(0)}, &removed))
            return e;
        if (Status e = database.exec(QStringLiteral("UPDATE OR ABORT TableT SET Id = Id - 1 WHERE rowid > ?"),
                                     {at.value(0)}, &renumbered))
            return e;
        database.noteEdit({TableEdit::Kind::RemoveAndRenumber, first, 0, qint64(removed) + renumbered});
        return {};
    });
}

Status deleteAllRecords(Database &database, bool &changedElsewhere)
{
    return inWriteTransaction(database, changedElsewhere, [&]() -> Status {
        int removed = 0;
        if (Status e = database.exec(QStringLiteral("DELETE FROM TableT"), {}, &removed))
            return e;
        database.noteEdit({TableEdit::Kind::Clear, 0, 0, removed});
        return {};
    });
}

} // namespace kestrum
