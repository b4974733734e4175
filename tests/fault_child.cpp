// Runs one change of a phone book in a process of its own, so that a test can
// kill it part-way. Usage:
//   fault_child <phone book file> <action> [<n>]
// Prints "go" once the book is open and the change starts, then
// "done <ms> <moments> <first>" once it is written: moments counts the calls
// that changed a file of the book (writes, truncations, deletions) during the
// change, and first is the first of them that wrote the book file itself
// rather than its journal (0 when none did). With n, the child stops instead
// just before the n-th such call, prints "stop <n> <call> <file>" and waits to
// be killed. A message box prints "box <text>" and takes its first button; an
// engine error ends the child with code 1, as it ends the program.
//
// The save actions go through the real windows: the program starts on the
// book (which must be named Main.mdb), New or Edit opens the entry window,
// the boxes are filled and Save is pressed. The environment variable
// FAULT_CHILD_TODAY (yyyy-mm-dd) sets the day a save stores.
#include "data/Deleting.h"
#include "data/Module.h"
#include "data/PhoneRecord.h"
#include "windows/Main.h"
#include "windows/controls/MessageBox.h"
#include "windows/frmMain.h"
#include "windows/frmadd.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <unistd.h>

using namespace kestrum;

namespace {

// ------------------------------------------------------------ stop points
//
// A VFS in front of the system's one: every call that changes a file counts
// as a moment, and the child can stop just before any of them. Only the
// calls made while the change runs are counted.

sqlite3_vfs *g_system = nullptr;
sqlite3_vfs g_counting;
bool g_armed = false;
int g_moments = 0;
int g_stopAt = 0;
int g_firstBookWrite = 0; // the first moment that changed the book file itself

struct CountingFile {
    sqlite3_file base;
    const char *kind; // "db", "journal" or "other"
    sqlite3_file *real() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};

CountingFile *counting(sqlite3_file *f)
{
    return reinterpret_cast<CountingFile *>(f);
}

void moment(const char *call, const char *kind)
{
    if (!g_armed)
        return;
    ++g_moments;
    if (g_firstBookWrite == 0 && std::strcmp(kind, "db") == 0)
        g_firstBookWrite = g_moments;
    if (g_moments != g_stopAt)
        return;
    std::printf("stop %d %s %s\n", g_moments, call, kind);
    std::fflush(stdout);
    for (;;)
        ::pause();
}

int fileClose(sqlite3_file *f)
{
    sqlite3_file *real = counting(f)->real();
    return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}
int fileRead(sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset)
{
    sqlite3_file *real = counting(f)->real();
    return real->pMethods->xRead(real, buffer, amount, offset);
}
int fileWrite(sqlite3_file *f, const void *buffer, int amount, sqlite3_int64 offset)
{
    moment("write", counting(f)->kind);
    sqlite3_file *real = counting(f)->real();
    return real->pMethods->xWrite(real, buffer, amount, offset);
}
int fileTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    moment("truncate", counting(f)->kind);
    sqlite3_file *real = counting(f)->real();
    return real->pMethods->xTruncate(real, size);
}
int fileSync(sqlite3_file *f, int flags)
{
    sqlite3_file *real = counting(f)->real();
    return real->pMethods->xSync(real, flags);
}
int fileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    sqlite3_file *real = counting(f)->real();
    return real->pMethods->xFileSize(real, size);
}
int fileLock(sqlite3_file *f, int lock)
{
    sqlite3_file *real = counting(f)->real();
    return real->pMethods->xLock(real, lock);
}
int fileUnlock(sqlite3_file *f, int lock)
{
    sqlite3_file *real = counting(f)->real();
    return real->pMethods->xUnlock(real, lock);
}
int fileCheckReservedLock(sqlite3_file *f, int *out)
{
    sqlite3_file *real = counting(f)->real();
    return real->pMethods->xCheckReservedLock(real, out);
}
int fileControl(sqlite3_file *f, int op, void *arg)
{
    sqlite3_file *real = counting(f)->real();
    return real->pMethods->xFileControl(real, op, arg);
}
int fileSectorSize(sqlite3_file *f)
{
    sqlite3_file *real = counting(f)->real();
    return real->pMethods->xSectorSize(real);
}
int fileDeviceCharacteristics(sqlite3_file *f)
{
    sqlite3_file *real = counting(f)->real();
    return real->pMethods->xDeviceCharacteristics(real);
}
int fileShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
{
    sqlite3_file *real = counting(f)->real();
    return real->pMethods->iVersion >= 2 && real->pMethods->xShmMap
               ? real->pMethods->xShmMap(real, region, size, extend, out)
               : SQLITE_IOERR;
}
int fileShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    sqlite3_file *real = counting(f)->real();
    return real->pMethods->iVersion >= 2 && real->pMethods->xShmLock ? real->pMethods->xShmLock(real, offset, n, flags)
                                                                     : SQLITE_IOERR;
}
void fileShmBarrier(sqlite3_file *f)
{
    sqlite3_file *real = counting(f)->real();
    if (real->pMethods->iVersion >= 2 && real->pMethods->xShmBarrier)
        real->pMethods->xShmBarrier(real);
}
int fileShmUnmap(sqlite3_file *f, int deleteFlag)
{
    sqlite3_file *real = counting(f)->real();
    return real->pMethods->iVersion >= 2 && real->pMethods->xShmUnmap ? real->pMethods->xShmUnmap(real, deleteFlag)
                                                                      : SQLITE_OK;
}
int fileFetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out)
{
    sqlite3_file *real = counting(f)->real();
    if (real->pMethods->iVersion >= 3 && real->pMethods->xFetch)
        return real->pMethods->xFetch(real, offset, amount, out);
    *out = nullptr;
    return SQLITE_OK;
}
int fileUnfetch(sqlite3_file *f, sqlite3_int64 offset, void *page)
{
    sqlite3_file *real = counting(f)->real();
    return real->pMethods->iVersion >= 3 && real->pMethods->xUnfetch ? real->pMethods->xUnfetch(real, offset, page)
                                                                     : SQLITE_OK;
}

const sqlite3_io_methods CountingMethods = {
    3,
    fileClose,
    fileRead,
    fileWrite,
    fileTruncate,
    fileSync,
    fileSize,
    fileLock,
    fileUnlock,
    fileCheckReservedLock,
    fileControl,
    fileSectorSize,
    fileDeviceCharacteristics,
    fileShmMap,
    fileShmLock,
    fileShmBarrier,
    fileShmUnmap,
    fileFetch,
    fileUnfetch,
};

int vfsOpen(sqlite3_vfs *, const char *name, sqlite3_file *f, int flags, int *outFlags)
{
    CountingFile *file = counting(f);
    file->base.pMethods = nullptr;
    file->kind = (flags & SQLITE_OPEN_MAIN_DB) ? "db" : (flags & SQLITE_OPEN_MAIN_JOURNAL) ? "journal" : "other";
    sqlite3_file *real = file->real();
    std::memset(real, 0, size_t(g_system->szOsFile));
    const int rc = g_system->xOpen(g_system, name, real, flags, outFlags);
    // A file that the system's VFS did not open needs no closing.
    if (real->pMethods)
        file->base.pMethods = &CountingMethods;
    return rc;
}

int vfsDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    moment("delete", std::strstr(name, "-journal") ? "journal" : "other");
    return g_system->xDelete(g_system, name, syncDir);
}

int vfsAccess(sqlite3_vfs *, const char *name, int flags, int *out)
{
    return g_system->xAccess(g_system, name, flags, out);
}

int vfsFullPathname(sqlite3_vfs *, const char *name, int size, char *out)
{
    return g_system->xFullPathname(g_system, name, size, out);
}

// Every file of the process goes through the counting VFS from here on.
void installCountingVfs()
{
    g_system = sqlite3_vfs_find(nullptr);
    g_counting = *g_system;
    g_counting.szOsFile = int(sizeof(CountingFile)) + g_system->szOsFile;
    g_counting.zName = "counting";
    g_counting.pNext = nullptr;
    g_counting.xOpen = vfsOpen;
    g_counting.xDelete = vfsDelete;
    g_counting.xAccess = vfsAccess;
    g_counting.xFullPathname = vfsFullPathname;
    // The rest (randomness, sleep, time, dlopen, system calls) stay the
    // system's; they use their VFS argument only for its pAppData, copied above.
    sqlite3_vfs_register(&g_counting, 1);
}

// ------------------------------------------------------------ actions

void go()
{
    std::puts("go");
    std::fflush(stdout);
    g_moments = 0;
    g_firstBookWrite = 0;
    g_armed = true;
}

using Action = std::function<Status(Database &)>;

// Changes made through the data functions, on a book opened as the program opens it.
const std::map<QString, Action> &dataActions()
{
    static const std::map<QString, Action> all{
        {QStringLiteral("delete-first"),
         [](Database &db) {
             bool changed = false;
             return deleteRecord(db, 1, changed);
         }},
        {QStringLiteral("delete-all"),
         [](Database &db) {
             bool changed = false;
             return deleteAllRecords(db, changed);
         }},
    };
    return all;
}

int runDataAction(const QString &book, const Action &action)
{
    Module::MainWorkspace() = Workspace::CreateWorkspace(QStringLiteral("My"), QStringLiteral("Admin"), QString());
    if (Status e = Module::MainWorkspace().OpenDatabase(book, Module::MainDatabase())) {
        std::fprintf(stderr, "%s\n", qPrintable(e->message()));
        return 1;
    }
    go();
    QElapsedTimer timer;
    timer.start();
    if (Status e = action(Module::MainDatabase())) {
        std::fprintf(stderr, "%s\n", qPrintable(e->message()));
        return 1;
    }
    g_armed = false;
    std::printf("done %lld %d %d\n", static_cast<long long>(timer.elapsed()), g_moments, g_firstBookWrite);
    std::fflush(stdout);
    Module::MainDatabase().close();
    return 0;
}

// Boxes 1 to 6 of the saved record (Name, Surname, Home, Job, Mobile, Address).
const QStringList SavedBoxes{
    QStringLiteral("Ελένη"),       QStringLiteral("Ζαχαρίου"),    QStringLiteral("210 1234567"),
    QStringLiteral("2310 765432"), QStringLiteral("697 1234567"), QStringLiteral("Ερμού 1; Αθήνα"),
};

// save-new: a new record; save-edit: the record in the middle of the table
// (Id (n + 1) / 2) changed.
int runSave(const QString &book, bool editing)
{
    if (QFileInfo(book).fileName() != QStringLiteral("Main.mdb")) {
        std::fprintf(stderr, "the save actions need a book named Main.mdb\n");
        return 2;
    }
    if (const int code = Module::Main(QFileInfo(book).absolutePath()))
        return code;
    frmMain *main = frmMain::instance();
    if (editing) {
        const QString id = QString::number((main->lst_Main(0).Count() + 1) / 2);
        const auto &items = main->lst_Main(1);
        const auto it =
            std::find_if(items.begin(), items.end(), [&](const ContactItem &i) { return i.column(0) == id; });
        if (it == items.end()) {
            std::fprintf(stderr, "no record %s to change\n", qPrintable(id));
            return 2;
        }
        main->setCurrentItem(int(it - items.begin()) + 1);
        main->cmd_Edit->press();
    } else {
        main->cmd_New->press();
    }
    frmadd *add = frmadd::instance();
    for (int i = 1; i <= 6; ++i)
        add->txt_infos(i)->setTextByProgram(SavedBoxes[i - 1]);

    go();
    QElapsedTimer timer;
    timer.start();
    add->cmd_Save->press();
    g_armed = false;
    std::printf("done %lld %d %d\n", static_cast<long long>(timer.elapsed()), g_moments, g_firstBookWrite);
    std::fflush(stdout);
    Module::Unload();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrum"));
    const QStringList args = QCoreApplication::arguments();
    const QStringList windowActions{QStringLiteral("save-new"), QStringLiteral("save-edit")};
    const bool known = args.size() >= 3 && (dataActions().count(args[2]) || windowActions.contains(args[2]));
    bool stopOk = true;
    if (args.size() == 4)
        g_stopAt = args[3].toInt(&stopOk);
    if (!known || args.size() > 4 || !stopOk || g_stopAt < 0) {
        std::fprintf(stderr, "usage: fault_child <phone book file> <action> [<n>]\nactions:");
        for (const auto &[name, run] : dataActions())
            std::fprintf(stderr, " %s", qPrintable(name));
        for (const QString &name : windowActions)
            std::fprintf(stderr, " %s", qPrintable(name));
        std::fprintf(stderr, "\n");
        return 2;
    }

    const QDate today = QDate::fromString(qEnvironmentVariable("FAULT_CHILD_TODAY"), Qt::ISODate);
    if (today.isValid())
        kestrum::setTodayForTests(today);
    installCountingVfs();
    ui::setMsgBoxHandler([](const QString &text, ui::Buttons buttons, const QString &) {
        std::printf("box %s\n", qPrintable(QString(text).replace(QLatin1Char('\n'), QLatin1String("\\n"))));
        std::fflush(stdout);
        return buttons == ui::Buttons::YesNo ? ui::Answer::Yes : ui::Answer::OK;
    });

    if (windowActions.contains(args[2]))
        return runSave(args[1], args[2] == QStringLiteral("save-edit"));
    return runDataAction(args[1], dataActions().at(args[2]));
}
