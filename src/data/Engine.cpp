#include "data/Engine.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>

#include <sqlite3.h>
#include <sys/stat.h>

namespace kestrum {

namespace {

// How long a write waits for another program's lock before it fails.
constexpr int BusyTimeoutMs = 2000;
constexpr qint64 LargestRowid = std::numeric_limits<qint64>::max();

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

// A prepared statement, finalized when it goes out of scope.
class Statement {
public:
    Statement() = default;
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // False when SQLite refused it; the connection holds the error.
    bool prepare(sqlite3 *db, const QByteArray &sql)
    {
        return sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &m_stmt, nullptr) == SQLITE_OK;
    }
    // Binds the values in order: whole numbers, real numbers, bytes as a blob, the rest as text.
    bool bind(const QVariantList &values)
    {
        for (int i = 0; i < int(values.size()); ++i) {
            const QVariant &v = values[i];
            int rc = SQLITE_OK;
            switch (v.metaType().id()) {
            case QMetaType::UnknownType:
            case QMetaType::Nullptr:
                rc = sqlite3_bind_null(m_stmt, i + 1);
                break;
            case QMetaType::Bool:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::LongLong:
                rc = sqlite3_bind_int64(m_stmt, i + 1, v.toLongLong());
                break;
            case QMetaType::Float:
            case QMetaType::Double:
                rc = sqlite3_bind_double(m_stmt, i + 1, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = v.toByteArray();
                rc = sqlite3_bind_blob64(m_stmt, i + 1, bytes.constData(), sqlite3_uint64(bytes.size()),
                                         SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray text = v.toString().toUtf8();
                rc = sqlite3_bind_text64(m_stmt, i + 1, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                         SQLITE_UTF8);
                break;
            }
            }
            if (rc != SQLITE_OK)
                return false;
        }
        return true;
    }
    // A statement of only spaces or comments prepares to nothing and is done at once.
    int step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_DONE; }

    int columns() const { return sqlite3_data_count(m_stmt); }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    int type(int column) const { return sqlite3_column_type(m_stmt, column); }
    QUtf8StringView utf8(int column) const
    {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return text ? QUtf8StringView(text, sqlite3_column_bytes(m_stmt, column)) : QUtf8StringView();
    }
    QString text(int column) const { return utf8(column).toString(); }
    StoredValue stored(int column) const
    {
        StoredValue v;
        switch (type(column)) {
        case SQLITE_INTEGER:
            v.kind = StoredValue::Kind::Integer;
            v.integer = integer(column);
            break;
        case SQLITE_FLOAT:
            v.kind = StoredValue::Kind::Real;
            v.real = sqlite3_column_double(m_stmt, column);
            break;
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            // The bytes as stored: a text is not checked or converted on the way.
            v.kind = type(column) == SQLITE_TEXT ? StoredValue::Kind::Text : StoredValue::Kind::Blob;
            const auto *bytes = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
            v.bytes = QByteArray(bytes ? bytes : "", sqlite3_column_bytes(m_stmt, column));
            break;
        }
        default:
            break;
        }
        return v;
    }
    // Binds a text that lives as long as the program (a literal).
    bool bindLiteral(int parameter, const char *text)
    {
        return sqlite3_bind_text(m_stmt, parameter, text, -1, SQLITE_STATIC) == SQLITE_OK;
    }
    // Binds a value as stored, to the parameter of that number.
    bool bindStored(int parameter, const StoredValue &v)
    {
        switch (v.kind) {
        case StoredValue::Kind::Null:
            return sqlite3_bind_null(m_stmt, parameter) == SQLITE_OK;
        case StoredValue::Kind::Integer:
            return sqlite3_bind_int64(m_stmt, parameter, v.integer) == SQLITE_OK;
        case StoredValue::Kind::Real:
            return sqlite3_bind_double(m_stmt, parameter, v.real) == SQLITE_OK;
        case StoredValue::Kind::Text:
            return sqlite3_bind_text64(m_stmt, parameter, v.bytes.constData(), sqlite3_uint64(v.bytes.size()),
                                       SQLITE_TRANSIENT, SQLITE_UTF8)
                   == SQLITE_OK;
        case StoredValue::Kind::Blob:
            return sqlite3_bind_blob64(m_stmt, parameter, v.bytes.constData(), sqlite3_uint64(v.bytes.size()),
                                       SQLITE_TRANSIENT)
                   == SQLITE_OK;
        }
        return false;
    }
    // A row's texts by list column: the Id at idColumn and the seven fields after it. An Id
    // stored as a number is written out into digits here, as SQLite would write it, without
    // converting the value it holds in place.
    void rowTexts(int idColumn, std::array<QUtf8StringView, fieldmap::ColumnCount> &texts, char (&digits)[24]) const
    {
        if (type(idColumn) == SQLITE_INTEGER) {
            const auto written = std::to_chars(digits, digits + sizeof digits, integer(idColumn));
            texts[0] = QUtf8StringView(digits, written.ptr - digits);
        } else {
            texts[0] = utf8(idColumn);
        }
        fieldTexts(idColumn, texts);
    }
    // The seven fields after the Id at idColumn, by list column (texts[0] is left as it is).
    void fieldTexts(int idColumn, std::array<QUtf8StringView, fieldmap::ColumnCount> &texts) const
    {
        for (int c = 1; c < fieldmap::ColumnCount; ++c)
            texts[size_t(c)] = utf8(idColumn + c);
    }
    QVariant value(int column) const
    {
        switch (type(column)) {
        case SQLITE_INTEGER:
            return QVariant(integer(column));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(m_stmt, column));
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(m_stmt, column)),
                                       sqlite3_column_bytes(m_stmt, column)));
        case SQLITE_TEXT:
            return QVariant(text(column));
        default:
            return QVariant();
        }
    }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

const QByteArray SelectRows =
    QByteArrayLiteral("SELECT rowid, Id, Surname, Name, Phone1, Phone2, Phone3, Address, Date FROM TableT "
                      "WHERE rowid BETWEEN ?1 AND ?2 ORDER BY rowid");

// The start of every message about the file as a whole.
QString aboutFile(const QString &path)
{
    return QStringLiteral("The phone book file\n%1\n").arg(path);
}

// The one-line fix for Ids out of step, for the sqlite3 shell.
const QString RenumberFix =
    QStringLiteral("Number the records afresh in table order with the sqlite3 shell:\n"
                   "UPDATE TableT SET Id = (SELECT count(*) FROM TableT t2 WHERE t2.rowid <= TableT.rowid);");

// Whether the file begins as a Jet (Microsoft Access) database does.
bool isJetFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(19).mid(4) == QByteArrayLiteral("Standard Jet DB");
}

// The storage class a declared column type gives its values (SQLite's affinity rules).
enum class Affinity { Integer, Text, Blob, Real, Numeric };

Affinity affinityOf(const QString &declared)
{
    const QString type = declared.toUpper();
    if (type.contains(QLatin1String("INT")))
        return Affinity::Integer;
    if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB"))
        || type.contains(QLatin1String("TEXT")))
        return Affinity::Text;
    if (type.isEmpty() || type.contains(QLatin1String("BLOB")))
        return Affinity::Blob;
    if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA"))
        || type.contains(QLatin1String("DOUB")))
        return Affinity::Real;
    return Affinity::Numeric;
}

} // namespace

QString EngineError::message() const
{
    return QStringLiteral("Error %1\n\n%2").arg(number).arg(description);
}

EngineError idsOutOfStep(const QString &path)
{
    return EngineError{engineerror::Mismatch,
                       aboutFile(path)
                           + QStringLiteral("was changed unseen: its Ids no longer run 1, 2, 3 … in "
                                            "table order. Nothing was written.\n")
                           + RenumberFix};
}

Status checkBookFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat entry { };
    struct stat target { };
    const bool link = ::lstat(name.constData(), &entry) == 0 && S_ISLNK(entry.st_mode);
    if (::stat(name.constData(), &target) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return EngineError{
                engineerror::CantOpen,
                QStringLiteral("Could not find the phone book file\n%1").arg(path)
                    + (link ? QStringLiteral("\n(it is a link to a file that does not exist)") : QString())};
        }
        return EngineError{engineerror::CantOpen, QStringLiteral("Could not look at the phone book file\n%1\n%2")
                                                      .arg(path, QString::fromLocal8Bit(std::strerror(error)))};
    }
    if (S_ISREG(target.st_mode))
        return {};
    QString kind;
    if (S_ISDIR(target.st_mode))
        kind = QStringLiteral("a folder");
    else if (S_ISFIFO(target.st_mode))
        kind = QStringLiteral("a named pipe (FIFO)");
    else if (S_ISCHR(target.st_mode) || S_ISBLK(target.st_mode))
        kind = QStringLiteral("a device");
    else if (S_ISSOCK(target.st_mode))
        kind = QStringLiteral("a socket");
    else
        kind = QStringLiteral("no ordinary file");
    return EngineError{engineerror::CantOpen,
                       QStringLiteral("The phone book\n%1\nis %2%3, not a phone book file: Kestrum keeps its "
                                      "contacts in an ordinary file of that name.")
                           .arg(path, link ? QStringLiteral("a link to ") : QString(), kind)};
}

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
        const EngineError e = makeError(rc, db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString(),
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
            const EngineError e = lastError(aboutFile(m_path).trimmed());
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

std::vector<EngineError> Database::inspect(const QString &path)
{
    Database database;
    if (Status e = database.openForCheck(path))
        return {*e};
    return database.inspect();
}

Status Database::ensureChecked()
{
    ReadTransaction read(*this);
    const qint64 version = dataVersion();
    if (version >= 0 && version == m_checkedVersion)
        return {};
    const std::vector<EngineError> problems = inspect();
    if (!problems.empty()) {
        m_firstRead.reset();
        return problems.front();
    }
    m_checkedVersion = version;
    if (m_firstRead) {
        m_firstReadVersion = version;
        m_firstReadChanges = totalChanges();
    }
    return {};
}

std::vector<EngineError> Database::inspect()
{
    std::vector<EngineError> problems;
    ReadTransaction read(*this);
    if (!inspectTable(problems))
        return problems;
    bool idsReadable = true;
    inspectFields(problems, idsReadable);
    // The writes name the eight fields: tried only on a table that has them as they should be.
    const bool fieldsSound = problems.empty();
    inspectTriggers(problems);
    if (fieldsSound)
        inspectWrites(problems);
    if (idsReadable)
        inspectIds(problems);
    return problems;
}

EngineError Database::fileError() const
{
    if ((sqlite3_errcode(m_db) & 0xff) == SQLITE_NOTADB && isJetFile(m_path)) {
        return EngineError{engineerror::NotADb,
                           QStringLiteral("The file\n%1\nis a phone book of the older Jet (Microsoft Access) format, "
                                          "which Kestrum does not open; the file was left as it is. Its contacts "
                                          "can be brought into a Kestrum phone book with the command\n"
                                          "kestrum-book import OLD.mdb\n(with the old file moved aside as OLD.mdb).")
                               .arg(m_path)};
    }
    return lastError(QStringLiteral("Phone book file\n%1").arg(m_path));
}

bool Database::inspectTable(std::vector<EngineError> &problems)
{
    // The first read of the file: here a file of another kind shows.
    Statement table;
    if (!table.prepare(m_db, "SELECT type, sql FROM sqlite_schema "
                             "WHERE type IN ('table', 'view') AND name = 'TableT' COLLATE NOCASE")) {
        problems.push_back(fileError());
        return false;
    }
    const int rc = table.step();
    if (rc == SQLITE_DONE) {
        problems.push_back({engineerror::Generic, aboutFile(m_path) + QStringLiteral("has no table TableT.")});
        return false;
    }
    if (rc != SQLITE_ROW) {
        problems.push_back(fileError());
        return false;
    }
    if (table.text(0) == QLatin1String("view")) {
        problems.push_back(
            {engineerror::Generic, aboutFile(m_path)
                                       + QStringLiteral("holds TableT as a view, not a table: Kestrum can "
                                                        "keep contacts only in an ordinary table.")});
        return false;
    }
    // The kind of table as SQLite knows it, never as the text of its definition reads.
    Statement list;
    if (!list.prepare(m_db, "SELECT type, wr FROM pragma_table_list('TableT') WHERE schema = 'main'")
        || list.step() != SQLITE_ROW) {
        problems.push_back(lastError(aboutFile(m_path).trimmed()));
        return false;
    }
    if (list.text(0) != QLatin1String("table")) {
        const QString kind = list.text(0) == QLatin1String("virtual")
                                 ? QStringLiteral("a virtual table")
                                 : QStringLiteral("a table of the kind \"%1\"").arg(list.text(0).left(40));
        problems.push_back(
            {engineerror::Generic, aboutFile(m_path)
                                       + QStringLiteral("holds TableT as %1: Kestrum can keep contacts only in an "
                                                        "ordinary table.")
                                             .arg(kind)});
        return false;
    }
    if (list.integer(1) != 0) {
        problems.push_back({engineerror::Generic, aboutFile(m_path)
                                                      + QStringLiteral("holds TableT as a table WITHOUT ROWID: Kestrum "
                                                                       "keeps the records in the order of their row "
                                                                       "numbers, which such a table does not have.")});
        return false;
    }
    return true;
}

void Database::inspectFields(std::vector<EngineError> &problems, bool &idsReadable)
{
    struct Field {
        QString name;
        QString type;
        int hidden = 0; // 2 or 3: a generated column
    };
    std::vector<Field> fields;
    Statement info;
    if (!info.prepare(m_db, "PRAGMA table_xinfo(TableT)")) {
        problems.push_back(lastError(aboutFile(m_path).trimmed()));
        idsReadable = false;
        return;
    }
    int rc;
    while ((rc = info.step()) == SQLITE_ROW)
        fields.push_back({info.text(1), info.text(2), int(info.integer(6))});
    if (rc != SQLITE_DONE) {
        problems.push_back(lastError(aboutFile(m_path).trimmed()));
        idsReadable = false;
        return;
    }

    for (const Field &f : fields) {
        for (const char *hidden : {"rowid", "_rowid_", "oid"}) {
            if (f.name.compare(QLatin1String(hidden), Qt::CaseInsensitive) == 0) {
                problems.push_back({engineerror::Generic,
                                    aboutFile(m_path)
                                        + QStringLiteral("has a field named \"%1\" in its table TableT, which hides "
                                                         "the row number that Kestrum finds each record by.")
                                              .arg(f.name)});
                idsReadable = false;
            }
        }
    }
    for (int c = 0; c < fieldmap::ColumnCount; ++c) {
        const QString name = fieldmap::fieldName(c);
        const auto f = std::find_if(fields.begin(), fields.end(), [&](const Field &field) {
            return field.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (f == fields.end()) {
            problems.push_back(
                {engineerror::Generic,
                 QStringLiteral("The table TableT of the phone book file\n%1\nhas no field %2.").arg(m_path, name)});
            if (c == 0)
                idsReadable = false;
            continue;
        }
        if (f->hidden == 2 || f->hidden == 3) {
            problems.push_back({engineerror::Generic,
                                aboutFile(m_path)
                                    + QStringLiteral("computes the field %1 of its table TableT (a generated column): "
                                                     "Kestrum must be able to store what is typed into it.")
                                          .arg(name)});
            continue;
        }
        const Affinity affinity = affinityOf(f->type);
        if (c == 0 && affinity != Affinity::Integer) {
            problems.push_back({engineerror::Mismatch,
                                aboutFile(m_path)
                                    + QStringLiteral("declares the field Id of its table TableT as \"%1\": Ids must "
                                                     "be stored as whole numbers (declare it INTEGER).")
                                          .arg(f->type)});
        } else if (c > 0 && affinity != Affinity::Text && affinity != Affinity::Blob) {
            problems.push_back({engineerror::Mismatch,
                                aboutFile(m_path)
                                    + QStringLiteral("declares the field %1 of its table TableT as \"%2\", which "
                                                     "turns a text such as 0123 into the number 123: it must be a "
                                                     "text field (declare it TEXT).")
                                          .arg(name, f->type)});
        }
    }
}

void Database::inspectTriggers(std::vector<EngineError> &problems)
{
    Statement q;
    if (!q.prepare(m_db, "SELECT name FROM sqlite_schema WHERE type = 'trigger' AND tbl_name = 'TableT' "
                         "COLLATE NOCASE ORDER BY rowid")) {
        problems.push_back(lastError(aboutFile(m_path).trimmed()));
        return;
    }
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
        const QString name = q.text(0);
        problems.push_back({engineerror::Generic,
                            aboutFile(m_path)
                                + QStringLiteral("has a trigger, \"%1\", on its table TableT: it would run with "
                                                 "every change Kestrum makes. Remove it with the sqlite3 shell:\n"
                                                 "DROP TRIGGER \"%2\";")
                                      .arg(name, QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")))});
    }
    if (rc != SQLITE_DONE)
        problems.push_back(lastError(aboutFile(m_path).trimmed()));
}

void Database::inspectWrites(std::vector<EngineError> &problems)
{
    // Each kind of write the program makes, prepared and never run: what SQLite needs
    // for it (a collation or a function named in the file, the module of a table)
    // shows here, before anything is typed, and not as an engine error at the first save.
    static const char *const Writes[] = {
        "INSERT OR ABORT INTO TableT (rowid, Id, Surname, Name, Phone1, Phone2, Phone3, Address, Date) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        "UPDATE OR ABORT TableT SET Id = ?, Surname = ?, Name = ?, Phone1 = ?, Phone2 = ?, Phone3 = ?, Address = ?, "
        "Date = ? WHERE rowid = ?",
        "DELETE FROM TableT WHERE rowid = ?",
        "DELETE FROM TableT",
    };
    for (const char *sql : Writes) {
        Statement q;
        if (!q.prepare(m_db, sql)) {
            problems.push_back({engineerror::Generic,
                                aboutFile(m_path)
                                    + QStringLiteral("holds something in its table TableT that Kestrum could not "
                                                     "write with. SQLite says: %1")
                                          .arg(QString::fromUtf8(sqlite3_errmsg(m_db)))});
            return;
        }
    }
}

void Database::inspectIds(std::vector<EngineError> &problems)
{
    // Record p in table order must carry the Id p: sorting, deleting and the next Id rely on it.
    // Opening for the program, the same pass reads every field for its first read.
    m_firstRead.reset();
    const bool reading = m_keepingFirstRead;
    Statement q;
    if (!q.prepare(m_db, reading ? "SELECT rowid, Id, Surname, Name, Phone1, Phone2, Phone3, Address, Date FROM TableT "
                                   "ORDER BY rowid"
                                 : "SELECT rowid, Id FROM TableT ORDER BY rowid")) {
        problems.push_back(lastError(aboutFile(m_path).trimmed()));
        return;
    }
    const std::shared_ptr<ContactTable> table = reading ? ContactTable::forBook() : nullptr;
    std::array<QUtf8StringView, fieldmap::ColumnCount> texts;
    qint64 position = 0;
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
        ++position;
        if (position > MaxRecords) {
            problems.push_back(
                {engineerror::Mismatch, aboutFile(m_path)
                                            + QStringLiteral("holds more than %1 records, the most a phone "
                                                             "book can hold.")
                                                  .arg(MaxRecords)});
            return;
        }
        // The Id's type is asked before its value is read: reading converts nothing then.
        const qint64 id = q.type(1) == SQLITE_INTEGER ? q.integer(1) : 0;
        const bool whole = id >= 1 && id <= MaxRecords;
        if (whole && id == position) {
            if (table) {
                q.fieldTexts(1, texts);
                table->appendUtf8(texts, int(id));
            }
            continue;
        }

        // Name the record as a person finds it: its place, its row number and its name.
        const qint64 rowid = q.integer(0);
        QString who;
        Statement name;
        if (name.prepare(m_db, "SELECT Surname, Name FROM TableT WHERE rowid = ?1") && name.bind({QVariant(rowid)})
            && name.step() == SQLITE_ROW)
            who = QStringLiteral(": %1 %2").arg(name.text(0).left(40), name.text(1).left(40));
        const QString record =
            QStringLiteral("record %1 in table order (rowid %2%3)").arg(position).arg(rowid).arg(who);
        if (!whole) {
            const QString shown = q.type(1) == SQLITE_NULL ? QStringLiteral("(none)") : q.text(1).left(40);
            problems.push_back({engineerror::Mismatch,
                                aboutFile(m_path)
                                    + QStringLiteral("holds a record whose Id \"%1\" is not a whole number from 1 to "
                                                     "%2: %3.\n")
                                          .arg(shown)
                                          .arg(MaxRecords)
                                          .arg(record)
                                    + RenumberFix});
        } else {
            problems.push_back({engineerror::Mismatch,
                                aboutFile(m_path)
                                    + QStringLiteral("breaks the rule that the Ids run 1, 2, 3 … in table order: "
                                                     "%1 has the Id %2 where %3 belongs.\n")
                                          .arg(record)
                                          .arg(id)
                                          .arg(position)
                                    + RenumberFix});
        }
        return;
    }
    if (rc != SQLITE_DONE)
        problems.push_back(lastError(aboutFile(m_path).trimmed()));
    else
        m_firstRead = std::move(table);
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
    return makeError(code, text, what);
}

Status Database::begin()
{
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
    if (changed || m_journal.readVersion() < 0)
        return {};
    QVariant version;
    if (Status e = queryValue(QStringLiteral("PRAGMA data_version"), {}, version))
        return e;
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
    if (e || changed)
        rollback();
    return e;
}

bool Database::fileReplaced() const
{
    if (!m_db)
        return false;
    struct stat now { };
    return ::stat(QFile::encodeName(m_path).constData(), &now) != 0 || quint64(now.st_dev) != m_device
           || quint64(now.st_ino) != m_inode;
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

qint64 Database::dataVersion() const
{
    QVariant version;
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

Status Database::readRows(qint64 fromRowid, qint64 toRowid, std::vector<qint64> &rowids,
                          std::vector<RowTexts> &rows) const
{
    return visitRows(fromRowid, toRowid, [&](const RawRow &raw) {
        rowids.push_back(raw.rowid);
        RowTexts row;
        for (int c = 0; c < fieldmap::ColumnCount; ++c)
            row[size_t(c)] = raw.texts[size_t(c)].toString();
        rows.push_back(std::move(row));
    });
}

Status Database::forEachRow(const std::function<void(const RawRow &)> &visit) const
{
    return visitRows(std::numeric_limits<qint64>::min(), LargestRowid, visit);
}

Status Database::forRow(qint64 rowid, const std::function<void(const RawRow &)> &visit) const
{
    return visitRows(rowid, rowid, visit);
}

Status Database::visitRows(qint64 fromRowid, qint64 toRowid, const std::function<void(const RawRow &)> &visit) const
{
    Statement q;
    if (!q.prepare(m_db, SelectRows) || !q.bind({QVariant(fromRowid), QVariant(toRowid)}))
        return lastError();
    RawRow row;
    char idDigits[24];
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
        row.rowid = q.integer(0);
        q.rowTexts(1, row.texts, idDigits);
        visit(row);
    }
    if (rc != SQLITE_DONE)
        return lastError();
    return {};
}

Status Database::readStored(qint64 rowid, std::optional<StoredRow> &stored, RowTexts &texts) const
{
    stored.reset();
    // Each value is taken as stored before it is read as text: reading a number as
    // text converts the value SQLite holds for the row in place.
    Statement q;
    if (!q.prepare(m_db, "SELECT Id, Surname, Name, Phone1, Phone2, Phone3, Address, Date FROM TableT "
                         "WHERE rowid = ?1")
        || !q.bind({QVariant(rowid)}))
        return lastError();
    int rc = q.step();
    if (rc == SQLITE_DONE)
        return {};
    if (rc != SQLITE_ROW)
        return lastError();
    StoredRow row;
    for (int c = 0; c < fieldmap::ColumnCount; ++c)
        row[size_t(c)] = q.stored(c);
    std::array<QUtf8StringView, fieldmap::ColumnCount> views;
    char digits[24];
    q.rowTexts(0, views, digits);
    for (int c = 0; c < fieldmap::ColumnCount; ++c)
        texts[size_t(c)] = views[size_t(c)].toString();
    stored = std::move(row);
    return {};
}

Status Database::findStored(const StoredRow &stored, std::vector<qint64> &rowids) const
{
    rowids.clear();
    // Same storage class and the same value compared byte for byte, whatever the
    // column's collation or affinity.
    QByteArray sql = "SELECT rowid FROM TableT WHERE ";
    for (int c = 1; c < fieldmap::ColumnCount; ++c) {
        const QByteArray name = fieldmap::fieldName(c).toLatin1();
        sql += (c > 1 ? " AND " : "") + QByteArray("typeof(") + name + ") = ?" + QByteArray::number(2 * c - 1) + " AND "
               + name + " IS (?" + QByteArray::number(2 * c) + " COLLATE BINARY)";
    }
    sql += " ORDER BY rowid";
    Statement q;
    if (!q.prepare(m_db, sql))
        return lastError();
    static const char *const TypeNames[] = {"null", "integer", "real", "text", "blob"};
    for (int c = 1; c < fieldmap::ColumnCount; ++c) {
        const StoredValue &v = stored[size_t(c)];
        if (!q.bindLiteral(2 * c - 1, TypeNames[int(v.kind)]) || !q.bindStored(2 * c, v))
            return lastError();
    }
    int rc;
    while ((rc = q.step()) == SQLITE_ROW)
        rowids.push_back(q.integer(0));
    if (rc != SQLITE_DONE)
        return lastError();
    return {};
}

Status Database::readRowids(std::vector<qint64> &rowids) const
{
    Statement q;
    if (!q.prepare(m_db, "SELECT rowid FROM TableT ORDER BY rowid"))
        return lastError();
    int rc;
    while ((rc = q.step()) == SQLITE_ROW)
        rowids.push_back(q.integer(0));
    if (rc != SQLITE_DONE)
        return lastError();
    return {};
}

Status Database::exec(const QString &sql, const QVariantList &values, int *rowsAffected)
{
    Statement q;
    if (!m_db || !q.prepare(m_db, sql.toUtf8()) || !q.bind(values))
        return lastError();
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) { }
    if (rc != SQLITE_DONE)
        return lastError();
    if (rowsAffected)
        *rowsAffected = sqlite3_changes(m_db);
    return {};
}

Status Database::queryValue(const QString &sql, const QVariantList &values, QVariant &result) const
{
    QVariantList row;
    if (Status e = queryRow(sql, values, row))
        return e;
    result = row.isEmpty() ? QVariant() : row.front();
    return {};
}

Status Database::queryRow(const QString &sql, const QVariantList &values, QVariantList &row) const
{
    row.clear();
    Statement q;
    if (!m_db || !q.prepare(m_db, sql.toUtf8()) || !q.bind(values))
        return lastError();
    const int rc = q.step();
    if (rc == SQLITE_ROW) {
        for (int c = 0; c < q.columns(); ++c)
            row << q.value(c);
    } else if (rc != SQLITE_DONE) {
        return lastError();
    }
    return {};
}

// ---------------------------------------------------------------- ReadTransaction

ReadTransaction::ReadTransaction(Database &database)
    : m_database(database)
{
    m_started = database.isOpen() && !database.inTransaction() && !database.exec(QStringLiteral("BEGIN"));
}

ReadTransaction::~ReadTransaction()
{
    if (m_started)
        (void)m_database.exec(QStringLiteral("COMMIT"));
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
    return database.open(path, true);
}

// ---------------------------------------------------------------- Recordset

Recordset::Recordset(Database &database)
    : m_db(database)
{ }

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
    const qint64 last = end < m_rowids.size() ? m_rowids[end] - 1 : LargestRowid;
    std::vector<qint64> rowids;
    std::vector<RowTexts> rows;
    rowids.reserve(end - index);
    rows.reserve(end - index);
    if (Status e = m_db.readRows(m_rowids[index], last, rowids, rows)) {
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
        // After the last row in table order: SQLite itself would pick a random
        // rowid once the largest is taken.
        QVariant last;
        if (Status e = m_db.queryValue(QStringLiteral("SELECT max(rowid) FROM TableT"), {}, last))
            return e;
        if (last.isValid() && last.toLongLong() == LargestRowid) {
            return EngineError{engineerror::Full,
                               QStringLiteral("The phone book has no room for another record: its last row already "
                                              "has the largest row number there is.")};
        }
        const qint64 rowid = last.isValid() ? last.toLongLong() + 1 : 1;
        names.prepend(QStringLiteral("rowid"));
        values.prepend(rowid);
        QStringList marks;
        for (int i = 0; i < names.size(); ++i)
            marks << QStringLiteral("?");
        // OR ABORT: a conflict clause in the file's table (OR REPLACE) never removes another row.
        if (Status e = m_db.exec(QStringLiteral("INSERT OR ABORT INTO TableT (%1) VALUES (%2)")
                                     .arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                                 values))
            return e;
        m_rowids.push_back(rowid);
        m_db.noteEdit({TableEdit::Kind::Append, 0, rowid, 1});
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
        if (Status e = m_db.exec(
                QStringLiteral("UPDATE OR ABORT TableT SET %1 WHERE rowid = ?").arg(sets.join(QLatin1Char(','))),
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
