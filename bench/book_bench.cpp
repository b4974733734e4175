// Times kestrum-book as the user runs it: importing 30,000 contacts from one
// vCard file into an empty phone book, and exporting a full book of 32767 to
// vCard and to CSV. Prints the median of each in milliseconds.
//
// Usage: kestrum_book_bench [--reps 5]
#include "data/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int ImportContacts = 30000;
constexpr int FullBook = 32767;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

void sql(const QString &book, const char *statements)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(book.toUtf8().constData(), &db) != SQLITE_OK
        || sqlite3_exec(db, statements, nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "book_bench: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    sqlite3_close(db);
}

void makeBook(const QString &book, bool full)
{
    QFile::remove(book);
    sql(book, kestrum::CreateTableSql);
    if (full)
        sql(book, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 32767) "
                  "INSERT INTO TableT SELECT i, 'Παπαδόπουλος ' || i, 'Γιώργος', '210 ' || (1000000 + i), "
                  "'                      -', '697 ' || (2000000 + i), 'Ermou ' || i || ', 10563 Athens', '01/01/00' "
                  "FROM n");
}

// Cards as phones write them: a name, three numbers of which one is a second mobile, an address.
QByteArray cards(int count)
{
    QByteArray out;
    for (int i = 1; i <= count; ++i) {
        const QByteArray n = QByteArray::number(i);
        out += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Surname" + n + ";Name;;;\r\nFN:Name Surname" + n
               + "\r\n"
                 "TEL;TYPE=HOME,VOICE:210 "
               + n + "\r\nTEL;TYPE=CELL:697 " + n + "\r\nTEL;TYPE=CELL:698 " + n
               + "\r\n"
                 "ADR;TYPE=HOME:;;Ermou "
               + n + ";Athens;;10563;Greece\r\nEND:VCARD\r\n";
    }
    return out;
}

// Processor time of the ended children so far, user and system, in milliseconds.
double childrenCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

struct Timing {
    std::vector<double> wall, cpu;
};

// Runs kestrum-book once, noting its wall-clock time (what the user waits) and
// its processor time (which other work on a busy machine does not inflate).
void run(const QStringList &args, Timing &timing)
{
    const double cpuBefore = childrenCpuMs();
    QProcess p;
    p.setStandardErrorFile(QProcess::nullDevice()); // its progress reports
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral(KESTRUM_BOOK), args);
    p.waitForFinished(-1);
    timing.wall.push_back(double(t.nsecsElapsed()) / 1e6);
    timing.cpu.push_back(childrenCpuMs() - cpuBefore);
    p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "book_bench: kestrum-book %s failed\n", qPrintable(args.join(QLatin1Char(' '))));
        std::exit(1);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    int reps = 5;
    if (const qsizetype at = args.indexOf(QStringLiteral("--reps")); at >= 0 && at + 1 < args.size())
        reps = std::max(1, args[at + 1].toInt());

    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("Main.mdb"));
    const QString vcf = dir.filePath(QStringLiteral("in.vcf"));
    QFile in(vcf);
    if (!in.open(QIODevice::WriteOnly) || in.write(cards(ImportContacts)) < 0)
        return 1;
    in.close();

    Timing imports, vcards, csvs;
    for (int r = 0; r < reps; ++r) {
        makeBook(book, false);
        run({QStringLiteral("--book"), book, QStringLiteral("import"), vcf}, imports);
    }
    makeBook(book, true);
    for (int r = 0; r < reps; ++r) {
        for (auto [name, timing] : {std::pair{"out.vcf", &vcards}, std::pair{"out.csv", &csvs}})
            run({QStringLiteral("--book"), book, QStringLiteral("export"), dir.filePath(QLatin1String(name))}, *timing);
    }
    std::printf("| action | contacts | median ms | median processor ms |\n|---|---:|---:|---:|\n");
    auto line = [](const char *action, int contacts, const Timing &t) {
        std::printf("| %s | %d | %.0f | %.0f |\n", action, contacts, median(t.wall), median(t.cpu));
    };
    line("import from one vCard file", ImportContacts, imports);
    line("export to vCard", FullBook, vcards);
    line("export to CSV", FullBook, csvs);
    std::printf("(%d runs each, the whole program from start to end)\n", reps);
    return 0;
}
