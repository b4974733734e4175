// Times the user's actions through the real main window, offscreen, on phone books
// of 1000, 10000 and 32767 records, beside the reference algorithms measured in the
// same run. Prints a table of medians in milliseconds.
//
// Usage: kestrum_bench [--sizes 1000,10000,32767] [--reps 7] [--long-field CHARS]
// With --long-field, record 1's address is that many characters long (a field put
// there with the sqlite3 shell, say), and opening and saving that record are timed too.
#include "data/Module.h"
#include "data/PhoneRecord.h"
#include "data/Schema.h"
#include "windows/Main.h"
#include "windows/controls/MessageBox.h"
#include "windows/controls/Program.h"
#include "windows/frmMain.h"
#include "windows/frmadd.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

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

// Runs one statement on an open connection with its texts bound in order.
void run(sqlite3_stmt *stmt, const QVariantList &values)
{
    sqlite3_reset(stmt);
    for (int i = 0; i < int(values.size()); ++i) {
        if (values[i].metaType().id() == QMetaType::LongLong || values[i].metaType().id() == QMetaType::Int) {
            sqlite3_bind_int64(stmt, i + 1, values[i].toLongLong());
        } else {
            const QByteArray text = values[i].toString().toUtf8();
            sqlite3_bind_text64(stmt, i + 1, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                SQLITE_UTF8);
        }
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) { }
}

sqlite3 *openBook(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    return db;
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
    sqlite3_exec(db, kestrum::CreateTableSql, nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO TableT VALUES (?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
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
        run(insert, values);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The reference sort: full bubble-sort passes over ids and keys, (n-1)^2 comparisons.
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

// The reference delete: the walk back from the last record, one row at a time,
// each write committed (and synced) on its own. Deletes the first record, or all.
double rowByRowDeleteMs(const QString &path, bool all)
{
    sqlite3 *db = openBook(path);
    std::vector<std::pair<qint64, QVariantList>> rows;
    sqlite3_stmt *read = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT rowid, Surname, Name, Phone1, Phone2, Phone3, Address, Date FROM TableT ORDER BY rowid",
                       -1, &read, nullptr);
    while (sqlite3_step(read) == SQLITE_ROW) {
        QVariantList texts;
        for (int c = 1; c <= 7; ++c)
            texts << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(read, c)));
        rows.push_back({sqlite3_column_int64(read, 0), texts});
    }
    sqlite3_finalize(read);

    QElapsedTimer t;
    t.start();
    sqlite3_stmt *del = nullptr;
    sqlite3_prepare_v2(db, "DELETE FROM TableT WHERE rowid = ?", -1, &del, nullptr);
    if (all) {
        for (const auto &r : rows)
            run(del, {r.first});
    } else {
        sqlite3_stmt *update = nullptr;
        sqlite3_prepare_v2(db,
                           "UPDATE TableT SET Surname=?, Name=?, Phone1=?, Phone2=?, Phone3=?, Address=?, Date=? "
                           "WHERE rowid=?",
                           -1, &update, nullptr);
        run(del, {rows.back().first});
        for (size_t i = rows.size() - 1; i-- > 0;)
            run(update, rows[i + 1].second + QVariantList{rows[i].first});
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
    double referenceMs; // 0 when there is none
};

std::vector<Result> results;

void report(const QString &action, int size, const std::vector<double> &samples, double referenceMs = 0)
{
    results.push_back({action, size, median(samples), referenceMs});
    std::fprintf(stderr, "  %-22s n=%-6d %9.2f ms\n", qPrintable(action), size, median(samples));
}

void benchSize(int n, int reps, int longField)
{
    QTemporaryDir dir;
    const QString book = QDir(dir.path()).filePath("Main.mdb");
    const QString pristine = QDir(dir.path()).filePath("pristine.mdb");
    makeBook(pristine, n, longField);
    QFile::copy(pristine, book);

    std::vector<double> samples;
    for (int r = 0; r < reps; ++r) {
        samples.push_back(timeMs([&] { Module::Main(dir.path()); }));
        if (r + 1 < reps)
            Module::Unload();
    }
    report("start", n, samples);
    frmMain *w = frmMain::instance();

    // The reference bubble sort on the same keys: for every column up to 10000 records,
    // for the surname alone at the largest size (it takes half a minute there).
    auto bubbleMs = [&](int column) {
        std::vector<qint16> ids;
        std::vector<QString> keys;
        for (const auto &item : w->lst_Main(1).items()) {
            ids.push_back(kestrum::idFromText(item.Text()));
            keys.push_back(item.column(column));
        }
        QElapsedTimer t;
        t.start();
        bubbleSort(ids, keys);
        return double(t.nsecsElapsed()) / 1e6;
    };

    auto restart = [&] {
        Module::Unload();
        QFile::remove(book);
        QFile::copy(pristine, book);
        Module::Main(dir.path());
        w = frmMain::instance();
    };

    // A first sort by each column, from a list sorted by another one: the program is
    // started afresh for each, since it remembers recent orders.
    for (int c = 0; c < kestrum::fieldmap::DataColumns; ++c) {
        samples.clear();
        for (int r = 0; r < reps; ++r) {
            restart();
            w->cmb_Sort->setListIndex((c + 1) % kestrum::fieldmap::DataColumns);
            samples.push_back(timeMs([&] { w->cmb_Sort->setListIndex(c); }));
        }
        double reference = 0;
        if (n <= 10000 || c == 0) {
            w->cmb_Sort->setListIndex((c + 1) % kestrum::fieldmap::DataColumns);
            reference = bubbleMs(kestrum::fieldmap::columnOfChoice(c));
        }
        report("sort by " + kestrum::fieldmap::choiceTexts().at(c), n, samples, reference);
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
    report("search keystroke", n, samples);
    w->cmb_Search->setListIndex(kestrum::fieldmap::ShowAllChoice);
    samples.clear();
    for (int r = 0; r < reps; ++r)
        samples.push_back(timeMs([&] { w->cmb_Search->setListIndex(kestrum::fieldmap::ShowAllChoice); }));
    report("show all", n, samples);

    if (longField > 0) {
        // The record with the long field: a click on it, Edit, and Save (which returns to the list).
        const auto longRecord = [&] {
            for (int i = 1; i <= w->lst_Main(1).Count(); ++i)
                if (w->lst_Main(1).ListItems(i).Text() == QLatin1String("1"))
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
    // records of a fresh copy. The row-by-row reference syncs once per row: too slow to
    // run beyond 1000 records.
    const bool withReference = n <= 1000;
    restart();
    samples.clear();
    for (int r = 0; r < reps; ++r) {
        w->cmb_Sort->setListIndex(6);
        w->setCurrentItem(1 + int(0));
        // The record whose Id is 1: every later record moves down.
        for (int i = 1; i <= w->lst_Main(1).Count(); ++i)
            if (w->lst_Main(1).ListItems(i).Text() == QLatin1String("1"))
                w->setCurrentItem(i);
        samples.push_back(timeMs([&] { w->cmd_Delete->press(); }));
    }
    double reference = 0;
    if (withReference) {
        const QString copy = QDir(dir.path()).filePath("reference.mdb");
        QFile::copy(pristine, copy);
        reference = rowByRowDeleteMs(copy, false);
        QFile::remove(copy);
    }
    report("delete the first", n, samples, reference);

    // Saving, on the book that the deletes left a little short of full: new records
    // through New, then changes through Edit (each returns to the main window).
    w->cmd_New->press();
    frmadd *add = frmadd::instance();
    samples.clear();
    for (int r = 0; r < reps; ++r) {
        add->txt_infos(1)->setTextByProgram(QStringLiteral("Bench"));
        add->txt_infos(2)->setTextByProgram(QStringLiteral("Newcomer %1").arg(r));
        add->txt_infos(3)->setTextByProgram(QStringLiteral("2100000000"));
        samples.push_back(timeMs([&] { add->cmd_Save->press(); }));
    }
    add->cmd_Main->press();
    report("save a new record", n, samples);
    samples.clear();
    for (int r = 0; r < reps; ++r) {
        w->setCurrentItem(1 + r);
        w->cmd_Edit->press();
        add->txt_infos(6)->setTextByProgram(QStringLiteral("Changed address %1").arg(r));
        samples.push_back(timeMs([&] { add->cmd_Save->press(); }));
    }
    report("save an edit", n, samples);

    samples.clear();
    for (int r = 0; r < reps; ++r) {
        restart();
        samples.push_back(timeMs([&] { w->cmd_Del_All->press(); }));
    }
    reference = 0;
    if (withReference) {
        const QString copy = QDir(dir.path()).filePath("reference.mdb");
        QFile::copy(pristine, copy);
        reference = rowByRowDeleteMs(copy, true);
        QFile::remove(copy);
    }
    report("delete all", n, samples, reference);

    Module::Unload();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QList<int> sizes{1000, 10000, 32767};
    int reps = 7;
    int longField = 0;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--sizes") {
            sizes.clear();
            for (const QString &s : args[i + 1].split(','))
                sizes << s.toInt();
        } else if (args[i] == "--reps") {
            reps = std::max(1, args[i + 1].toInt());
        } else if (args[i] == "--long-field") {
            longField = std::max(0, args[i + 1].toInt());
        }
    }
    // Questions are answered with their first button; nothing may end the benchmark.
    ui::setMsgBoxHandler([](const QString &, ui::Buttons b, const QString &) {
        return b == ui::Buttons::YesNo ? ui::Answer::Yes : ui::Answer::OK;
    });
    ui::setBeepHandler([] {});
    ui::program::setEndHandler([](int code) { std::fprintf(stderr, "program ended with %d\n", code); });

    for (int n : sizes)
        benchSize(n, reps, longField);

    std::printf("| action | records | median ms | reference ms | reference / ours |\n|---|---:|---:|---:|---:|\n");
    for (const Result &r : results) {
        if (r.referenceMs > 0)
            std::printf("| %s | %d | %.2f | %.0f | %.0f× |\n", qPrintable(r.action), r.size, r.ms, r.referenceMs,
                        r.referenceMs / r.ms);
        else
            std::printf("| %s | %d | %.2f | | |\n", qPrintable(r.action), r.size, r.ms);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("\nPeak memory (resident): %.1f MiB\n", double(usage.ru_maxrss) / 1024.0);
    return 0;
}
