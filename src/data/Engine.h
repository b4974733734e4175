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
    // The rowids of all rows in table order.
    [[nodiscard]] Status readRowids(std::vector<qint64> &rowids) const;
    // Runs one statement with bound values; rowsAffected gets the count of changed rows.
    [[nodiscard]] Status exec(const QString &sql, const QVariantList &values = {},
                              int *rowsAffected = nullptr);
    // The first value of the first row a query gives, or an invalid QVariant when none.
    [[nodiscard]] Status queryValue(const QString &sql, const QVariantList &values, QVariant &result) const;

    QSqlDatabase connection() const { return m_db; }

private:
    [[nodiscard]] Status validate();
    sqlite3 *handle() const;
    EngineError lastError(const QString &what) const;

    QString m_connectionName;
    QString m_path;
    QSqlDatabase m_db;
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
