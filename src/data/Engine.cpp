// The connection to the phone book: opening and closing it, SQLite's own check, and the workspace and recordset over it.
#include "data/EngineErrors.h"
#include "data/EngineStatement.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace kestrum {

namespace {

// How long a write waits for another program's lock before it fails.
constexpr int BusyTimeoutMs = 2000;

} // namespace

// ---------------------------------------------------------------- Database

Database::Database() = default;

Database::~Database()
{
    close();
}

Status Database::openForCheck(const QString &path)
{
    close();
    m_path = QFileInfo(path).absoluteFilePath();
    if (Status e = checkBookFile(m_path))
        return e;
    // Read and write, never create: the program never makes a phone book. A plain path, not a URI.
    // A connection is only ever used by the thread that opened it: no locking around each call.
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(m_path).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const EngineError e = engine::makeError(rc, db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString(),
                                                QStringLiteral("Could not open the phone book file\n%1").arg(m_path));
        sqlite3_close(db);
        return e;
    }
    m_db = db;
    struct stat opened { };
    if (::stat(QFile::encodeName(m_path).constData(), &opened) == 0) {
        m_device = quint64(opened.st_dev);
        m_inode = quint64(opened.st_ino);
    }
    sqlite3_busy_timeout(m_db, BusyTimeoutMs);
    // What the file holds beside its data never runs on the program's behalf: no
    // triggers or views, no functions with side effects called from the schema, and
    // no writes to the schema itself. Foreign keys are not acted on either.
    const std::array<std::pair<int, int>, 4> settings{{{SQLITE_DBCONFIG_DEFENSIVE, 1},
                                                       {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
                                                       {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
                                                       {SQLITE_DBCONFIG_ENABLE_VIEW, 0}}};
    for (const auto &[option, value] : settings) {
        if (sqlite3_db_config(m_db, option, value, static_cast<int *>(nullptr)) != SQLITE_OK) {
            const EngineError e = lastError(engine::aboutFile(m_path).trimmed());
            close();
            return e;
        }
    }
    if (Status e = exec(QStringLiteral("PRAGMA foreign_keys = OFF"))) {
        close();
        return e;
    }
    return {};
}

Status Database::open(const QString &path, bool keepFirstRead)
{
    if (Status e = openForCheck(path))
        return e;
    // The program reads the whole table after every change: keep all of it in
    // SQLite's page cache (a full book is a few MiB) rather than re-read from the
    // file, from the check below on, which reads every row first.
    (void)exec(QStringLiteral("PRAGMA cache_size = -65536"));
    m_keepingFirstRead = keepFirstRead;
    const Status e = ensureChecked();
    m_keepingFirstRead = false;
    if (e) {
        close();
        return e;
    }
    return {};
}

std::shared_ptr<ContactTable> Database::takeFirstRead()
{
    std::shared_ptr<ContactTable> table = std::move(m_firstRead);
    m_firstRead.reset();
    const bool unchanged =
        table && m_firstReadVersion >= 0 && dataVersion() == m_firstReadVersion && totalChanges() == m_firstReadChanges;
    return unchanged ? table : nullptr;
}

void Database::close()
{
    m_journal.clear();
    m_checkedVersion = -1;
    m_firstRead.reset();
    if (m_db) {
        // Closing drops an open transaction; every statement is finalized already.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

bool Database::isOpen() const
{
    return m_db != nullptr;
}

EngineError Database::lastError(const QString &what) const
{
    const int code = m_db ? sqlite3_errcode(m_db) : SQLITE_MISUSE;
    const QString text = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("The phone book is not open.");
    return engine::makeError(code, text, what);
}

Status Database::quickCheck(QStringList &problems) const
{
    problems.clear();
    Statement q;
    if (!m_db || !q.prepare(m_db, "PRAGMA quick_check(20)"))
        return lastError();
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
        const QString line = q.text(0);
        if (line != QLatin1String("ok"))
            problems << line;
    }
    if (rc != SQLITE_DONE)
        return lastError();
    return {};
}

void Database::interrupt()
{
    if (m_db)
        sqlite3_interrupt(m_db);
}

// ---------------------------------------------------------------- Workspace

Workspace Workspace::CreateWorkspace(const QString &name, const QString &user, const QString &password)
{
    Q_UNUSED(user); // the phone book has no users or passwords of its own
    Q_UNUSED(password);
    Workspace w;
    w.m_name = name;
    return w;
}

Status Workspace::OpenDatabase(const QString &path, Database &database) const
{
    return database.open(path, true);
}

// ---------------------------------------------------------------- Recordset

Recordset::Recordset(Database &database)
    : m_db(database)
{ }

Status Recordset::open()
{
    Close();
    if (Status e = m_db.readRowids(m_rowids))
        return e;
    m_pos = m_rowids.empty() ? 0 : 1;
    return {};
}

void Recordset::Close()
{
    m_rowids.clear();
    m_pos = 0;
}

int Recordset::RecordCount() const
{
    return int(m_rowids.size());
}

Status Recordset::FindFirst(const std::vector<std::pair<int, QString>> &criteria, bool &found)
{
    found = false;
    QString sql = QStringLiteral("SELECT rowid FROM TableT WHERE ");
    QVariantList values;
    for (size_t i = 0; i < criteria.size(); ++i) {
        // Column names come from the fixed field map; only values are bound. Texts
        // compare as they read, code unit by code unit, whatever the column's collation.
        sql += (i ? QStringLiteral(" AND ") : QString());
        if (criteria[i].first == 0) {
            sql += QStringLiteral("Id = ?");
            values << QVariant(int(idFromText(criteria[i].second)));
        } else {
            sql += QStringLiteral("CAST(%1 AS TEXT) = ? COLLATE BINARY").arg(fieldmap::fieldName(criteria[i].first));
            values << QVariant(criteria[i].second);
        }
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
    found = true;
    return {};
}

} // namespace kestrum
