#include "book/Commands.h"

#include "book/BookAccess.h"
#include "book/Printable.h"
#include "common/BookFiles.h"
#include "data/BookLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QUrl>

#include <cstdio>

#include <sqlite3.h>

namespace kestrum::book {

namespace {

constexpr int BusyTimeoutMs = 5000;

// One SQLite connection of this command's own, closed when it goes. Nothing the
// file holds runs on its behalf: no triggers, no views, no functions from the schema.
class Connection {
public:
    Connection() = default;
    ~Connection() { sqlite3_close(m_db); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Opens path (never a URI) with the flags; readAsIs opens it read-only as the
    // file holds it, so that no journal beside it can be applied.
    bool open(const QString &path, int flags, bool readAsIs = false)
    {
        QByteArray name = QFile::encodeName(path);
        if (readAsIs) {
            name = "file:" + QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/") + "?immutable=1";
            flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
        }
        if (sqlite3_open_v2(name.constData(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            return false;
        sqlite3_busy_timeout(m_db, BusyTimeoutMs);
        for (const auto &[option, value] : {std::pair{SQLITE_DBCONFIG_DEFENSIVE, 1},
                                            {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
                                            {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
                                            {SQLITE_DBCONFIG_ENABLE_VIEW, 0}})
            sqlite3_db_config(m_db, option, value, static_cast<int *>(nullptr));
        return true;
    }
    sqlite3 *handle() const { return m_db; }
    QString error() const { return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory"); }
    // The one text a query gives, empty when it gives none or fails.
    QString text(const char *sql) const
    {
        sqlite3_stmt *q = nullptr;
        QString result;
        if (sqlite3_prepare_v2(m_db, sql, -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW)
            result = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q, 0)));
        sqlite3_finalize(q);
        return result;
    }

private:
    sqlite3 *m_db = nullptr;
};

// Copies every page of from into to in one step: SQLite reads from under a read
// lock, so the copy is the book as one moment saw it, and writes to in one
// transaction under to's own journal, so that to is whole before and after.
int copyPages(const Connection &from, const Connection &to)
{
    sqlite3_backup *backup = sqlite3_backup_init(to.handle(), "main", from.handle(), "main");
    if (!backup)
        return sqlite3_errcode(to.handle());
    const int step = sqlite3_backup_step(backup, -1);
    const int finish = sqlite3_backup_finish(backup);
    return step == SQLITE_DONE ? finish : step;
}

QString engineText(int rc, const Connection &c)
{
    return QStringLiteral("%1 (error %2)").arg(c.error()).arg(rc & 0xff);
}

QString contactsIn(const Connection &c)
{
    const QString count = c.text("SELECT count(*) FROM TableT");
    return count.isEmpty() ? QString() : QStringLiteral(" (%1 contacts)").arg(count);
}

} // namespace

int backupBook(const QString &book, const QString &file, QTextStream &out, QTextStream &err)
{
    auto refuse = [&](const QString &problem, int status) {
        err << "kestrum-book: " << printable(problem) << "\nNothing was written." << Qt::endl;
        return status;
    };
    if (const std::optional<QString> problem = overwritesBook(file, book))
        return refuse(*problem, exitstatus::BadFile);
    if (Status e = checkBookFile(book))
        return refuse(describe(*e), exitstatus::BadBook);
    Connection source;
    if (!source.open(book, SQLITE_OPEN_READWRITE))
        return refuse(QStringLiteral("%1: cannot be opened: %2").arg(book, source.error()), exitstatus::BadBook);

    // Written beside the backup under another name and put in its place once whole.
    const QFileInfo target(file);
    QTemporaryFile partial(target.absoluteDir().filePath(QStringLiteral(".kestrum-backup-XXXXXX")));
    if (!partial.open())
        return refuse(QStringLiteral("%1: cannot be written: %2").arg(file, partial.errorString()),
                      exitstatus::BadFile);
    partial.close();
    QString counted;
    {
        Connection copy;
        if (!copy.open(partial.fileName(), SQLITE_OPEN_READWRITE))
            return refuse(QStringLiteral("%1: cannot be written: %2").arg(file, copy.error()), exitstatus::BadFile);
        if (const int rc = copyPages(source, copy); rc != SQLITE_OK) {
            // A book that cannot be read whole is the book's fault; anything else the backup file's.
            const int code = rc & 0xff;
            const bool bookFault =
                code == SQLITE_NOTADB || code == SQLITE_CORRUPT || code == SQLITE_BUSY || code == SQLITE_LOCKED;
            return refuse(QStringLiteral("%1 could not be copied: %2").arg(book, engineText(rc, copy)),
                          bookFault ? exitstatus::BadBook : exitstatus::BadFile);
        }
        counted = contactsIn(copy);
    }
    if (::rename(QFile::encodeName(partial.fileName()).constData(), QFile::encodeName(file).constData()) != 0)
        return refuse(
            QStringLiteral("%1: cannot be written: %2").arg(file, QString::fromLocal8Bit(std::strerror(errno))),
            exitstatus::BadFile);
    partial.setAutoRemove(false);
    out << printable(QStringLiteral("The phone book %1 was backed up to %2%3.").arg(book, file, counted)) << Qt::endl;
    return exitstatus::Done;
}

int restoreBook(const QString &book, const QString &file, QTextStream &out, QTextStream &err)
{
    auto refuse = [&](const QString &problem, int status) {
        err << "kestrum-book: " << printable(problem, true) << "\nNothing was written." << Qt::endl;
        return status;
    };
    if (const std::optional<QString> what = bookFileAt(file, book)) {
        return refuse(QStringLiteral("%1 is %2 itself, not a backup of it.").arg(file, *what), exitstatus::BadFile);
    }
    if (Status e = checkBookFile(file))
        return refuse(describe(*e), exitstatus::BadFile);

    // The backup is checked as a copy of it will be restored: read as its file holds
    // it, copied to a file of its own, and that copy given SQLite's check and every
    // check the program makes when it opens a phone book.
    QTemporaryDir work;
    if (!work.isValid())
        return refuse(QStringLiteral("no temporary folder: %1").arg(work.errorString()), exitstatus::BadFile);
    const QString checked = work.filePath(QStringLiteral("Main.mdb"));
    Connection backup, copy;
    if (!backup.open(file, 0, true))
        return refuse(QStringLiteral("%1: cannot be opened: %2").arg(file, backup.error()), exitstatus::BadFile);
    if (!copy.open(checked, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE))
        return refuse(QStringLiteral("%1: %2").arg(checked, copy.error()), exitstatus::BadFile);
    if (const int rc = copyPages(backup, copy); rc != SQLITE_OK) {
        return refuse(QStringLiteral("%1 is not a backup of a phone book: %2").arg(file, engineText(rc, copy)),
                      exitstatus::BadFile);
    }
    QStringList problems;
    const QString integrity = copy.text("SELECT group_concat(integrity_check, char(10)) FROM pragma_integrity_check");
    if (integrity != QLatin1String("ok"))
        for (const QString &line : integrity.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            problems << QStringLiteral("integrity check: ") + line;
    if (integrity.isEmpty())
        problems << QStringLiteral("integrity check: %1").arg(copy.error());
    if (problems.isEmpty())
        for (const EngineError &e : Database::inspect(checked))
            problems << describe(e);
    if (!problems.isEmpty()) {
        return refuse(QStringLiteral("%1 is not a sound phone book, so it is not restored:\n%2")
                          .arg(file, problems.join(QLatin1Char('\n'))),
                      exitstatus::BadFile);
    }

    // Kestrum keeps the book as it read it: it must not be open while the book changes under it.
    BookLock lock;
    const bool bookThere = QFileInfo::exists(book) || QFileInfo(book).isSymLink();
    if (bookThere) {
        if (Status e = checkBookFile(book))
            return refuse(describe(*e), exitstatus::BadBook);
        if (lock.acquire(book) == BookLock::Result::HeldElsewhere) {
            return refuse(
                QStringLiteral("the phone book %1 is open in Kestrum; close Kestrum and restore again.").arg(book),
                exitstatus::BadBook);
        }
    }

    // Written through SQLite, in one transaction under the book's own journal: a journal
    // that an interrupted writer left is applied to the old book first (or dropped with a
    // book that is no database), and none can apply to the restored one afterwards.
    auto restoreInto = [&](QString &problem) {
        Connection target;
        if (!target.open(book, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) {
            problem = QStringLiteral("%1: cannot be opened: %2").arg(book, target.error());
            return SQLITE_CANTOPEN;
        }
        const int rc = copyPages(copy, target);
        if (rc != SQLITE_OK)
            problem = QStringLiteral("%1 could not be written: %2").arg(book, engineText(rc, target));
        else if (const QString quick = target.text("PRAGMA quick_check"); quick != QLatin1String("ok"))
            problem = QStringLiteral("%1 was written, but its check finds: %2").arg(book, quick);
        return rc;
    };
    QString problem;
    if (restoreInto(problem) == SQLITE_NOTADB) {
        // The book is no database at all: nothing in it can be kept, and emptied it takes the pages.
        if (!QFile::resize(book, 0))
            return refuse(problem, exitstatus::BadBook);
        problem.clear();
        restoreInto(problem);
    }
    if (!problem.isEmpty())
        return refuse(problem, exitstatus::BadBook);
    out << printable(QStringLiteral("The phone book %1 was restored from %2%3.").arg(book, file, contactsIn(copy)))
        << Qt::endl;
    return exitstatus::Done;
}

} // namespace kestrum::book
