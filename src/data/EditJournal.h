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
// so that the reader can follow them instead of reading every row again. Its rules
// are in docs/ARCHITECTURE.md ("The edit journal"), pinned by tests/tst_journal.cpp.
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
