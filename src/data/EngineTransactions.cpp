// Transactions, another program's changes seen through SQLite's counts, and the edit journal kept in step with them.
#include "data/EngineStatement.h"

#include <QFile>

#include <sys/stat.h>

namespace kestrum {

Status Database::begin()
{
    // IMMEDIATE takes the write lock at once, so no other program can commit between this and the
    // check in beginWrite; the journal hears of it only once it succeeded.
    if (Status e = exec(QStringLiteral("BEGIN IMMEDIATE")))
        return e;
    m_journal.begun();
    return {};
}

Status Database::commit()
{
    if (Status e = exec(QStringLiteral("COMMIT")))
        return e;
    m_journal.committed();
    return {};
}

void Database::rollback()
{
    // The journal is told even when no transaction is still open, e.g. after SQLite itself rolled
    // back.
    m_journal.rolledBack();
    if (inTransaction())
        (void)exec(QStringLiteral("ROLLBACK"));
}

bool Database::inTransaction() const
{
    return m_db && !sqlite3_get_autocommit(m_db);
}

Status Database::changedElsewhere(bool &changed) const
{
    changed = fileReplaced();
    // A negative readVersion means no read was noted, so there is nothing to compare against.
    if (changed || m_journal.readVersion() < 0)
        return {};
    QVariant version;
    if (Status e = queryValue(QStringLiteral("PRAGMA data_version"), {}, version))
        return e;
    // data_version changes when another connection commits to the file.
    changed = version.toLongLong() != m_journal.readVersion();
    return {};
}

Status Database::beginWrite(bool &changed)
{
    // Another file in the book's place: nothing is begun on the one that is gone.
    changed = fileReplaced();
    if (changed)
        return {};
    if (Status e = begin())
        return e;
    Status e = changedElsewhere(changed);
    // Rolled back on an error or another program's change, so no write lock stays held.
    if (e || changed)
        rollback();
    return e;
}

bool Database::fileReplaced() const
{
    if (!m_db)
        return false;
    struct stat now { };
    // Replaced when stat fails (the path is gone) or the device or inode differs from those
    // recorded.
    return ::stat(QFile::encodeName(m_path).constData(), &now) != 0 || quint64(now.st_dev) != m_device
           || quint64(now.st_ino) != m_inode;
}

qint64 Database::dataVersion() const
{
    QVariant version;
    // -1 on any error or missing value.
    if (queryValue(QStringLiteral("PRAGMA data_version"), {}, version) || !version.isValid())
        return -1;
    return version.toLongLong();
}

qint64 Database::totalChanges() const
{
    return m_db ? sqlite3_total_changes64(m_db) : 0;
}

void Database::markRead(const void *reader)
{
    m_journal.read(reader, dataVersion(), totalChanges());
}

bool Database::takeEdits(const void *reader, std::vector<TableEdit> &edits)
{
    return m_journal.take(reader, dataVersion(), totalChanges(), edits);
}

bool Database::holdsTable(const void *reader) const
{
    return m_journal.holds(reader, dataVersion(), totalChanges());
}

// ---------------------------------------------------------------- ReadTransaction

ReadTransaction::ReadTransaction(Database &database)
    : m_database(database)
{
    // exec returns a Status that is true on failure; no BEGIN is issued inside an open
    // transaction, and the destructor commits only what was begun here.
    m_started = database.isOpen() && !database.inTransaction() && !database.exec(QStringLiteral("BEGIN"));
}

ReadTransaction::~ReadTransaction()
{
    if (m_started)
        (void)m_database.exec(QStringLiteral("COMMIT"));
}

} // namespace kestrum
