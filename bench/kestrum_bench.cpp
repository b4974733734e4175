// Times the user's actions through the real main window, offscreen, on phone books
// of 1000, 10000 and 32767 records. Beside each action, measured in the same run: its
// floor (what SQLite alone takes to read the table or to run the action's statements,
// plus a reset and paint of a model of ready-made texts in a view like the list), and
// for start and sort the default Qt approach (a QStandardItemModel filled from a select
// of the whole table, sorted through a QSortFilterProxyModel). Prints a table of medians
// in milliseconds. Every database call and every action's result is checked: a failure
// stops the run with a message instead of being timed.
//
// Usage: kestrum_bench [--sizes 1000,10000,32767] [--reps 7] [--long-field CHARS] [--original]
//        kestrum_bench --memory PROGRAM [--sizes 32767] [--reps 5]
// With --long-field, record 1's address is that many characters long (a field put
// there with the sqlite3 shell, say), and opening and saving that record are timed too.
// With --original, the original program's bubble sort and row-by-row deletes are timed too.
// With --memory, the built program (build/src/app/kestrum, say) is run offscreen on a full
// book and its peak resident memory read once it shows the list.
#include "data/Module.h"
#include "data/PhoneRecord.h"
#include "data/Schema.h"
#include "windows/FieldLayout.h"
#include "windows/Main.h"
#include "windows/controls/MessageBox.h"
#include "windows/controls/Program.h"
#include "windows/frmMain.h"
#include "windows/frmadd.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QRandomGenerator>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QVariant>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "kestrum_bench: %s\n", qPrintable(what));
    std::exit(2);
}

// Stops the benchmark when an SQLite call did not give what it must: a failed run is never timed.
void check(sqlite3 *db, int rc, const char *what, int expected = SQLITE_OK)
{
    if (rc != expected)
        fail(QStringLiteral("%1: %2").arg(QLatin1String(what),
                                          QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc))));
}

void exec(sqlite3 *db, const char *sql)
{
    check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr), sql);
}

sqlite3_stmt *prepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    check(db, sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), sql);
    return stmt;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

template<typename F>
double timeMs(F &&f)
{
    QApplication::processEvents(); // what earlier steps left pending is not this action's
    QElapsedTimer t;
    t.start();
    f();
    QApplication::processEvents(); // let the view lay itself out and paint
    return double(t.nsecsElapsed()) / 1e6;
}

QString word(QRandomGenerator &rng, const QStringList &syllables, int parts)
{
    QString w;
    for (int i = 0; i < parts; ++i)
        w += syllables[int(rng.bounded(syllables.size()))];
    w[0] = w[0].toUpper();
    return w;
}

// Runs one statement with its values bound in order; it must run to its end.
void run(sqlite3 *db, sqlite3_stmt *stmt, const QVariantList &values)
{
    check(db, sqlite3_reset(stmt), "reset");
    for (int i = 0; i < int(values.size()); ++i) {
        if (values[i].metaType().id() == QMetaType::LongLong || values[i].metaType().id() == QMetaType::Int) {
            check(db, sqlite3_bind_int64(stmt, i + 1, values[i].toLongLong()), "bind");
        } else {
            const QByteArray text = values[i].toString().toUtf8();
            check(db,
                  sqlite3_bind_text64(stmt, i + 1, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                      SQLITE_UTF8),
                  "bind");
        }
    }
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) { }
    check(db, rc, sqlite3_sql(stmt), SQLITE_DONE);
}

sqlite3 *openBook(const QString &path)
{
    sqlite3 *db = nullptr;
    const int rc =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    check(db, rc, "open");
    return db;
}

void copyBook(const QString &from, const QString &to)
{
    QFile::remove(to);
    if (!QFile::copy(from, to))
        fail(QStringLiteral("cannot copy %1 to %2").arg(from, to));
}

// A phone book of n varied records: Latin and Greek names, numbers, addresses, dates.
// With longField, record 1's address is that many characters long.
void makeBook(const QString &path, int n, int longField)
{
    QRandomGenerator rng(20001);
    const QStringList latin{"pa", "pe", "ni", "ko", "la", "ma", "ri", "so", "the", "do", "ra", "kis", "los", "nou"};
    const QStringList greek{"πα", "πε", "νι", "κο", "λα", "μα", "ρι", "σο", "θε", "δο", "ρα", "κης", "λος", "νου"};
    const QString blank = kestrum::blankMarker();
    sqlite3 *db = openBook(path);
    exec(db, kestrum::CreateTableSql);
    exec(db, "BEGIN");
    sqlite3_stmt *insert = prepare(db, "INSERT INTO TableT VALUES (?,?,?,?,?,?,?,?)");
    for (int i = 1; i <= n; ++i) {
        const QStringList &s = rng.bounded(4) == 0 ? greek : latin;
        auto phone = [&](const char *prefix) {
            return rng.bounded(5) == 0 ? blank
                                       : QString::fromLatin1(prefix) + QString::number(rng.bounded(10000000, 99999999));
        };
        QVariantList values{i,
                            word(rng, s, 2 + int(rng.bounded(3))),
                            word(rng, s, 2 + int(rng.bounded(2))),
                            phone("21"),
                            phone("21"),
                            phone("69")};
        values << (rng.bounded(3) == 0
                       ? blank
                       : word(rng, s, 3) + " " + QString::number(rng.bounded(1, 200)) + ", " + word(rng, s, 2));
        values << kestrum::dateText(QDate(2000, 1, 1).addDays(rng.bounded(9000)), '/');
        if (i == 1 && longField > 0)
            values[6] = QStringLiteral("Οδός Ερμού 1, Αθήνα ").repeated(longField / 20 + 1).left(longField);
        run(db, insert, values);
    }
    sqlite3_finalize(insert);
    exec(db, "COMMIT");
    sqlite3_close(db);
}

// The floor of reading: every row of the table stepped through with SQLite alone, each
// column's bytes fetched, nothing made of them. Checks that n rows were read.
double rawReadMs(const QString &path, int n)
{
    QElapsedTimer t;
    t.start();
    sqlite3 *db = openBook(path);
    sqlite3_stmt *read =
        prepare(db, "SELECT rowid, Id, Surname, Name, Phone1, Phone2, Phone3, Address, Date FROM TableT");
    int rows = 0;
    qint64 bytes = 0;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(read)) == SQLITE_ROW) {
        ++rows;
        for (int c = 1; c <= 8; ++c) {
            bytes += sqlite3_column_text(read, c) ? 1 : 0;
            bytes += sqlite3_column_bytes(read, c);
        }
    }
    check(db, rc, "read the table", SQLITE_DONE);
    sqlite3_finalize(read);
    sqlite3_close(db);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (rows != n || bytes <= 0)
        fail(QStringLiteral("the table holds %1 rows, not %2").arg(rows).arg(n));
    return ms;
}

// At most this many characters of a field are shown, as in the list: a field of
// megabytes costs the floor and the default no more to paint than a short one.
constexpr qsizetype ShownLength = 400;

// The rows of a book as texts, in table order: what the floor and default views show.
std::vector<std::array<QString, 8>> readRows(const QString &path)
{
    std::vector<std::array<QString, 8>> rows;
    sqlite3 *db = openBook(path);
    sqlite3_stmt *read = prepare(db, "SELECT Id, Surname, Name, Phone1, Phone2, Phone3, Address, Date FROM TableT");
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(read)) == SQLITE_ROW) {
        std::array<QString, 8> row;
        for (int c = 0; c < 8; ++c)
            row[size_t(c)] = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(read, c)),
                                               sqlite3_column_bytes(read, c))
                                 .left(ShownLength);
        rows.push_back(std::move(row));
    }
    check(db, rc, "read the table", SQLITE_DONE);
    sqlite3_finalize(read);
    sqlite3_close(db);
    return rows;
}

// The least a list view costs: a model that hands out ready-made texts.
class FloorModel : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 8; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return m_rows[size_t(index.row())][size_t(index.column())];
    }
    // Shows other rows; the rows shown before are handed back, to be let go of
    // after the timing (freeing them is not a cost of showing).
    std::vector<std::array<QString, 8>> reset(std::vector<std::array<QString, 8>> rows)
    {
        beginResetModel();
        m_rows.swap(rows);
        endResetModel();
        return rows;
    }

private:
    std::vector<std::array<QString, 8>> m_rows;
};

// A view set up as the main window's list (size, font, columns), for the floor and the default.
std::unique_ptr<QTreeView> viewLike(const QTreeView *list)
{
    auto view = std::make_unique<QTreeView>();
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setFont(list->font());
    view->resize(list->size());
    return view;
}

void showFirstRow(QTreeView *view)
{
    const QModelIndex index = view->model()->index(0, 1);
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->scrollTo(index);
}

// The floor of every change of the list: a reset of a model of ready-made texts to
// other rows and a paint, with the first row current. And of a keystroke's move:
// another row made current, brought into view and painted.
struct ViewFloor {
    double resetMs = 0;
    double moveMs = 0;
};

ViewFloor viewFloorMs(const QTreeView *list, const std::vector<std::array<QString, 8>> &rows, int reps)
{
    FloorModel model;
    auto view = viewLike(list);
    view->setModel(&model);
    for (int c = 0; c < 8; ++c)
        view->header()->resizeSection(c, list->header()->sectionSize(c));
    view->show();
    std::vector<std::array<QString, 8>> reversed(rows.rbegin(), rows.rend());
    std::vector<double> resets, moves;
    for (int r = 0; r < reps; ++r) {
        auto next = r % 2 ? rows : reversed;
        std::vector<std::array<QString, 8>> shownBefore;
        resets.push_back(timeMs([&] {
            shownBefore = model.reset(std::move(next));
            showFirstRow(view.get());
        }));
        const int row = int(rows.size()) * (r + 1) / (reps + 2);
        moves.push_back(timeMs([&] {
            const QModelIndex index = model.index(row, 1);
            view->selectionModel()->setCurrentIndex(index,
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            view->scrollTo(index);
        }));
    }
    return {median(resets), median(moves)};
}

// The default a Qt developer would write: a table model filled from a select of the
// whole table (made here with the sqlite3 C API, one QStandardItem per field), shown;
// and a QSortFilterProxyModel sorting it by a column.
struct QtDefault {
    double startMs = 0;
    std::array<double, 7> sortMs{};
};

QtDefault qtDefaultMs(const QTreeView *list, const QString &path, int n, int reps)
{
    QtDefault result;
    std::vector<double> starts;
    std::unique_ptr<QStandardItemModel> model;
    std::unique_ptr<QTreeView> view;
    for (int r = 0; r < reps; ++r) {
        view.reset();
        model.reset();
        starts.push_back(timeMs([&] {
            model = std::make_unique<QStandardItemModel>(0, 8);
            const std::vector<std::array<QString, 8>> rows = readRows(path);
            for (const auto &row : rows) {
                QList<QStandardItem *> items;
                for (const QString &text : row)
                    items << new QStandardItem(text);
                model->appendRow(items);
            }
            view = viewLike(list);
            view->setModel(model.get());
            view->show();
        }));
        if (model->rowCount() != n)
            fail(QStringLiteral("the default model holds %1 rows, not %2").arg(model->rowCount()).arg(n));
    }
    result.startMs = median(starts);

    QSortFilterProxyModel proxy;
    proxy.setSourceModel(model.get());
    view->setModel(&proxy);
    QApplication::processEvents();
    for (int c = 0; c < 7; ++c) {
        std::vector<double> sorts;
        for (int r = 0; r < std::min(reps, 3); ++r) { // each takes about half a second at full size
            proxy.sort(1 + (c + 1) % 7);
            sorts.push_back(timeMs([&] {
                proxy.sort(1 + c);
                showFirstRow(view.get());
            }));
        }
        result.sortMs[size_t(c)] = median(sorts);
    }
    return result;
}

// The floors of the writes: the statements of each action alone, through SQLite, on a
// copy of the book, each action in its own transaction as the program writes it.
struct WriteFloor {
    double appendMs = 0;
    double updateMs = 0;
    double deleteFirstMs = 0;
    double deleteAllMs = 0;
};

WriteFloor writeFloorMs(const QString &pristine, const QString &copy, int reps)
{
    WriteFloor result;
    copyBook(pristine, copy);
    sqlite3 *db = openBook(copy);
    const char *fields = "Surname = ?, Name = ?, Phone1 = ?, Phone2 = ?, Phone3 = ?, Address = ?, Date = ?";
    sqlite3_stmt *insert = prepare(db, "INSERT INTO TableT (rowid, Id, Surname, Name, Phone1, Phone2, Phone3, "
                                       "Address, Date) VALUES ((SELECT max(rowid) + 1 FROM TableT), "
                                       "(SELECT count(*) + 1 FROM TableT), ?, ?, ?, ?, ?, ?, ?)");
    sqlite3_stmt *update = prepare(db, qPrintable(QStringLiteral("UPDATE TableT SET %1 WHERE rowid = ?").arg(fields)));
    sqlite3_stmt *remove = prepare(db, "DELETE FROM TableT WHERE rowid = (SELECT min(rowid) FROM TableT)");
    sqlite3_stmt *renumber = prepare(db, "UPDATE TableT SET Id = Id - 1 WHERE rowid > ?");
    sqlite3_stmt *first = prepare(db, "SELECT min(rowid) FROM TableT");
    const QVariantList texts{"Bench", "Newcomer", "2100000000", "-", "-", "-", "01/01/2026"};
    std::vector<double> appends, updates, deletes, clears;
    for (int r = 0; r < reps; ++r) {
        check(db, sqlite3_reset(first), "reset");
        check(db, sqlite3_step(first), "first rowid", SQLITE_ROW);
        const qint64 firstRowid = sqlite3_column_int64(first, 0);
        deletes.push_back(timeMs([&] {
            exec(db, "BEGIN IMMEDIATE");
            run(db, remove, {});
            run(db, renumber, {firstRowid});
            exec(db, "COMMIT");
        }));
        appends.push_back(timeMs([&] {
            exec(db, "BEGIN IMMEDIATE");
            run(db, insert, texts);
            exec(db, "COMMIT");
        }));
        updates.push_back(timeMs([&] {
            exec(db, "BEGIN IMMEDIATE");
            run(db, update, texts + QVariantList{firstRowid + 1 + r});
            exec(db, "COMMIT");
        }));
    }
    for (sqlite3_stmt *stmt : {insert, update, remove, renumber, first})
        sqlite3_finalize(stmt);
    sqlite3_close(db);
    for (int r = 0; r < reps; ++r) {
        copyBook(pristine, copy);
        db = openBook(copy);
        clears.push_back(timeMs([&] {
            exec(db, "BEGIN IMMEDIATE");
            exec(db, "DELETE FROM TableT");
            exec(db, "COMMIT");
        }));
        sqlite3_close(db);
    }
    QFile::remove(copy);
    result.appendMs = median(appends);
    result.updateMs = median(updates);
    result.deleteFirstMs = median(deletes);
    result.deleteAllMs = median(clears);
    return result;
}

// The original program's sort: full bubble-sort passes over ids and keys, (n-1)^2 comparisons.
void bubbleSort(std::vector<qint16> &ids, std::vector<QString> &keys)
{
    const size_t n = keys.size();
    for (size_t pass = 1; pass < n; ++pass)
        for (size_t j = 0; j + 1 < n; ++j)
            if (kestrum::compareText(keys[j], keys[j + 1]) > 0) {
                std::swap(keys[j], keys[j + 1]);
                std::swap(ids[j], ids[j + 1]);
            }
}

// The original program's delete: the walk back from the last record, one row at a time,
// each write committed (and synced) on its own. Deletes the first record, or all.
double rowByRowDeleteMs(const QString &path, bool all)
{
    sqlite3 *db = openBook(path);
    std::vector<std::pair<qint64, QVariantList>> rows;
    sqlite3_stmt *read =
        prepare(db, "SELECT rowid, Surname, Name, Phone1, Phone2, Phone3, Address, Date FROM TableT ORDER BY rowid");
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(read)) == SQLITE_ROW) {
        QVariantList texts;
        for (int c = 1; c <= 7; ++c)
            texts << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(read, c)));
        rows.push_back({sqlite3_column_int64(read, 0), texts});
    }
    check(db, rc, "read the table", SQLITE_DONE);
    sqlite3_finalize(read);

    QElapsedTimer t;
    t.start();
    sqlite3_stmt *del = prepare(db, "DELETE FROM TableT WHERE rowid = ?");
    if (all) {
        for (const auto &r : rows)
            run(db, del, {r.first});
    } else {
        sqlite3_stmt *update = prepare(db, "UPDATE TableT SET Surname=?, Name=?, Phone1=?, Phone2=?, Phone3=?, "
                                           "Address=?, Date=? WHERE rowid=?");
        run(db, del, {rows.back().first});
        for (size_t i = rows.size() - 1; i-- > 0;)
            run(db, update, rows[i + 1].second + QVariantList{rows[i].first});
        sqlite3_finalize(update);
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    sqlite3_finalize(del);
    sqlite3_close(db);
    return ms;
}

struct Result {
    QString action;
    int size;
    double ms;
    double floorMs;    // 0 when there is none
    double defaultMs;  // the default Qt approach; 0 when there is none
    double originalMs; // the original program's algorithm; 0 when not run
};

std::vector<Result> results;

void report(const QString &action, int size, const std::vector<double> &samples, double floorMs = 0,
            double defaultMs = 0, double originalMs = 0)
{
    const double ms = median(samples);
    results.push_back({action, size, ms, floorMs, defaultMs, originalMs});
    std::fprintf(stderr, "  %-22s n=%-6d %9.2f ms  floor %8.2f  default %8.1f\n", qPrintable(action), size, ms, floorMs,
                 defaultMs);
}

// What the program shows and holds must be what the action did; anything else stops the benchmark.
void expect(bool ok, const QString &what)
{
    if (!ok)
        fail(what);
}

void benchSize(int n, int reps, int longField, bool original)
{
    QTemporaryDir dir;
    const QString book = QDir(dir.path()).filePath("Main.mdb");
    const QString pristine = QDir(dir.path()).filePath("pristine.mdb");
    const QString scratch = QDir(dir.path()).filePath("floor.mdb");
    makeBook(pristine, n, longField);
    copyBook(pristine, book);

    const auto start = [&] { expect(Module::Main(dir.path()) == 0, QStringLiteral("the program did not start")); };
    std::vector<double> samples;
    for (int r = 0; r < reps; ++r) {
        samples.push_back(timeMs(start));
        if (r + 1 < reps)
            Module::Unload();
    }
    frmMain *w = frmMain::instance();
    expect(w && w->lst_Main(0).Count() == n && w->lst_Main(1).Count() == n,
           QStringLiteral("the program did not show the %1 records").arg(n));

    // The floors and the default, measured in this run beside the program's own times.
    std::vector<double> reads;
    for (int r = 0; r < reps; ++r)
        reads.push_back(rawReadMs(pristine, n));
    const double readMs = median(reads);
    const ViewFloor view = viewFloorMs(w->lstView, readRows(pristine), reps);
    const WriteFloor write = writeFloorMs(pristine, scratch, reps);
    const QtDefault qt = qtDefaultMs(w->lstView, pristine, n, reps);
    QApplication::processEvents();
    report("start", n, samples, readMs + view.resetMs, qt.startMs);

    // The original bubble sort on the same keys: for every column up to 10000 records,
    // for the surname alone at the largest size (it takes half a minute there).
    auto bubbleMs = [&](int column) {
        std::vector<qint16> ids;
        std::vector<QString> keys;
        for (const auto &item : w->lst_Main(1)) {
            ids.push_back(kestrum::idFromText(item.column(0)));
            keys.push_back(item.column(column).toString());
        }
        QElapsedTimer t;
        t.start();
        bubbleSort(ids, keys);
        return double(t.nsecsElapsed()) / 1e6;
    };

    auto restart = [&] {
        Module::Unload();
        copyBook(pristine, book);
        start();
        w = frmMain::instance();
    };

    const auto expectSortedBy = [&](int column) {
        const kestrum::ListControl &shown = w->lst_Main(1);
        expect(shown.Count() == n
                   && kestrum::compareText(shown.ListItems(1).column(column), shown.ListItems(n).column(column)) <= 0,
               QStringLiteral("the list is not sorted by column %1").arg(column));
    };

    // A first sort by each column, from a list sorted by another one, at once after the
    // start: the program is started afresh for each, since it keeps the orders it made.
    for (int c = 0; c < kestrum::fieldmap::DataColumns; ++c) {
        samples.clear();
        const int column = kestrum::fieldlayout::columnOfChoice(c);
        for (int r = 0; r < reps; ++r) {
            restart();
            w->cmb_Sort->setListIndex((c + 1) % kestrum::fieldmap::DataColumns);
            samples.push_back(timeMs([&] { w->cmb_Sort->setListIndex(c); }));
            expectSortedBy(column);
        }
        double reference = 0;
        if (original && (n <= 10000 || c == 0)) {
            w->cmb_Sort->setListIndex((c + 1) % kestrum::fieldmap::DataColumns);
            reference = bubbleMs(column);
        }
        report("first sort by " + kestrum::fieldlayout::choiceTexts().at(c), n, samples, view.resetMs,
               qt.sortMs[size_t(column - 1)], reference);
    }

    // The same sorts once the program has waited a moment for the user, as a user's first
    // click comes: the orders by every column are made meanwhile.
    restart();
    QTest::qWait(1000);
    for (int c = 0; c < kestrum::fieldmap::DataColumns; ++c) {
        samples.clear();
        const int column = kestrum::fieldlayout::columnOfChoice(c);
        for (int r = 0; r < reps; ++r) {
            w->cmb_Sort->setListIndex((c + 1 + r) % kestrum::fieldmap::DataColumns == c
                                          ? (c + 2) % kestrum::fieldmap::DataColumns
                                          : (c + 1 + r) % kestrum::fieldmap::DataColumns);
            samples.push_back(timeMs([&] { w->cmb_Sort->setListIndex(c); }));
            expectSortedBy(column);
        }
        report("sort by " + kestrum::fieldlayout::choiceTexts().at(c) + ", at rest", n, samples, view.resetMs,
               qt.sortMs[size_t(column - 1)]);
    }

    // Typing in the search box, one key at a time.
    w->cmb_Search->setListIndex(0);
    samples.clear();
    const QString typed = "Kolamaripa";
    for (int r = 0; r < reps; ++r) {
        w->txt_Search->clear();
        for (QChar ch : typed.left(3 + r % 4))
            samples.push_back(timeMs([&] {
                QTest::sendKeyEvent(QTest::Click, w->txt_Search, Qt::Key_unknown, QString(ch), Qt::NoModifier);
            }));
    }
    expect(w->lst_Main(1).SelectedItem() >= 1, QStringLiteral("the search found no item"));
    report("search keystroke", n, samples, view.moveMs);
    w->cmb_Search->setListIndex(kestrum::fieldlayout::ShowAllChoice);
    samples.clear();
    for (int r = 0; r < reps; ++r) {
        // From a list sorted by another column, so that there is something to show.
        w->cmb_Sort->setListIndex(1 + r % (kestrum::fieldmap::DataColumns - 1));
        samples.push_back(timeMs([&] { w->cmb_Search->setListIndex(kestrum::fieldlayout::ShowAllChoice); }));
    }
    expect(w->lst_Main(1).Count() == n, QStringLiteral("show all does not show every record"));
    report("show all", n, samples, view.resetMs);

    if (longField > 0) {
        // The record with the long field: a click on it, Edit, and Save (which returns to the list).
        const auto longRecord = [&] {
            for (int i = 1; i <= w->lst_Main(1).Count(); ++i)
                if (w->lst_Main(1).ListItems(i).column(0) == QLatin1String("1"))
                    return i;
            return 1;
        };
        std::vector<double> clicks, edits, saves;
        for (int r = 0; r < reps; ++r) {
            w->setCurrentItem(longRecord() % w->lst_Main(1).Count() + 1);
            clicks.push_back(timeMs([&] {
                const QModelIndex index = w->lstView->model()->index(longRecord() - 1, 1);
                QTest::mouseClick(w->lstView->viewport(), Qt::LeftButton, {}, w->lstView->visualRect(index).center());
            }));
            edits.push_back(timeMs([&] { w->cmd_Edit->press(); }));
            frmadd *add = frmadd::instance();
            add->txt_infos(3)->setTextByProgram(QStringLiteral("21000000%1").arg(r));
            saves.push_back(timeMs([&] { add->cmd_Save->press(); }));
        }
        report("click the long record", n, clicks);
        report("edit the long record", n, edits);
        report("save the long record", n, saves);
    }

    // Deleting: the first record of the book as it stands (one fewer each time), then all
    // records of a fresh copy. The row-by-row original syncs once per row: too slow to
    // run beyond 1000 records.
    const bool withReference = original && n <= 1000;
    restart();
    samples.clear();
    for (int r = 0; r < reps; ++r) {
        w->cmb_Sort->setListIndex(6);
        // The record whose Id is 1: every later record moves down.
        for (int i = 1; i <= w->lst_Main(1).Count(); ++i)
            if (w->lst_Main(1).ListItems(i).column(0) == QLatin1String("1"))
                w->setCurrentItem(i);
        const int before = w->lst_Main(0).Count();
        samples.push_back(timeMs([&] { w->cmd_Delete->press(); }));
        expect(w->lst_Main(0).Count() == before - 1 && w->lst_Main(1).Count() == before - 1,
               QStringLiteral("delete did not remove one record"));
    }
    double reference = 0;
    if (withReference) {
        const QString copy = QDir(dir.path()).filePath("reference.mdb");
        copyBook(pristine, copy);
        reference = rowByRowDeleteMs(copy, false);
        QFile::remove(copy);
    }
    report("delete the first", n, samples, write.deleteFirstMs + view.resetMs, 0, reference);

    // Saving, on the book that the deletes left a little short of full: new records
    // through New, then changes through Edit (each returns to the main window).
    w->cmd_New->press();
    frmadd *add = frmadd::instance();
    samples.clear();
    for (int r = 0; r < reps; ++r) {
        add->txt_infos(1)->setTextByProgram(QStringLiteral("Bench"));
        add->txt_infos(2)->setTextByProgram(QStringLiteral("Newcomer %1").arg(r));
        add->txt_infos(3)->setTextByProgram(QStringLiteral("2100000000"));
        const int before = w->lst_Main(0).Count();
        samples.push_back(timeMs([&] { add->cmd_Save->press(); }));
        expect(w->lst_Main(0).Count() == before + 1, QStringLiteral("save did not add the record"));
    }
    add->cmd_Main->press();
    report("save a new record", n, samples, write.appendMs + view.resetMs);
    samples.clear();
    for (int r = 0; r < reps; ++r) {
        w->setCurrentItem(1 + r);
        w->cmd_Edit->press();
        const QString address = QStringLiteral("Changed address %1").arg(r);
        add->txt_infos(6)->setTextByProgram(address);
        samples.push_back(timeMs([&] { add->cmd_Save->press(); }));
        bool stored = false;
        for (const auto &item : w->lst_Main(0))
            stored = stored || item.column(kestrum::fieldmap::DataColumns - 1) == address;
        expect(stored && w->isVisible(), QStringLiteral("save did not store the change"));
    }
    report("save an edit", n, samples, write.updateMs + view.resetMs);

    samples.clear();
    for (int r = 0; r < reps; ++r) {
        restart();
        samples.push_back(timeMs([&] { w->cmd_Del_All->press(); }));
        expect(w->lst_Main(0).isEmpty() && w->lst_Main(1).isEmpty(), QStringLiteral("delete all left records"));
    }
    reference = 0;
    if (withReference) {
        const QString copy = QDir(dir.path()).filePath("reference.mdb");
        copyBook(pristine, copy);
        reference = rowByRowDeleteMs(copy, true);
        QFile::remove(copy);
    }
    report("delete all", n, samples, write.deleteAllMs, 0, reference);

    Module::Unload();
}

// A line of /proc/PID/status in kB ("VmHWM:   123 kB"), or -1.
qint64 statusKb(qint64 pid, const char *key)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The processor time a process has used so far, in clock ticks.
qint64 cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Fields after the name in parentheses: state is field 3, utime 14, stime 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

// Peak memory of the program itself: the built program copied beside a full book, run
// offscreen until it shows the list and then sits idle (no processor time for a second),
// its peak resident size read from /proc. Median of reps runs, in MiB.
int memoryMode(const QString &program, int n, int reps)
{
    QTemporaryDir dir;
    const QString copy = QDir(dir.path()).filePath(QStringLiteral("kestrum"));
    copyBook(program, copy);
    QFile::setPermissions(copy, QFile::permissions(program));
    makeBook(QDir(dir.path()).filePath("Main.mdb"), n, 0);
    std::vector<double> peaks;
    for (int r = 0; r < reps; ++r) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.start(copy, {});
        if (!process.waitForStarted())
            fail(QStringLiteral("cannot start %1").arg(program));
        const qint64 pid = process.processId();
        qint64 lastTicks = -1;
        QElapsedTimer idle, total;
        idle.start();
        total.start();
        while (idle.elapsed() < 1000) {
            if (process.waitForFinished(50))
                fail(QStringLiteral("%1 ended with %2 before it showed the list: %3")
                         .arg(program)
                         .arg(process.exitCode())
                         .arg(QString::fromLocal8Bit(process.readAllStandardError())));
            const qint64 ticks = cpuTicks(pid);
            if (ticks != lastTicks) {
                lastTicks = ticks;
                idle.restart();
            }
            if (total.elapsed() > 60000)
                fail(QStringLiteral("%1 never came to rest").arg(program));
        }
        const qint64 peak = statusKb(pid, "VmHWM:");
        const qint64 resident = statusKb(pid, "VmRSS:");
        process.kill();
        process.waitForFinished();
        if (peak <= 0)
            fail(QStringLiteral("no VmHWM for process %1").arg(pid));
        std::fprintf(stderr, "  run %d: peak %.1f MiB, resident at rest %.1f MiB\n", r + 1, double(peak) / 1024.0,
                     double(resident) / 1024.0);
        peaks.push_back(double(peak) / 1024.0);
    }
    std::printf("Peak memory of %s with %d contacts (VmHWM, median of %d runs): %.1f MiB\n", qPrintable(program), n,
                reps, median(peaks));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // The windows are timed offscreen, whatever display there is.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<int> sizes{1000, 10000, 32767};
    int reps = 7;
    int longField = 0;
    bool original = false;
    QString memoryOf;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--original") {
            original = true;
        } else if (args[i] == "--sizes" && hasValue) {
            sizes.clear();
            for (const QString &s : args[++i].split(','))
                sizes << s.toInt();
        } else if (args[i] == "--reps" && hasValue) {
            reps = std::max(1, args[++i].toInt());
        } else if (args[i] == "--long-field" && hasValue) {
            longField = std::max(0, args[++i].toInt());
        } else if (args[i] == "--memory" && hasValue) {
            memoryOf = args[++i];
        } else {
            fail(QStringLiteral("unknown argument %1").arg(args[i]));
        }
    }
    if (!memoryOf.isEmpty())
        return memoryMode(memoryOf, sizes.value(sizes.size() - 1, 32767), reps);

    // Questions are answered with their first button. Any other message is a failure
    // (an error, or a refusal), and so is the program's end: the run stops there.
    ui::setMsgBoxHandler([](const QString &text, ui::Buttons b, const QString &) {
        if (b == ui::Buttons::OK)
            fail(QStringLiteral("the program said: %1").arg(text));
        return b == ui::Buttons::YesNo ? ui::Answer::Yes : ui::Answer::OK;
    });
    ui::setBeepHandler([] {});
    ui::program::setEndHandler([](int code) { fail(QStringLiteral("the program ended with %1").arg(code)); });

    for (int n : sizes)
        benchSize(n, reps, longField, original);

    // ours / floor: how far above the least the action could cost; default / ours: how
    // much faster than the default Qt approach; original / ours: than the original program.
    std::printf("| action | records | median ms | floor ms | ours / floor | default Qt ms | default / ours |%s\n"
                "|---|---:|---:|---:|---:|---:|---:|%s\n",
                original ? " original ms | original / ours |" : "", original ? "---:|---:|" : "");
    // An empty cell for a figure that was not measured.
    const auto cell = [](double value, int decimals, const char *suffix = "") {
        return value > 0 ? QString::number(value, 'f', decimals) + QString::fromUtf8(suffix) : QString();
    };
    for (const Result &r : results) {
        std::printf("| %s | %d | %.2f | %s | %s | %s | %s |", qPrintable(r.action), r.size, r.ms,
                    qPrintable(cell(r.floorMs, 2)), qPrintable(cell(r.floorMs > 0 ? r.ms / r.floorMs : 0, 2, "×")),
                    qPrintable(cell(r.defaultMs, 1)),
                    qPrintable(cell(r.defaultMs > 0 ? r.defaultMs / r.ms : 0, 0, "×")));
        if (original)
            std::printf(" %s | %s |", qPrintable(cell(r.originalMs, 0)),
                        qPrintable(cell(r.originalMs > 0 ? r.originalMs / r.ms : 0, 0, "×")));
        std::printf("\n");
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("\nPeak memory of the benchmark process (resident): %.1f MiB\n", double(usage.ru_maxrss) / 1024.0);
    return 0;
}
