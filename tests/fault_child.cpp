// Runs one change of a phone book in a process of its own, so that a test can
// kill it part-way. Usage: fault_child <phone book file> <action>
// Prints "go" once the book is open and the change starts, then "done <ms>"
// once it is written.
#include "Deleting.h"
#include "Module.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>
#include <map>

using namespace kestrum;

namespace {

using Action = std::function<Status(Database &)>;

// The changes a test can interrupt, by name.
const std::map<QString, Action> &actions()
{
    static const std::map<QString, Action> all{
        {QStringLiteral("delete-first"), [](Database &db) { return deleteRecord(db, 1); }},
        {QStringLiteral("delete-all"), [](Database &db) { return deleteAllRecords(db); }},
    };
    return all;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const auto action = args.size() == 3 ? actions().find(args[2]) : actions().end();
    if (action == actions().end()) {
        std::fprintf(stderr, "usage: fault_child <phone book file> <action>\nactions:");
        for (const auto &[name, run] : actions())
            std::fprintf(stderr, " %s", qPrintable(name));
        std::fprintf(stderr, "\n");
        return 2;
    }

    // Opened as the program opens its phone book.
    Module::MainWorkspace() = Workspace::CreateWorkspace(QStringLiteral("My"), QStringLiteral("Admin"), QString());
    if (Status e = Module::MainWorkspace().OpenDatabase(args[1], Module::MainDatabase())) {
        std::fprintf(stderr, "%s\n", qPrintable(e->message()));
        return 1;
    }
    std::puts("go");
    std::fflush(stdout);
    QElapsedTimer timer;
    timer.start();
    if (Status e = action->second(Module::MainDatabase())) {
        std::fprintf(stderr, "%s\n", qPrintable(e->message()));
        return 1;
    }
    std::printf("done %lld\n", static_cast<long long>(timer.elapsed()));
    std::fflush(stdout);
    Module::MainDatabase().close();
    return 0;
}
