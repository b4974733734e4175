#pragma once

#include "PhoneRecord.h"

#include <QSqlDatabase>
#include <QString>

#include <QUtf8StringView>

#include <array>
#include <functional>
#include <optional>
#include <vector>

struct sqlite3;

// A small stand-in for the database engine the program was written against:
// a workspace, the open phone book and recordsets over "SELECT * FROM TableT".
// Table order is rowid order. Every value goes in through bound parameters.
namespace kestrum {

struct EngineError {
    int number = 0;       // SQLite result code, or one of ours below
    QString description;  // what went wrong, for a person

    QString message() const;
};

// A failed engine call, or nothing.
using Status = std::optional<EngineError>;

namespace engineerror {
// SQLite's primary result codes that the program describes in its own words.
inline constexpr int Generic = 1;     // SQLITE_ERROR: missing table or field
inline constexpr int Busy = 5;        // SQLITE_BUSY: locked by another program
inline constexpr int ReadOnly = 8;    // SQLITE_READONLY
inline constexpr int Corrupt = 11;    // SQLITE_CORRUPT
inline constexpr int Full = 13;       // SQLITE_FULL
inline constexpr int CantOpen = 14;   // SQLITE_CANTOPEN: missing file
inline constexpr int Mismatch = 20;   // SQLITE_MISMATCH: an Id that is no 16-bit number
inline constexpr int NotADb = 26;     // SQLITE_NOTADB
} // namespace engineerror

// The fields of one row, by list column 0..7 (Id as text).
using RowTexts = std::array<QString, fieldmap::ColumnCount>;

// A change made through this connection, by rows in table order: enough for a
// reader that holds the whole table to follow it without reading it all again.
struct TableEdit {
    enum class Kind {
        Append,             // a row added at the end
        Update,             // the row at a position changed in place
        Remove,             // the row at a position removed
        RemoveAndRenumber,  // the row at a position removed, every later Id lowered by one
        Clear,              // every row removed
    };
    Kind kind = Kind::Append;
    int position = 0;   // 1-based, for Update and the removals
    qint64 rowid = 0;   // Append and Update: where to read the row as stored
    qint64 rows = 0;    // how many rows SQLite counts as changed by it
};

class Database {
public:
    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens an existing phone book for reading and writing; never creates
    // the file. Checks that it is an SQLite database with TableT, its eight
    // fields, and Ids that are whole numbers from 1 to 32767.
    [[nodiscard]] Status open(const QString &path);
    void close();
    bool isOpen() const;
    QString path() const { return m_path; }

    [[nodiscard]] Status begin();
    [[nodiscard]] Status commit();
    void rollback();

    // Every row in table order: rowid and the eight fields as text.
    [[nodiscard]] Status readRows(qint64 fromRowid, qint64 beforeRowid,
                                  std::vector<qint64> &rowids, std::vector<RowTexts> &rows) const;
    // One row as SQLite holds it, valid only during the callback: texts in UTF-8 by list column 0..7.
    struct RawRow {
        qint64 rowid = 0;
        std::array<QUtf8StringView, fieldmap::ColumnCount> texts;
    };
    // Every row in table order, handed over without making strings.
    [[nodiscard]] Status forEachRow(const std::function<void(const RawRow &)> &visit) const;
    // The row with this rowid, if there is one, the same way.
    [[nodiscard]] Status forRow(qint64 rowid, const std::function<void(const RawRow &)> &visit) const;
    // The rowids of all rows in table order.
    [[nodiscard]] Status readRowids(std::vector<qint64> &rowids) const;
    // Runs one statement with bound values; rowsAffected gets the count of changed rows.
    [[nodiscard]] Status exec(const QString &sql, const QVariantList &values = {},
                              int *rowsAffected = nullptr);
    // The first value of the first row a query gives, or an invalid QVariant when none.
    [[nodiscard]] Status queryValue(const QString &sql, const QVariantList &values, QVariant &result) const;

    QSqlDatabase connection() const { return m_db; }

    // Following the table without reading it all: a reader marks the table as read
    // (it now holds all of it); every write through this connection notes its edit;
    // takeEdits hands the reader the edits since, but only when they are the only
    // changes (no other program committed, no write went unnoted, no transaction
    // was rolled back). The reader is named so that another list never takes them.
    void markRead(const void *reader);
    void noteEdit(const TableEdit &edit);
    bool takeEdits(const void *reader, std::vector<TableEdit> &edits);

private:
    [[nodiscard]] Status validate();
    // The rows with fromRowid <= rowid < beforeRowid, in table order.
    [[nodiscard]] Status visitRows(qint64 fromRowid, qint64 beforeRowid,
                                   const std::function<void(const RawRow &)> &visit) const;
    sqlite3 *handle() const;
    EngineError lastError(const QString &what) const;

    qint64 dataVersion() const;
    qint64 totalChanges() const;

    QString m_connectionName;
    QString m_path;
    QSqlDatabase m_db;

    struct Baseline {
        const void *reader = nullptr;
        qint64 dataVersion = 0;
        qint64 totalChanges = 0;
    };
    std::optional<Baseline> m_baseline;
    std::vector<TableEdit> m_edits;    // committed since the last read
    std::vector<TableEdit> m_pending;  // inside the open transaction
    bool m_inTransaction = false;
};

// DBEngine.CreateWorkspace: a named session on the engine; holds no state of its own here.
class Workspace {
public:
    static Workspace CreateWorkspace(const QString &name, const QString &user, const QString &password);
    // OpenDatabase: shared, not read-only; the file must exist.
    [[nodiscard]] Status OpenDatabase(const QString &path, Database &database) const;

    QString name() const { return m_name; }
    QString user() const { return m_user; }

private:
    QString m_name;
    QString m_user;
};

// A recordset over all rows of TableT in table order, updatable. Rows are
// read lazily, in one pass from the first one asked for, so a scan is one
// query and a jump to the last row reads one row.
class Recordset {
public:
    explicit Recordset(Database &database);
    ~Recordset();

    [[nodiscard]] Status open();
    void Close();
    bool isOpen() const { return m_open; }

    int RecordCount() const;
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    // True past either end: no current row.
    bool NoCurrentRecord() const;
    // 1-based position of the current row in table order; 0 when none.
    int position() const { return m_pos; }

    // A field of the current row, by list column 0..7 or by field name.
    QString field(int column);
    QString Fields(const QString &name);
    qint16 idValue();

    // Moves to the first row (in table order) whose fields equal the values; false when none.
    [[nodiscard]] Status FindFirst(const std::vector<std::pair<int, QString>> &criteria, bool &found);

    // Edit / AddNew, field assignments, then Update writes them.
    void Edit();
    void AddNew();
    void setField(int column, const QString &value);
    [[nodiscard]] Status Update();
    // Removes the current row; a following move goes from its place.
    [[nodiscard]] Status Delete();

    // The first error met while reading rows lazily, if any.
    const Status &readError() const { return m_readError; }

private:
    void load(int position);

    enum class Pending { None, Edit, AddNew };

    Database &m_db;
    bool m_open = false;
    std::vector<qint64> m_rowids;
    std::vector<std::optional<RowTexts>> m_rows;
    int m_pos = 0;  // 1..count, 0 before the first, count+1 after the last
    bool m_afterDelete = false;  // the row at m_pos replaced the deleted current row
    Pending m_pending = Pending::None;
    RowTexts m_buffer;
    std::array<bool, fieldmap::ColumnCount> m_assigned{};
    Status m_readError;
};

} // namespace kestrum
