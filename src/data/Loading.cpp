#include "data/Loading.h"

namespace kestrum {

namespace {

// Units of replaced text a table may hold besides twice the text in use.
constexpr qsizetype GarbageAllowed = 1 << 20;

// Whether the table counts as many rows as the list holds.
bool rowsCounted(Database &database, size_t held)
{
    QVariant count;
    return !database.queryValue(QStringLiteral("SELECT count(*) FROM TableT"), {}, count)
           && count.toLongLong() == qint64(held);
}

// The table after this connection's own edits, each row that an edit wrote read back
// as stored. False when an edit does not fit the table: then the file is read whole.
bool followEdits(Database &database, const std::vector<TableEdit> &edits, ContactTable &table)
{
    for (const TableEdit &edit : edits) {
        const int at = edit.position - 1;
        const bool inTable = edit.position >= 1 && at < table.size();
        switch (edit.kind) {
        case TableEdit::Kind::Append:
        case TableEdit::Kind::Update: {
            const bool update = edit.kind == TableEdit::Kind::Update;
            if (update && !inTable)
                return false;
            bool found = false;
            if (database.forRow(edit.rowid,
                                [&](const Database::RawRow &row) {
                                    found = true;
                                    if (update)
                                        table.replaceUtf8(at, row.texts);
                                    else
                                        table.appendUtf8(row.texts);
                                })
                || !found)
                return false;
            break;
        }
        case TableEdit::Kind::Remove:
        case TableEdit::Kind::RemoveAndRenumber:
            if (!inTable || !table.remove(at, edit.kind == TableEdit::Kind::RemoveAndRenumber))
                return false;
            break;
        case TableEdit::Kind::Clear:
            table.clear();
            break;
        }
    }
    return rowsCounted(database, size_t(table.size()));
}

} // namespace

Status loadMasterList(Database &database, ContactList &master, bool &foundNone)
{
    // After only this program's own changes, follow them on a copy of the table (the
    // rows are copied, the texts and the orders made so far come along) rather than
    // read every row. All of it in one read transaction, so that no other program's
    // change falls between what is read and the mark of what was read.
    const ReadTransaction read(database);
    // The list now holds this table, read in this transaction.
    const auto hold = [&](std::shared_ptr<ContactTable> table) -> Status {
        if (table->empty())
            foundNone = true;
        master.assign(std::move(table));
        database.markRead(&master);
        return {};
    };
    std::vector<TableEdit> edits;
    if (database.takeEdits(&master, edits)) {
        // No edit since the last read: the list stays as it is (and so does its revision).
        // takeEdits answers only when no other program committed and every change of this
        // connection was noted, so with no edit the table is the one the list was read from;
        // the row count is checked besides. Nothing shown can differ from a full read.
        if (edits.empty() && rowsCounted(database, size_t(master.count()))) {
            foundNone = foundNone || master.isEmpty();
            database.markRead(&master);
            return {};
        }
        auto table = std::make_shared<ContactTable>(*master.table());
        if (followEdits(database, edits, *table)) {
            // Texts that edits replaced stay in the pool until they outweigh the ones in use.
            if (table->textHeld() > 2 * table->textInUse() + GarbageAllowed)
                table = table->compacted();
            return hold(std::move(table));
        }
    }

    // Another program may have changed the file since it was checked: check it again first.
    if (Status e = database.ensureChecked())
        return e;
    // The first read after opening was made by the open's check, when nothing changed since.
    if (std::shared_ptr<ContactTable> first = database.takeFirstRead())
        return hold(std::move(first));
    const std::shared_ptr<ContactTable> table = ContactTable::forBook();
    if (Status e = database.forEachRow([&](const Database::RawRow &row) { table->appendUtf8(row.texts); }))
        return e;
    return hold(table);
}

} // namespace kestrum
