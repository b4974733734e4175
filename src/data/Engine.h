#pragma once

#include "data/ContactTable.h"
#include "data/EditJournal.h"
#include "data/PhoneRecord.h"

#include <QString>
#include <QUtf8StringView>
#include <QVariant>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

// A small stand-in for the database engine the program was written against:
// a workspace, the open phone book and recordsets over "SELECT * FROM TableT".
// Table order is rowid order. Every value goes in through bound parameters.
namespace kestrum {

struct EngineError {
    int number = 0;      // SQLite result code, or one of ours below
    QString description; // what went wrong, for a person

    QString message() const;
};

// A failed engine call, or nothing.
using Status = std::optional<EngineError>;

// A field exactly as SQLite stores it: its storage class and its value, a text
// or a blob as its bytes (a text need not be valid UTF-8).
struct StoredValue {
    enum class Kind { Null, Integer, Real, Text, Blob };
    Kind kind = Kind::Null;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes;
    bool operator==(const StoredValue &) const = default;
};
// A row's fields as stored, by list column 0..7.
using StoredRow = std::array<StoredValue, fieldmap::ColumnCount>;

namespace engineerror {
// SQLite's primary result codes that the program describes in its own words.
inline constexpr int Generic = 1;   // SQLITE_ERROR: missing table or field
inline constexpr int Busy = 5;      // SQLITE_BUSY: locked by another program
inline constexpr int ReadOnly = 8;  // SQLITE_READONLY
inline constexpr int Corrupt = 11;  // SQLITE_CORRUPT
inline constexpr int Full = 13;     // SQLITE_FULL
inline constexpr int CantOpen = 14; // SQLITE_CANTOPEN: missing file
inline constexpr int Mismatch = 20; // SQLITE_MISMATCH: an Id that is no 16-bit number
inline constexpr int NotADb = 26;   // SQLITE_NOTADB
} // namespace engineerror

// The error for Ids found out of step with table order while writing (they are
// checked whenever the book is read, so this means the file changed unseen).
EngineError idsOutOfStep(const QString &path);

// What the path names, looked at without opening it: nothing when it is an
// ordinary file (or a link to one), else why it cannot be a phone book (missing,
// a folder, a named pipe, a device). Opening a pipe or a device could block or
// disturb it, so this comes before anything opens the path.
[[nodiscard]] Status checkBookFile(const QString &path);

class Database {
public:
    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens an existing phone book for reading and writing; never creates the
    // file. Refuses (with the first problem inspect() finds, the file untouched)
    // any file whose table would let the program's own writes go wrong. With
    // keepFirstRead, the check's pass over every row reads every field as well,
    // and the rows are kept for takeFirstRead: the program's first read of the
    // table costs no second pass.
    [[nodiscard]] Status open(const QString &path, bool keepFirstRead = false);
    // The rows read while opening, when nothing was written to the file since (by any
    // connection); else nothing. Either way they are let go of here.
    std::shared_ptr<ContactTable> takeFirstRead();
    void close();
    bool isOpen() const;
    QString path() const { return m_path; }

    // Opens the file as open() does but refuses nothing, for a program that only
    // reports on it (inspect(), an integrity check) and never writes.
    [[nodiscard]] Status openForCheck(const QString &path);
    // SQLite's quick check of the whole file (its pages and records, not the rules
    // inspect() checks): what it found wrong, empty when nothing. An error of the
    // check itself is returned as such.
    [[nodiscard]] Status quickCheck(QStringList &problems) const;
    // Makes a statement running on this connection stop soon; callable from any thread.
    void interrupt();
    // Every problem that makes open() refuse the file at this path, in the order
    // found; empty when the phone book is sound. Opens and closes a connection of its own.
    static std::vector<EngineError> inspect(const QString &path);
    // The same checks on this open connection: TableT an ordinary rowid table with
    // its eight fields (none generated, Id stored as a whole number, the texts as
    // text), no field hiding the rowid, no trigger, nothing that the program's writes
    // could not do (an index with a collation SQLite does not know, say), Ids exactly
    // 1..N in table order.
    std::vector<EngineError> inspect();
    // Inspects again when another program changed the file since the last
    // inspection; the first problem found, or nothing.
    [[nodiscard]] Status ensureChecked();

    [[nodiscard]] Status begin();
    [[nodiscard]] Status commit();
    void rollback();
    bool inTransaction() const;

    // Whether another program committed a change to the file since the list was
    // last read (markRead; false before any read), or put another file in its
    // place (fileReplaced).
    [[nodiscard]] Status changedElsewhere(bool &changed) const;
    // Whether the path names another file now than the one opened (moved or copied
    // into its place), or none: this connection could no longer write the book there.
    bool fileReplaced() const;
    // Starts a write transaction (waiting a little for another program's lock) and
    // checks for such a change inside it, where no other program can write any
    // more: on a change the transaction is rolled back at once.
    [[nodiscard]] Status beginWrite(bool &changed);

    // One row as SQLite holds it, valid only during the callback: texts in UTF-8 by list column 0..7.
    struct RawRow {
        qint64 rowid = 0;
        std::array<QUtf8StringView, fieldmap::ColumnCount> texts;
    };
    // Every row in table order, handed over without making strings.
    [[nodiscard]] Status forEachRow(const std::function<void(const RawRow &)> &visit) const;
    // The row with this rowid, if there is one, the same way.
    [[nodiscard]] Status forRow(qint64 rowid, const std::function<void(const RawRow &)> &visit) const;
    // The row with this rowid exactly as stored, and its fields as text; nothing when there is none.
    [[nodiscard]] Status readStored(qint64 rowid, std::optional<StoredRow> &stored, RowTexts &texts) const;
    // The rowids, in table order, of the rows whose seven data fields hold exactly
    // these values (same storage class, same bytes), whatever the Ids.
    [[nodiscard]] Status findStored(const StoredRow &stored, std::vector<qint64> &rowids) const;
    // The rowids of all rows in table order.
    [[nodiscard]] Status readRowids(std::vector<qint64> &rowids) const;
    // Runs one statement with bound values; rowsAffected gets the count of changed rows.
    [[nodiscard]] Status exec(const QString &sql, const QVariantList &values = {}, int *rowsAffected = nullptr);
    // The first value of the first row a query gives, or an invalid QVariant when none.
    [[nodiscard]] Status queryValue(const QString &sql, const QVariantList &values, QVariant &result) const;
    // The values of the first row a query gives (a NULL as an invalid QVariant), or none.
    [[nodiscard]] Status queryRow(const QString &sql, const QVariantList &values, QVariantList &row) const;

    // Following the table without reading it all, through this connection's
    // EditJournal (its header holds the rules): a reader marks the table as read,
    // every write notes its edit, and takeEdits hands the reader the edits since
    // when they are the only changes. begin(), commit() and rollback() keep the
    // journal in step with the write transaction.
    void markRead(const void *reader);
    void noteEdit(const TableEdit &edit) { m_journal.note(edit); }
    bool takeEdits(const void *reader, std::vector<TableEdit> &edits);
    // Whether the reader holds the table as it is now (EditJournal::holds).
    bool holdsTable(const void *reader) const;

private:
    // The rows with fromRowid <= rowid <= toRowid, in table order.
    [[nodiscard]] Status visitRows(qint64 fromRowid, qint64 toRowid,
                                   const std::function<void(const RawRow &)> &visit) const;
    EngineError lastError(const QString &what = QString()) const;
    // The error of a first read of the file, in words for what the file turned out to be.
    EngineError fileError() const;
    // The checks of inspect(), each adding what it finds.
    bool inspectTable(std::vector<EngineError> &problems);
    void inspectFields(std::vector<EngineError> &problems, bool &idsReadable);
    void inspectTriggers(std::vector<EngineError> &problems);
    void inspectIds(std::vector<EngineError> &problems);
    void inspectWrites(std::vector<EngineError> &problems);

    // Changes committed by other connections since this one opened; -1 when it cannot be read.
    qint64 dataVersion() const;
    qint64 totalChanges() const;

    QString m_path;
    sqlite3 *m_db = nullptr;
    // The file opened, as the system names it (device and inode), to tell when the path
    // names another one.
    quint64 m_device = 0;
    quint64 m_inode = 0;
    qint64 m_checkedVersion = -1; // dataVersion() when inspect() last found nothing wrong
    // While opening with keepFirstRead: the rows the Id check reads; after it, with the
    // numbers that tell whether the file changed since.
    bool m_keepingFirstRead = false;
    std::shared_ptr<ContactTable> m_firstRead;
    qint64 m_firstReadVersion = -1;
    qint64 m_firstReadChanges = -1;
    EditJournal m_journal;
};

// Keeps one read transaction open for as long as it lives (unless a transaction
// is open already), so that the reads made meanwhile all see one state of the file.
class ReadTransaction {
public:
    explicit ReadTransaction(Database &database);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction &) = delete;
    ReadTransaction &operator=(const ReadTransaction &) = delete;

private:
    Database &m_database;
    bool m_started = false;
};

// Runs work as one write transaction, unless another program changed the book
// since it was last read (then nothing runs and changedElsewhere tells so):
// committed when the work succeeds, rolled back when not.
template<typename Work>
[[nodiscard]] Status inWriteTransaction(Database &database, bool &changedElsewhere, Work work)
{
    if (Status e = database.beginWrite(changedElsewhere))
        return e;
    if (changedElsewhere)
        return {};
    Status e = work();
    if (!e)
        e = database.commit();
    if (e)
        database.rollback();
    return e;
}

// DBEngine.CreateWorkspace: a named session on the engine; holds no state of its own here.
class Workspace {
public:
    static Workspace CreateWorkspace(const QString &name, const QString &user, const QString &password);
    // OpenDatabase: shared, not read-only; the file must exist.
    [[nodiscard]] Status OpenDatabase(const QString &path, Database &database) const;

    QString name() const { return m_name; }

private:
    QString m_name;
};

// A recordset over all rows of TableT in table order, for finding a record: its
// rows are the rowids read at open(), and FindFirst makes one of them current.
class Recordset {
public:
    explicit Recordset(Database &database);

    [[nodiscard]] Status open();
    void Close();

    int RecordCount() const;
    Database &database() const { return m_db; }
    // The rowid of the current row; 0 when none.
    qint64 rowid() const { return m_pos >= 1 && m_pos <= RecordCount() ? m_rowids[size_t(m_pos - 1)] : 0; }

    // Moves to the first row (in table order) whose fields equal the values; false when none.
    [[nodiscard]] Status FindFirst(const std::vector<std::pair<int, QString>> &criteria, bool &found);

private:
    Database &m_db;
    std::vector<qint64> m_rowids;
    int m_pos = 0; // 1..count, 0 when there is no current row
};

} // namespace kestrum
