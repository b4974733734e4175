// The book's inspection: the checks that make the program refuse a file its own writes could go wrong on.
#include "data/EngineErrors.h"
#include "data/EngineStatement.h"

#include <algorithm>

namespace kestrum {

namespace {

// The storage class a declared column type gives its values (SQLite's affinity rules).
enum class Affinity { Integer, Text, Blob, Real, Numeric };

// SQLite's rules are applied in their order of precedence, so "INT" anywhere wins: "FLOATING
// POINT" gives Integer, not Real. Then come the text words, then an empty type or BLOB, then the
// real words, and Numeric for anything else. For example, "VARCHAR(40)" gives Text, "" gives Blob
// and "DECIMAL" gives Numeric.
Affinity affinityOf(const QString &declared)
{
    // SQLite matches these words in a declared type without regard to case, hence the
    // upper-casing.
    const QString type = declared.toUpper();
    if (type.contains(QLatin1String("INT")))
        return Affinity::Integer;
    if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB"))
        || type.contains(QLatin1String("TEXT")))
        return Affinity::Text;
    // An empty declared type stores values as given, so such a field passes the text-field check
    // in inspectFields.
    if (type.isEmpty() || type.contains(QLatin1String("BLOB")))
        return Affinity::Blob;
    if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA"))
        || type.contains(QLatin1String("DOUB")))
        return Affinity::Real;
    return Affinity::Numeric;
}

} // namespace

// This uses a Database of its own, so a path can be inspected without an open connection; its
// destructor closes the connection on return. When opening fails, that failure is the only problem
// returned.
std::vector<EngineError> Database::inspect(const QString &path)
{
    Database database;
    if (Status e = database.openForCheck(path))
        return {*e};
    return database.inspect();
}

// The inspection is skipped when the data version still equals the one last found clean. A version
// of -1, which cannot be read, always leads to a fresh inspection. The read transaction makes the
// version and the rows inspected come from one state of the file.
Status Database::ensureChecked()
{
    ReadTransaction read(*this);
    const qint64 version = dataVersion();
    if (version >= 0 && version == m_checkedVersion)
        return {};
    const std::vector<EngineError> problems = inspect();
    // A refused file drops any rows kept for the first read, so takeFirstRead never hands out a
    // table from a book that was refused.
    if (!problems.empty()) {
        m_firstRead.reset();
        return problems.front();
    }
    // This is set only after a clean inspection, so a failed one is repeated on the next call.
    m_checkedVersion = version;
    if (m_firstRead) {
        // These two numbers are what takeFirstRead compares later to tell whether the kept rows
        // still match the file.
        m_firstReadVersion = version;
        m_firstReadChanges = totalChanges();
    }
    return {};
}

// The checks run in a set order inside one read transaction. Without a usable TableT nothing else
// can be asked, so the inspection stops there. The remaining checks each add what they find, so
// one call reports every problem at once.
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
    // The triggers are checked whatever the fields hold. Since fieldsSound was taken before this,
    // a trigger alone does not keep the writes from being tried.
    inspectTriggers(problems);
    if (fieldsSound)
        inspectWrites(problems);
    // The Ids are read even when other problems were found, as long as the Id field exists and no
    // field hides the rowid.
    if (idsReadable)
        inspectIds(problems);
    return problems;
}

// This is called when the first statement on the file fails. A file SQLite does not recognise,
// which isJetFile says is a Jet file, gets a message about bringing its contacts over. Anything
// else gets SQLite's error after the path.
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

// Returns false, after adding its one problem, when TableT is missing, is a view or is not an
// ordinary rowid table; inspect runs no later check then.
bool Database::inspectTable(std::vector<EngineError> &problems)
{
    // The first read of the file: here a file of another kind shows.
    Statement table;
    // The name is matched without case, as SQLite matches table names. Views are looked for too,
    // so a view named TableT is reported as a view rather than as a missing table.
    if (!table.prepare(m_db, "SELECT type, sql FROM sqlite_schema "
                             "WHERE type IN ('table', 'view') AND name = 'TableT' COLLATE NOCASE")) {
        problems.push_back(fileError());
        return false;
    }
    const int rc = table.step();
    if (rc == SQLITE_DONE) {
        problems.push_back({engineerror::Generic, engine::aboutFile(m_path) + QStringLiteral("has no table TableT.")});
        return false;
    }
    if (rc != SQLITE_ROW) {
        problems.push_back(fileError());
        return false;
    }
    if (table.text(0) == QLatin1String("view")) {
        problems.push_back(
            {engineerror::Generic, engine::aboutFile(m_path)
                                       + QStringLiteral("holds TableT as a view, not a table: Kestrum can "
                                                        "keep contacts only in an ordinary table.")});
        return false;
    }
    // The kind of table as SQLite knows it, never as the text of its definition reads.
    Statement list;
    // Only the main schema is asked, so a TableT in an attached database is not taken for this
    // one.
    if (!list.prepare(m_db, "SELECT type, wr FROM pragma_table_list('TableT') WHERE schema = 'main'")
        || list.step() != SQLITE_ROW) {
        problems.push_back(lastError(engine::aboutFile(m_path).trimmed()));
        return false;
    }
    if (list.text(0) != QLatin1String("table")) {
        const QString kind = list.text(0) == QLatin1String("virtual")
                                 ? QStringLiteral("a virtual table")
                                 : QStringLiteral("a table of the kind \"%1\"").arg(list.text(0).left(40));
        problems.push_back(
            {engineerror::Generic, engine::aboutFile(m_path)
                                       + QStringLiteral("holds TableT as %1: Kestrum can keep contacts only in an "
                                                        "ordinary table.")
                                             .arg(kind)});
        return false;
    }
    // A nonzero wr marks a WITHOUT ROWID table, which has no rowid for the program's table order
    // to follow.
    if (list.integer(1) != 0) {
        problems.push_back({engineerror::Generic, engine::aboutFile(m_path)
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
        problems.push_back(lastError(engine::aboutFile(m_path).trimmed()));
        idsReadable = false;
        return;
    }
    int rc;
    while ((rc = info.step()) == SQLITE_ROW)
        fields.push_back({info.text(1), info.text(2), int(info.integer(6))});
    if (rc != SQLITE_DONE) {
        problems.push_back(lastError(engine::aboutFile(m_path).trimmed()));
        idsReadable = false;
        return;
    }

    for (const Field &f : fields) {
        // A column named rowid, _rowid_ or oid, in any case, makes that name in the program's SQL
        // mean the column rather than the row number.
        for (const char *hidden : {"rowid", "_rowid_", "oid"}) {
            if (f.name.compare(QLatin1String(hidden), Qt::CaseInsensitive) == 0) {
                problems.push_back({engineerror::Generic,
                                    engine::aboutFile(m_path)
                                        + QStringLiteral("has a field named \"%1\" in its table TableT, which hides "
                                                         "the row number that Kestrum finds each record by.")
                                              .arg(f.name)});
                idsReadable = false;
            }
        }
    }
    // Each field of the map is looked up without case. A missing field is reported and the others
    // are still checked.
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
        // Values 2 and 3 mark generated columns, whose values cannot be written.
        if (f->hidden == 2 || f->hidden == 3) {
            problems.push_back({engineerror::Generic,
                                engine::aboutFile(m_path)
                                    + QStringLiteral("computes the field %1 of its table TableT (a generated column): "
                                                     "Kestrum must be able to store what is typed into it.")
                                          .arg(name)});
            continue;
        }
        const Affinity affinity = affinityOf(f->type);
        // Id needs Integer affinity. The text fields accept only Text or Blob, the two that keep a
        // typed 0123 as it is. A field declared NUMERIC or INT, say, is refused.
        if (c == 0 && affinity != Affinity::Integer) {
            problems.push_back({engineerror::Mismatch,
                                engine::aboutFile(m_path)
                                    + QStringLiteral("declares the field Id of its table TableT as \"%1\": Ids must "
                                                     "be stored as whole numbers (declare it INTEGER).")
                                          .arg(f->type)});
        } else if (c > 0 && affinity != Affinity::Text && affinity != Affinity::Blob) {
            problems.push_back({engineerror::Mismatch,
                                engine::aboutFile(m_path)
                                    + QStringLiteral("declares the field %1 of its table TableT as \"%2\", which "
                                                     "turns a text such as 0123 into the number 123: it must be a "
                                                     "text field (declare it TEXT).")
                                          .arg(name, f->type)});
        }
    }
}

// Each trigger on TableT becomes one problem, in schema order. The DROP TRIGGER line doubles any
// quote inside the name so that it can be pasted as it stands: a name a"b gives DROP TRIGGER
// "a""b";.
void Database::inspectTriggers(std::vector<EngineError> &problems)
{
    Statement q;
    if (!q.prepare(m_db, "SELECT name FROM sqlite_schema WHERE type = 'trigger' AND tbl_name = 'TableT' "
                         "COLLATE NOCASE ORDER BY rowid")) {
        problems.push_back(lastError(engine::aboutFile(m_path).trimmed()));
        return;
    }
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
        const QString name = q.text(0);
        problems.push_back({engineerror::Generic,
                            engine::aboutFile(m_path)
                                + QStringLiteral("has a trigger, \"%1\", on its table TableT: it would run with "
                                                 "every change Kestrum makes. Remove it with the sqlite3 shell:\n"
                                                 "DROP TRIGGER \"%2\";")
                                      .arg(name, QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")))});
    }
    if (rc != SQLITE_DONE)
        problems.push_back(lastError(engine::aboutFile(m_path).trimmed()));
}

// The statements are only prepared, never stepped, so nothing in the file changes. The first one
// that fails ends the check with SQLite's own message.
void Database::inspectWrites(std::vector<EngineError> &problems)
{
    // Each kind of write the program makes, prepared and never run: what SQLite needs
    // for it (a collation or a function named in the file, the module of a table)
    // shows here, before anything is typed, and not as an engine error at the first save.
    QByteArray update = "UPDATE OR ABORT TableT SET ";
    // The update sets every field of ColumnNames, in order, and finds its row by rowid.
    for (size_t c = 0; c < ColumnNames.size(); ++c)
        update += QByteArray(c ? ", " : "") + ColumnNames[c] + " = ?";
    update += " WHERE rowid = ?";
    // The insert has nine placeholders: one for the rowid and one for each field of ColumnList.
    const QByteArray Writes[] = {
        QByteArray("INSERT OR ABORT INTO TableT (rowid, ") + ColumnList + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        update,
        "DELETE FROM TableT WHERE rowid = ?",
        "DELETE FROM TableT",
    };
    // Each Statement is finalized at the end of its iteration, so no prepared write outlives the
    // check.
    for (const QByteArray &sql : Writes) {
        Statement q;
        if (!q.prepare(m_db, sql)) {
            problems.push_back({engineerror::Generic,
                                engine::aboutFile(m_path)
                                    + QStringLiteral("holds something in its table TableT that Kestrum could not "
                                                     "write with. SQLite says: %1")
                                          .arg(QString::fromUtf8(sqlite3_errmsg(m_db)))});
            return;
        }
    }
}

// One pass reads the rows in rowid order, and position counts them from 1. The first row whose Id
// fails ends the pass with exactly one problem. The rows are kept for the first read only when
// every row passed and the pass reached the end.
void Database::inspectIds(std::vector<EngineError> &problems)
{
    // Record p in table order must carry the Id p: sorting, deleting and the next Id rely on it.
    // Opening for the program, the same pass reads every field for its first read.
    m_firstRead.reset();
    const bool reading = m_keepingFirstRead;
    Statement q;
    if (!q.prepare(m_db, reading ? QByteArray("SELECT rowid, ") + ColumnList + " FROM TableT ORDER BY rowid"
                                 : QByteArray("SELECT rowid, Id FROM TableT ORDER BY rowid"))) {
        problems.push_back(lastError(engine::aboutFile(m_path).trimmed()));
        return;
    }
    // A table is made only when the rows are kept; otherwise only rowid and Id are selected at
    // all.
    const std::shared_ptr<ContactTable> table = reading ? ContactTable::forBook() : nullptr;
    std::array<QUtf8StringView, fieldmap::ColumnCount> texts;
    qint64 position = 0;
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
        ++position;
        // The pass stops as soon as the count passes MaxRecords, without reading further rows.
        if (position > MaxRecords) {
            problems.push_back(
                {engineerror::Mismatch, engine::aboutFile(m_path)
                                            + QStringLiteral("holds more than %1 records, the most a phone "
                                                             "book can hold.")
                                                  .arg(MaxRecords)});
            return;
        }
        // The Id's type is asked before its value is read: reading converts nothing then.
        const qint64 id = q.type(1) == SQLITE_INTEGER ? q.integer(1) : 0;
        const bool whole = id >= 1 && id <= MaxRecords;
        // idInStep holds the rule for which Id belongs at this position.
        if (whole && idInStep(position, id)) {
            if (table) {
                // Column 0 is the rowid, so the fields start at column 1.
                q.fieldTexts(1, texts);
                table->appendUtf8(texts, int(id));
            }
            continue;
        }

        // Name the record as a person finds it: its place, its row number and its name.
        const qint64 rowid = q.integer(0);
        QString who;
        Statement name;
        // A second statement reads the name. When it fails, the message simply leaves the name
        // out.
        if (name.prepare(m_db, "SELECT Surname, Name FROM TableT WHERE rowid = ?1") && name.bind({QVariant(rowid)})
            && name.step() == SQLITE_ROW)
            who = QStringLiteral(": %1 %2").arg(name.text(0).left(40), name.text(1).left(40));
        const QString record =
            QStringLiteral("record %1 in table order (rowid %2%3)").arg(position).arg(rowid).arg(who);
        if (!whole) {
            // A NULL Id shows as (none); any other value shows its text, cut to 40 characters.
            const QString shown = q.type(1) == SQLITE_NULL ? QStringLiteral("(none)") : q.text(1).left(40);
            problems.push_back({engineerror::Mismatch,
                                engine::aboutFile(m_path)
                                    + QStringLiteral("holds a record whose Id \"%1\" is not a whole number from 1 to "
                                                     "%2: %3.\n")
                                          .arg(shown)
                                          .arg(MaxRecords)
                                          .arg(record)
                                    + engine::renumberFix()});
        } else {
            problems.push_back({engineerror::Mismatch,
                                engine::aboutFile(m_path)
                                    + QStringLiteral("breaks the rule that the Ids run 1, 2, 3 … in table order: "
                                                     "%1 has the Id %2 where %3 belongs.\n")
                                          .arg(record)
                                          .arg(id)
                                          .arg(position)
                                    + engine::renumberFix()});
        }
        return;
    }
    // A step error reports SQLite's error and keeps no rows; only a pass that reached the last row
    // keeps the table.
    if (rc != SQLITE_DONE)
        problems.push_back(lastError(engine::aboutFile(m_path).trimmed()));
    else
        m_firstRead = std::move(table);
}

} // namespace kestrum
