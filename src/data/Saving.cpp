#include "data/Saving.h"

#include <algorithm>
#include <limits>

namespace kestrum {

namespace {

constexpr qint64 LargestRowid = std::numeric_limits<qint64>::max();

// The seven data fields, each written as the pattern makes it ("%1 = ?", say), joined by commas.
QString dataFields(const QString &pattern)
{
    QStringList parts;
    for (int c = 1; c < fieldmap::ColumnCount; ++c)
        parts << pattern.arg(fieldmap::fieldName(c));
    return parts.join(QStringLiteral(", "));
}

QVariantList dataValues(const RowTexts &fields)
{
    QVariantList values;
    for (int c = 1; c < fieldmap::ColumnCount; ++c)
        values << fields[size_t(c)];
    return values;
}

Status change(Database &database, const EditTarget &target, const RowTexts &fields, SaveResult &result)
{
    QVariant id;
    if (Status e = database.queryValue(QStringLiteral("SELECT Id FROM TableT WHERE rowid = ?"), {target.rowid}, id))
        return e;
    if (!id.isValid())
        return {};
    result.written = true;
    result.id = qint16(id.toLongLong());
    QStringList sets;
    QVariantList values;
    for (int c = 1; c < fieldmap::ColumnCount; ++c) {
        if (target.write[size_t(c)]) {
            sets << fieldmap::fieldName(c) + QStringLiteral(" = ?");
            values << fields[size_t(c)];
        }
    }
    if (sets.isEmpty())
        return {}; // nothing changed: the row stays as it is, byte for byte
    // OR ABORT: a conflict clause in the file's table (OR REPLACE) never removes another row.
    int changed = 0;
    if (Status e = database.exec(
            QStringLiteral("UPDATE OR ABORT TableT SET %1 WHERE rowid = ?").arg(sets.join(QStringLiteral(", "))),
            values << target.rowid, &changed))
        return e;
    // The Ids are the positions in table order.
    database.noteEdit({TableEdit::Kind::Update, int(id.toLongLong()), target.rowid, changed});
    return {};
}

// Whether a record has exactly this Surname and Name, as the fields read.
Status hasRecordNamed(const Database &database, const ContactList *master, const RowTexts &fields, bool &found)
{
    if (master && database.holdsTable(master)) {
        found = std::any_of(master->begin(), master->end(), [&](const ContactItem &item) {
            return item.column(1) == fields[1] && item.column(2) == fields[2];
        });
        return {};
    }
    // Exact text equality, whatever the columns' collation.
    QVariant any;
    const Status e = database.queryValue(QStringLiteral("SELECT 1 FROM TableT WHERE CAST(Surname AS TEXT) = ? "
                                                        "COLLATE BINARY AND CAST(Name AS TEXT) = ? COLLATE BINARY "
                                                        "LIMIT 1"),
                                         {fields[1], fields[2]}, any);
    found = any.isValid();
    return e;
}

Status append(Database &database, bool databaseEmpty, const RowTexts &fields, SaveResult &result,
              const ContactList *master)
{
    QVariantList last;
    if (Status e = database.queryRow(QStringLiteral("SELECT count(*), max(rowid), "
                                                    "(SELECT Id FROM TableT ORDER BY rowid DESC LIMIT 1) FROM TableT"),
                                     {}, last))
        return e;
    const qint64 count = last.value(0).toLongLong();
    if (!databaseEmpty && count > 0) {
        bool found = false;
        if (Status e = hasRecordNamed(database, master, fields, found))
            return e;
        if (found) {
            result.duplicate = true;
            return {};
        }
    }
    // The Ids run 1..count in table order (checked whenever the book was read, and
    // no other program has written since): the next is the last one plus one.
    if (!idInStep(count, last.value(2).toLongLong()))
        return idsOutOfStep(database.path());
    // A row after SQLite's largest rowid cannot be: SQLite would put it anywhere.
    if (count >= MaxRecords || (last.value(1).isValid() && last.value(1).toLongLong() == LargestRowid)) {
        result.full = true;
        return {};
    }
    const qint64 rowid = last.value(1).isValid() ? last.value(1).toLongLong() + 1 : 1;
    const qint64 id = count + 1;
    if (Status e = database.exec(QStringLiteral("INSERT OR ABORT INTO TableT (rowid, Id, %1) VALUES (?, ?%2)")
                                     .arg(dataFields(QStringLiteral("%1")), QStringLiteral(", ?").repeated(7)),
                                 QVariantList{rowid, id} + dataValues(fields)))
        return e;
    database.noteEdit({TableEdit::Kind::Append, 0, rowid, 1});
    result.written = true;
    result.id = qint16(id);
    return {};
}

} // namespace

Status phoneBookFull(const Database &database, const QString &newId, bool &full)
{
    full = false;
    bool ok = false;
    const int id = newId.trimmed().toInt(&ok);
    // An Id past 32767 would make the file one that no longer opens.
    if (!ok || id < 1 || id > MaxRecords) {
        full = true;
        return {};
    }
    QVariantList last;
    if (Status e = database.queryRow(QStringLiteral("SELECT count(*), max(rowid) FROM TableT"), {}, last))
        return e;
    full = last.value(0).toLongLong() >= MaxRecords
           || (last.value(1).isValid() && last.value(1).toLongLong() == LargestRowid);
    return {};
}

Status saveRecord(Database &database, bool editMode, bool databaseEmpty, const std::optional<EditTarget> &target,
                  const RowTexts &fields, SaveResult &result, const ContactList *master)
{
    result = SaveResult{};
    return inWriteTransaction(database, result.changedElsewhere, [&]() -> Status {
        if (!editMode)
            return append(database, databaseEmpty, fields, result, master);
        return target ? change(database, *target, fields, result) : Status();
    });
}

} // namespace kestrum
