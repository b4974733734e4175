#include "book/Commands.h"

#include "book/BookAccess.h"
#include "book/Formats.h"
#include "book/Mapping.h"
#include "book/Printable.h"
#include "data/BookLock.h"
#include "data/Saving.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QVariant>

#include <limits>

namespace kestrum::book {

namespace {

// The most contacts one import reads, with duplicates: a few times what a phone book can
// hold, so that the memory an import takes stays bounded.
constexpr size_t MaxContactsRead = 100000;

// Rows per INSERT statement: 8 values each stay well below SQLite's limit of bound values.
constexpr int RowsPerStatement = 8;

struct Incoming {
    int file = 0; // index into the request's files
    int line = 0;
    Row row;
    enum class Fate { Store, InBook, Repeated, Empty } fate = Fate::Store;
    int firstIndex = -1; // for Repeated: the incoming contact it repeats
    int id = 0;          // for Store: the Id it gets
};

QString where(const ImportRequest &request, const Incoming &c)
{
    return QStringLiteral("%1:%2").arg(printable(request.files[c.file])).arg(c.line);
}

// What would be stored, field by field, leaving out the empty ones.
QString fieldsShown(const RowTexts &fields)
{
    static const char *labels[] = {"", "Surname", "Name", "Home", "Job", "Mobile", "Address"};
    QStringList parts;
    for (int c = 1; c <= 6; ++c)
        if (const QString text = shown(fields[size_t(c)]); !text.isEmpty())
            parts << QStringLiteral("%1 \"%2\"").arg(QLatin1String(labels[c]), text);
    return parts.join(QStringLiteral(", "));
}

// The names of the fields that lost control characters.
QString droppedFrom(const Row &row)
{
    static const char *labels[] = {"Surname", "Name", "Home", "Job", "Mobile", "Address"};
    QStringList names;
    for (int k = 0; k < 6; ++k)
        if (row.controlsDroppedFrom & (1u << k))
            names << QLatin1String(labels[k]);
    return names.join(QStringLiteral(", "));
}

QString plural(int n, const QString &one, const QString &many)
{
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? one : many);
}

// Stores the contacts to store after the row with the rowid lastRowid, in order.
Status storeRows(Database &db, const std::vector<Incoming> &incoming, int toStore, qint64 lastRowid,
                 const QString &today, QTextStream &err)
{
    // Rowids given, not left to SQLite: table order is rowid order. OR ABORT: a conflict
    // clause in the file's table never removes a record to make room.
    static const QString insert =
        QStringLiteral("INSERT OR ABORT INTO TableT (rowid, %1) VALUES ").arg(QLatin1String(ColumnList));
    QStringList marks;
    QVariantList values;
    int stored = 0;
    auto flush = [&]() -> Status {
        if (marks.isEmpty())
            return {};
        Status e = db.exec(insert + marks.join(QLatin1Char(',')), values);
        marks.clear();
        values.clear();
        return e;
    };
    for (const Incoming &c : incoming) {
        if (c.fate != Incoming::Fate::Store)
            continue;
        marks << QStringLiteral("(?,?,?,?,?,?,?,?,?)");
        values << lastRowid + stored + 1 << c.id;
        for (int col = 1; col <= 6; ++col)
            values << c.row.fields[size_t(col)];
        values << today;
        if (marks.size() == RowsPerStatement) {
            if (Status e = flush())
                return e;
        }
        if (++stored % ProgressEvery == 0 && toStore > ProgressEvery)
            err << QStringLiteral("kestrum-book: stored %1 of %2 contacts").arg(stored).arg(toStore) << Qt::endl;
    }
    return flush();
}

} // namespace

int importContacts(const ImportRequest &request, QTextStream &out, QTextStream &err)
{
    Database db;
    auto refuse = [&](const QString &problem, int status) {
        db.rollback();
        err << "kestrum-book: " << printable(problem, true) << "\nNothing was written." << Qt::endl;
        return status;
    };

    // Every file is read and understood before the phone book is touched.
    std::vector<Incoming> incoming;
    for (int f = 0; f < request.files.size(); ++f) {
        QString format;
        QStringList warnings;
        size_t read = 0;
        auto add = [&](Contact &&c) -> InputStatus {
            if (incoming.size() >= MaxContactsRead)
                return InputError{request.files[f], c.line,
                                  QStringLiteral("more than %1 contacts in the files; a phone book holds at most %2")
                                      .arg(MaxContactsRead)
                                      .arg(MaxRecords)};
            incoming.push_back({f, c.line, rowOf(c)});
            ++read;
            return {};
        };
        if (InputStatus e = readContacts(request.files[f], request.options, add, format, warnings))
            return refuse(e->message(), exitstatus::BadFile);
        for (const QString &w : std::as_const(warnings))
            err << "kestrum-book: " << printable(w) << Qt::endl;
        if (read > size_t(ProgressEvery))
            err << QStringLiteral("kestrum-book: read %1 contacts from %2 (%3)")
                       .arg(read)
                       .arg(printable(request.files[f]), format)
                << Qt::endl;
    }

    // Opened before it is locked: opening checks that it is a plain file, which locking would not.
    if (Status e = db.open(request.book))
        return refuse(describe(*e), exitstatus::BadBook);
    BookLock lock;
    if (lock.acquire(request.book) == BookLock::Result::HeldElsewhere) {
        if (!request.dryRun) {
            return refuse(
                QStringLiteral("the phone book %1 is open in Kestrum; close Kestrum and try again.").arg(request.book),
                exitstatus::BadBook);
        }
        err << QStringLiteral("kestrum-book: note: the phone book %1 is open in Kestrum; close Kestrum before the "
                              "import itself.")
                   .arg(request.book)
            << Qt::endl;
    }
    if (!request.dryRun) {
        if (Status e = db.begin())
            return refuse(describe(*e), exitstatus::BadBook);
    }
    auto fail = [&](const QString &problem) { return refuse(problem, exitstatus::BadBook); };

    // The duplicate rule: no two records with exactly the same name and surname.
    QSet<std::pair<QString, QString>> inBook;
    BookScan scan;
    if (Status e = scanBook(
            db,
            [&](const Database::RawRow &r) {
                inBook.insert({r.texts[1].toString(), r.texts[2].toString()});
            },
            scan))
        return fail(describe(*e));
    if (!scan.idProblem.isEmpty())
        return fail(QStringLiteral("the phone book %1 is not sound: %2. See kestrum-book check.")
                        .arg(request.book, scan.idProblem));

    QHash<std::pair<QString, QString>, int> arriving;
    int toStore = 0, duplicates = 0, empty = 0;
    for (int i = 0; i < int(incoming.size()); ++i) {
        Incoming &c = incoming[size_t(i)];
        const std::pair<QString, QString> key{c.row.fields[1], c.row.fields[2]};
        if (c.row.nothingToStore) {
            c.fate = Incoming::Fate::Empty;
            ++empty;
        } else if (inBook.contains(key)) {
            c.fate = Incoming::Fate::InBook;
            ++duplicates;
        } else if (const auto it = arriving.constFind(key); it != arriving.constEnd()) {
            c.fate = Incoming::Fate::Repeated;
            c.firstIndex = *it;
            ++duplicates;
        } else {
            arriving.insert(key, i);
            c.id = scan.count + ++toStore;
        }
    }
    const int room = MaxRecords - scan.count;
    if (toStore > room) {
        return fail(QStringLiteral("%1 new contacts, but the phone book has room for %2 more (it holds %3 of at "
                                   "most %4).")
                        .arg(toStore)
                        .arg(room)
                        .arg(scan.count)
                        .arg(MaxRecords));
    }

    // New rows follow the last one; after the largest rowid SQLite can hold there is no room.
    QVariant lastRowid;
    if (Status e = db.queryValue(QStringLiteral("SELECT max(rowid) FROM TableT"), {}, lastRowid))
        return fail(describe(*e));
    const qint64 after = lastRowid.isValid() ? lastRowid.toLongLong() : 0;
    if (toStore > 0 && after > std::numeric_limits<qint64>::max() - toStore) {
        return fail(QStringLiteral("the phone book has no room after its last record, which has the largest row "
                                   "number SQLite can hold."));
    }

    if (!request.dryRun) {
        if (Status e = storeRows(db, incoming, toStore, after, todayText(), err))
            return fail(describe(*e));
        if (Status e = db.commit())
            return fail(describe(*e));
    }

    // What happened to each contact that is not simply stored, in file order, a line at a
    // time: a report of many contacts is never held whole.
    QMap<QString, int> whyCounts;
    int leftOut = 0;
    for (const Incoming &c : incoming) {
        const QString who = where(request, c) + QStringLiteral(": ") + displayName(c.row.fields) + QStringLiteral(": ");
        auto say = [&](const QString &what) { out << printable(who + what) << '\n'; };
        switch (c.fate) {
        case Incoming::Fate::Store:
            if (request.dryRun)
                say(QStringLiteral("would be stored as Id %1: ").arg(c.id) + fieldsShown(c.row.fields));
            if (c.row.controlsDropped > 0)
                say(QStringLiteral("warning: %1 left out of %2")
                        .arg(plural(c.row.controlsDropped, QStringLiteral("control character"),
                                    QStringLiteral("control characters")),
                             droppedFrom(c.row)));
            for (const LeftOut &l : c.row.leftOut) {
                say(QStringLiteral("left out %1 (%2)").arg(l.number, l.why));
                ++whyCounts[l.why];
                ++leftOut;
            }
            break;
        case Incoming::Fate::InBook:
            say(QStringLiteral("skipped: a contact with this name and surname is already in the phone book"));
            break;
        case Incoming::Fate::Repeated:
            say(QStringLiteral("skipped: the same name and surname as ")
                + where(request, incoming[size_t(c.firstIndex)]));
            break;
        case Incoming::Fate::Empty:
            say(QStringLiteral("skipped: nothing to store (no name, surname or home number)"));
            break;
        }
    }

    QString summary = request.dryRun ? QStringLiteral("Dry run, nothing written: %1 would be stored").arg(toStore)
                                     : QStringLiteral("%1 stored").arg(toStore);
    if (toStore == 1)
        summary += QStringLiteral(" (Id %1)").arg(scan.count + 1);
    else if (toStore > 1)
        summary += QStringLiteral(" (Ids %1 to %2)").arg(scan.count + 1).arg(scan.count + toStore);
    summary += QStringLiteral(", %1 skipped as duplicates").arg(duplicates);
    if (empty > 0)
        summary += QStringLiteral(", %1 skipped with nothing to store").arg(empty);
    summary +=
        QStringLiteral(", %1 left out").arg(plural(leftOut, QStringLiteral("number"), QStringLiteral("numbers")));
    if (leftOut > 0) {
        QStringList whys;
        for (auto it = whyCounts.cbegin(); it != whyCounts.cend(); ++it)
            whys << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
        summary += QStringLiteral(" (%1)").arg(whys.join(QStringLiteral(", ")));
    }
    out << summary << '.' << Qt::endl;
    return exitstatus::Done;
}

} // namespace kestrum::book
