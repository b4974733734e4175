#pragma once

#include <QtGlobal>

#include <optional>
#include <vector>

namespace kestrum {

// A change made through this connection, by rows in table order: enough for a
// reader that holds the whole table to follow it without reading it all again.
struct TableEdit {
    enum class Kind {
        Append,            // a row added at the end
        Update,            // the row at a position changed in place
        Remove,            // the row at a position removed
        RemoveAndRenumber, // the row at a position removed, every later Id lowered by one
        Clear,             // every row removed
    };
    Kind kind = Kind::Append;
    int position = 0; // 1-based, for Update and the removals
    qint64 rowid = 0; // Append and Update: where to read the row as stored
    qint64 rows = 0;  // how many rows SQLite counts as changed by it
};

// The edits one connection made to the table since a reader last read all of it,
// so that the reader can follow them instead of reading every row again.
//
// The journal never asks SQLite anything: its owner passes in the two numbers it
// reads from the connection, PRAGMA data_version (moves when another connection
// commits) and sqlite3_total_changes64 (every row this connection changed, even in
// a transaction later rolled back), and tells it when a write transaction begins,
// commits or is rolled back.
//
// - read(): the reader now holds the whole table. Earlier edits are forgotten and
//   the two numbers become the baseline.
// - note(): every write through the connection notes its edit with the rows SQLite
//   counts as changed by it. Inside a transaction it counts only once committed.
// - take() answering true hands the reader, in order, every edit since its read (or
//   its last successful take), and promises that these are all the changes: the
//   table is the one the reader holds with these edits applied, and no other. The
//   baseline then moves on to the numbers given.
// - take() answers false, and the reader must read the whole table again, when
//   * another reader marked the last read (nothing is handed over or dropped), or a
//     write transaction is open (its edits are not yet final);
//   * another program committed: data_version differs from the one at the read, or
//     either could not be read (negative);
//   * a write went unnoted: total_changes differs from the baseline plus the rows
//     of the edits noted;
//   * a write transaction was rolled back since the read.
//   In the last three cases the journal stops following until the next read().
class EditJournal {
public:
    void read(const void *reader, qint64 dataVersion, qint64 totalChanges);
    void note(const TableEdit &edit);
    bool take(const void *reader, qint64 dataVersion, qint64 totalChanges, std::vector<TableEdit> &edits);

    // Whether the reader holds the table as it is: it read it last, no edit was noted
    // since, and the two numbers are those of the read. A reader may then answer
    // questions about the table from what it holds, also inside a write transaction
    // that has written nothing yet.
    bool holds(const void *reader, qint64 dataVersion, qint64 totalChanges) const;

    // The write transaction hooks: edits noted between begun() and committed() are
    // handed over only after the commit; a rollback drops them and stops following.
    void begun();
    void committed();
    void rolledBack();

    // Forgets everything, as for a closed connection.
    void clear();

    // data_version at the last read(), which stays the mark of what the reader holds
    // after a rollback; -1 before any read.
    qint64 readVersion() const { return m_readVersion; }

private:
    struct Baseline {
        const void *reader = nullptr;
        qint64 dataVersion = 0;
        qint64 totalChanges = 0;
    };
    std::optional<Baseline> m_baseline;
    std::vector<TableEdit> m_edits; // noted since the last read or take
    bool m_inTransaction = false;
    qint64 m_readVersion = -1;
};

} // namespace kestrum
