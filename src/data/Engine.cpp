#include "Engine.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#include <limits>

#include <sqlite3.h>

namespace kestrum {

namespace {

// How long a write waits for another program's lock before it fails.
constexpr int BusyTimeoutMs = 2000;

QString describe(int code)
{
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("The phone book is locked by another program.");
    case SQLITE_READONLY:
        return QStringLiteral("The phone book file cannot be written: it or its folder is read-only.");
    case SQLITE_IOERR:
        return QStringLiteral("The phone book file could not be read or written (input/output error).");
    case SQLITE_CORRUPT:
        return QStringLiteral("The phone book file is damaged.");
    case SQLITE_FULL:
        return QStringLiteral("The disk is full; the change was not written.");
    case SQLITE_CANTOPEN:
        return QStringLiteral("The phone book file could not be opened.");
    case SQLITE_NOTADB:
        return QStringLiteral("The file is not a phone book: it is not a database of the kind this program reads "
                              "(it may be damaged or of an older format).");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("Access to the phone book file was denied.");
    default:
        return QString();
    }
}

EngineError makeError(int code, const QString &engineText, const QString &what)
{
    QString text = describe(code);
    if (text.isEmpty())
        text = engineText.isEmpty() ? QStringLiteral("The database engine failed.") : engineText;
    if (!what.isEmpty())
        text = what + QLatin1Char('\n') + text;
    return EngineError{code & 0xff, text};
}

EngineError sqliteError(sqlite3 *db, const QString &what)
{
    const int code = db ? sqlite3_errcode(db) : SQLITE_ERROR;
    return makeError(code, db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString(), what);
}

// Finalizes a statement when it goes out of scope.
struct Statement {
    sqlite3_stmt *stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

QString columnText(sqlite3_stmt *stmt, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt, column)) : QString();
}

const QString SelectAll = QStringLiteral(
    "SELECT rowid, Id, Surname, Name, Phone1, Phone2, Phone3, Address, Date FROM TableT");

} // namespace

QString EngineError::message() const
{
    return QStringLiteral("Error %1\n\n%2").arg(number).arg(description);
}

// ---------------------------------------------------------------- Database

Database::Database()
    : m_connectionName(QStringLiteral("kestrum-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

Database::~Database()
{
    close();
}

Status Database::open(const QString &path)
{
    close();
    const QFileInfo info(path);
    m_path = info.absoluteFilePath();
    if (!info.exists() || !info.isFile()) {
        return EngineError{engineerror::CantOpen,
                           QStringLiteral("Could not find the phone book file\n%1").arg(m_path)};
    }

    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    // mode=rw opens an existing file only: the program never creates a phone book.
    m_db.setDatabaseName(QUrl::fromLocalFile(m_path).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw"));
    m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
    if (!m_db.open()) {
        const QSqlError err = m_db.lastError();
        const EngineError e = makeError(err.nativeErrorCode().toInt(), err.driverText(),
                                        QStringLiteral("Could not open the phone book file\n%1").arg(m_path));
        close();
        return e;
    }
    if (Status e = validate()) {
        close();
        return e;
    }
    // The program reads the whole table after every change: keep all of it in
    // SQLite's page cache (a full book is a few MiB) rather than re-read from the file.
    (void)exec(QStringLiteral("PRAGMA cache_size = -65536"));
    return {};
}

Status Database::validate()
{
    sqlite3 *db = handle();
    const QString where = QStringLiteral("Phone book file\n%1").arg(m_path);
    Statement info;
    if (sqlite3_prepare_v2(db, "PRAGMA table_info(TableT)", -1, &info.stmt, nullptr) != SQLITE_OK)
        return sqliteError(db, where);
    QStringList columns;
    int rc;
    while ((rc = sqlite3_step(info.stmt)) == SQLITE_ROW)
        columns << columnText(info.stmt, 1).toLower();
    if (rc != SQLITE_DONE)
        return sqliteError(db, where);
    if (columns.isEmpty()) {
        return EngineError{engineerror::Generic,
                           QStringLiteral("The phone book file\n%1\nhas no table TableT.").arg(m_path)};
    }
    for (int c = 0; c < fieldmap::ColumnCount; ++c) {
        if (!columns.contains(fieldmap::fieldName(c).toLower())) {
            return EngineError{engineerror::Generic,
                               QStringLiteral("The table TableT of the phone book file\n%1\nhas no field %2.")
                                   .arg(m_path, fieldmap::fieldName(c))};
        }
    }

    // Ids are read as 16-bit numbers; a file edited elsewhere may hold others.
    Statement ids;
    if (sqlite3_prepare_v2(db,
                           "SELECT Id FROM TableT WHERE NOT (typeof(Id) = 'integer' AND Id BETWEEN 1 AND 32767) "
                           "ORDER BY rowid LIMIT 1",
                           -1, &ids.stmt, nullptr) != SQLITE_OK) {
        return sqliteError(db, where);
    }
    rc = sqlite3_step(ids.stmt);
    if (rc == SQLITE_ROW) {
        const QString bad = sqlite3_column_type(ids.stmt, 0) == SQLITE_NULL ? QStringLiteral("(none)")
                                                                           : columnText(ids.stmt, 0);
        return EngineError{engineerror::Mismatch,
                           QStringLiteral("The phone book file\n%1\nholds a record whose Id \"%2\" is not a whole "
                                          "number from 1 to 32767. Correct it with the sqlite3 shell.")
                               .arg(m_path, bad.left(40))};
    }
    if (rc != SQLITE_DONE)
        return sqliteError(db, where);
    return {};
}

void Database::close()
{
    m_baseline.reset();
    m_edits.clear();
    m_pending.clear();
    m_inTransaction = false;
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

bool Database::isOpen() const
{
    return m_db.isValid() && m_db.isOpen();
}

sqlite3 *Database::handle() const
{
    const QVariant v = m_db.driver()->handle();
    return *static_cast<sqlite3 *const *>(v.data());
}

EngineError Database::lastError(const QString &what) const
{
    return sqliteError(handle(), what);
}

Status Database::begin()
{
    if (Status e = exec(QStringLiteral("BEGIN IMMEDIATE")))
        return e;
    m_inTransaction = true;
    m_pending.clear();
    return {};
}

Status Database::commit()
{
    if (Status e = exec(QStringLiteral("COMMIT")))
        return e;
    m_inTransaction = false;
    m_edits.insert(m_edits.end(), m_pending.begin(), m_pending.end());
    m_pending.clear();
    return {};
}

void Database::rollback()
{
    // What was undone still counts in SQLite's change total: the next reader reads afresh.
    if (m_inTransaction) {
        m_inTransaction = false;
        m_pending.clear();
        m_baseline.reset();
    }
    if (isOpen() && !sqlite3_get_autocommit(handle()))
        (void)exec(QStringLiteral("ROLLBACK"));
}

qint64 Database::dataVersion() const
{
    QVariant version;
    if (queryValue(QStringLiteral("PRAGMA data_version"), {}, version) || !version.isValid())
        return -1;
    return version.toLongLong();
}

qint64 Database::totalChanges() const
{
    return sqlite3_total_changes64(handle());
}

void Database::markRead(const void *reader)
{
    m_edits.clear();
    m_pending.clear();
    m_baseline = Baseline{reader, dataVersion(), totalChanges()};
}

void Database::noteEdit(const TableEdit &edit)
{
    (m_inTransaction ? m_pending : m_edits).push_back(edit);
}

bool Database::takeEdits(const void *reader, std::vector<TableEdit> &edits)
{
    edits.clear();
    if (!m_baseline || m_baseline->reader != reader || m_inTransaction)
        return false;
    qint64 noted = 0;
    for (const TableEdit &e : m_edits)
        noted += e.rows;
    const qint64 version = dataVersion();
    const qint64 changes = totalChanges();
    if (version < 0 || version != m_baseline->dataVersion || changes != m_baseline->totalChanges + noted) {
        m_baseline.reset();
        return false;
    }
    edits.swap(m_edits);
    m_baseline->totalChanges = changes;
    return true;
}

Status Database::readRows(qint64 fromRowid, qint64 beforeRowid, std::vector<qint64> &rowids,
                          std::vector<RowTexts> &rows) const
{
    return visitRows(fromRowid, beforeRowid, [&](const RawRow &raw) {
        rowids.push_back(raw.rowid);
        RowTexts row;
        for (int c = 0; c < fieldmap::ColumnCount; ++c)
            row[size_t(c)] = raw.texts[size_t(c)].toString();
        rows.push_back(std::move(row));
    });
}

Status Database::forEachRow(const std::function<void(const RawRow &)> &visit) const
{
    return visitRows(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), visit);
}

Status Database::forRow(qint64 rowid, const std::function<void(const RawRow &)> &visit) const
{
    return visitRows(rowid, rowid < std::numeric_limits<qint64>::max() ? rowid + 1 : rowid, visit);
}

Status Database::visitRows(qint64 fromRowid, qint64 beforeRowid,
                           const std::function<void(const RawRow &)> &visit) const
{
    sqlite3 *db = handle();
    Statement q;
    const QByteArray sql = (SelectAll + QStringLiteral(" WHERE rowid >= ?1 AND rowid < ?2 ORDER BY rowid")).toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &q.stmt, nullptr) != SQLITE_OK)
        return lastError(QString());
    sqlite3_bind_int64(q.stmt, 1, fromRowid);
    sqlite3_bind_int64(q.stmt, 2, beforeRowid);
    RawRow row;
    int rc;
    while ((rc = sqlite3_step(q.stmt)) == SQLITE_ROW) {
        row.rowid = sqlite3_column_int64(q.stmt, 0);
        for (int c = 0; c < fieldmap::ColumnCount; ++c) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(q.stmt, c + 1));
            row.texts[size_t(c)] = text ? QUtf8StringView(text, sqlite3_column_bytes(q.stmt, c + 1)) : QUtf8StringView();
        }
        visit(row);
    }
    if (rc != SQLITE_DONE)
        return lastError(QString());
    return {};
}

Status Database::readRowids(std::vector<qint64> &rowids) const
{
    sqlite3 *db = handle();
    Statement q;
    if (sqlite3_prepare_v2(db, "SELECT rowid FROM TableT ORDER BY rowid", -1, &q.stmt, nullptr) != SQLITE_OK)
        return lastError(QString());
    int rc;
    while ((rc = sqlite3_step(q.stmt)) == SQLITE_ROW)
        rowids.push_back(sqlite3_column_int64(q.stmt, 0));
    if (rc != SQLITE_DONE)
        return lastError(QString());
    return {};
}

namespace {
// Prepares a statement, binds its values and runs it.
Status run(QSqlQuery &q, const QString &sql, const QVariantList &values)
{
    if (q.prepare(sql)) {
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (q.exec())
            return {};
    }
    const QSqlError err = q.lastError();
    return makeError(err.nativeErrorCode().toInt(), err.databaseText(), QString());
}
} // namespace

Status Database::exec(const QString &sql, const QVariantList &values, int *rowsAffected)
{
    QSqlQuery q(m_db);
    if (Status e = run(q, sql, values))
        return e;
    if (rowsAffected)
        *rowsAffected = q.numRowsAffected();
    return {};
}

Status Database::queryValue(const QString &sql, const QVariantList &values, QVariant &result) const
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    result = QVariant();
    if (Status e = run(q, sql, values))
        return e;
    if (q.next())
        result = q.value(0);
    return {};
}

// ---------------------------------------------------------------- Workspace

Workspace Workspace::CreateWorkspace(const QString &name, const QString &user, const QString &password)
{
    Q_UNUSED(password); // the phone book has no users or passwords of its own
    Workspace w;
    w.m_name = name;
    w.m_user = user;
    return w;
}

Status Workspace::OpenDatabase(const QString &path, Database &database) const
{
    return database.open(path);
}

// ---------------------------------------------------------------- Recordset

Recordset::Recordset(Database &database)
    : m_db(database)
{
}

Recordset::~Recordset()
{
    Close();
}

Status Recordset::open()
{
    Close();
    if (Status e = m_db.readRowids(m_rowids))
        return e;
    m_rows.assign(m_rowids.size(), std::nullopt);
    m_open = true;
    m_pos = m_rowids.empty() ? 0 : 1;
    return {};
}

void Recordset::Close()
{
    m_open = false;
    m_rowids.clear();
    m_rows.clear();
    m_pos = 0;
    m_afterDelete = false;
    m_pending = Pending::None;
}

int Recordset::RecordCount() const
{
    return int(m_rowids.size());
}

void Recordset::MoveFirst()
{
    m_afterDelete = false;
    m_pos = m_rowids.empty() ? 0 : 1;
}

void Recordset::MoveLast()
{
    m_afterDelete = false;
    m_pos = RecordCount();
}

void Recordset::MoveNext()
{
    if (m_afterDelete) {
        m_afterDelete = false;
        return;
    }
    if (m_pos <= RecordCount())
        ++m_pos;
}

void Recordset::MovePrevious()
{
    m_afterDelete = false;
    if (m_pos > 0)
        --m_pos;
}

bool Recordset::NoCurrentRecord() const
{
    return m_afterDelete || m_pos < 1 || m_pos > RecordCount();
}

void Recordset::load(int position)
{
    const size_t index = size_t(position - 1);
    if (m_rows[index])
        return;
    // Read from here up to the next row already read, in one query.
    size_t end = index + 1;
    while (end < m_rows.size() && !m_rows[end])
        ++end;
    const qint64 before = end < m_rowids.size() ? m_rowids[end] : std::numeric_limits<qint64>::max();
    std::vector<qint64> rowids;
    std::vector<RowTexts> rows;
    rowids.reserve(end - index);
    rows.reserve(end - index);
    if (Status e = m_db.readRows(m_rowids[index], before, rowids, rows)) {
        if (!m_readError)
            m_readError = e;
        m_rows[index] = RowTexts{};
        return;
    }
    // Match by rowid: a row removed behind our back leaves its place empty.
    size_t k = 0;
    for (size_t i = index; i < end; ++i) {
        while (k < rowids.size() && rowids[k] < m_rowids[i])
            ++k;
        m_rows[i] = (k < rowids.size() && rowids[k] == m_rowids[i]) ? std::move(rows[k]) : RowTexts{};
    }
}

QString Recordset::field(int column)
{
    if (NoCurrentRecord())
        return QString();
    load(m_pos);
    return (*m_rows[size_t(m_pos - 1)])[size_t(column)];
}

QString Recordset::Fields(const QString &name)
{
    for (int c = 0; c < fieldmap::ColumnCount; ++c)
        if (fieldmap::fieldName(c).compare(name, Qt::CaseInsensitive) == 0)
            return field(c);
    return QString();
}

qint16 Recordset::idValue()
{
    return idFromText(field(0));
}

Status Recordset::FindFirst(const std::vector<std::pair<int, QString>> &criteria, bool &found)
{
    found = false;
    QString sql = QStringLiteral("SELECT rowid FROM TableT WHERE ");
    QVariantList values;
    for (size_t i = 0; i < criteria.size(); ++i) {
        // Column names come from the fixed field map; only values are bound.
        sql += (i ? QStringLiteral(" AND ") : QString()) + fieldmap::fieldName(criteria[i].first) + QStringLiteral(" = ?");
        if (criteria[i].first == 0)
            values << QVariant(int(idFromText(criteria[i].second)));
        else
            values << QVariant(criteria[i].second);
    }
    sql += QStringLiteral(" ORDER BY rowid LIMIT 1");
    QVariant rowid;
    if (Status e = m_db.queryValue(sql, values, rowid))
        return e;
    if (!rowid.isValid())
        return {};
    const auto it = std::lower_bound(m_rowids.begin(), m_rowids.end(), rowid.toLongLong());
    if (it == m_rowids.end() || *it != rowid.toLongLong())
        return {};
    m_pos = int(it - m_rowids.begin()) + 1;
    m_afterDelete = false;
    found = true;
    return {};
}

void Recordset::Edit()
{
    m_pending = Pending::Edit;
    m_assigned.fill(false);
}

void Recordset::AddNew()
{
    m_pending = Pending::AddNew;
    m_assigned.fill(false);
    m_buffer = RowTexts{};
}

void Recordset::setField(int column, const QString &value)
{
    m_buffer[size_t(column)] = value;
    m_assigned[size_t(column)] = true;
}

Status Recordset::Update()
{
    const Pending pending = m_pending;
    m_pending = Pending::None;
    QStringList names;
    QVariantList values;
    for (int c = 0; c < fieldmap::ColumnCount; ++c) {
        if (!m_assigned[size_t(c)])
            continue;
        names << fieldmap::fieldName(c);
        // Id is stored as the number its text gives.
        values << (c == 0 ? QVariant(m_buffer[0].trimmed().toInt()) : QVariant(m_buffer[size_t(c)]));
    }
    if (pending == Pending::AddNew) {
        QStringList marks;
        for (int i = 0; i < names.size(); ++i)
            marks << QStringLiteral("?");
        if (Status e = m_db.exec(QStringLiteral("INSERT INTO TableT (%1) VALUES (%2)")
                                     .arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                                 values))
            return e;
        QVariant rowid;
        if (Status e = m_db.queryValue(QStringLiteral("SELECT last_insert_rowid()"), {}, rowid))
            return e;
        m_rowids.push_back(rowid.toLongLong());
        m_db.noteEdit({TableEdit::Kind::Append, 0, rowid.toLongLong(), 1});
        RowTexts row = m_buffer;
        if (m_assigned[0])
            row[0] = QString::number(m_buffer[0].trimmed().toInt());
        m_rows.push_back(row);
        return {};
    }
    if (pending == Pending::Edit && !NoCurrentRecord()) {
        if (names.isEmpty())
            return {};
        QStringList sets;
        for (const QString &n : std::as_const(names))
            sets << n + QStringLiteral(" = ?");
        values << m_rowids[size_t(m_pos - 1)];
        int changed = 0;
        if (Status e = m_db.exec(QStringLiteral("UPDATE TableT SET %1 WHERE rowid = ?").arg(sets.join(QLatin1Char(','))),
                                 values, &changed))
            return e;
        m_db.noteEdit({TableEdit::Kind::Update, m_pos, m_rowids[size_t(m_pos - 1)], changed});
        auto &row = m_rows[size_t(m_pos - 1)];
        if (row) {
            for (int c = 0; c < fieldmap::ColumnCount; ++c)
                if (m_assigned[size_t(c)])
                    (*row)[size_t(c)] = m_buffer[size_t(c)];
        }
    }
    return {};
}

Status Recordset::Delete()
{
    if (NoCurrentRecord())
        return {};
    const size_t index = size_t(m_pos - 1);
    int changed = 0;
    if (Status e = m_db.exec(QStringLiteral("DELETE FROM TableT WHERE rowid = ?"), {m_rowids[index]}, &changed))
        return e;
    m_db.noteEdit({TableEdit::Kind::Remove, m_pos, m_rowids[index], changed});
    m_rowids.erase(m_rowids.begin() + ptrdiff_t(index));
    m_rows.erase(m_rows.begin() + ptrdiff_t(index));
    // The next row now stands at this place; the deleted one is no longer current.
    m_afterDelete = true;
    return {};
}

} // namespace kestrum
