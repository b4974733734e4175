// Creates an empty phone book at the given path unless a file is already there.
#include "data/Schema.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PATH\n", argv[0]);
        return 2;
    }
    // Never touch an existing phone book, nor make one through a link that leads nowhere.
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(argv[1], error)))
        return 0;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK
        || sqlite3_exec(db, kestrum::CreateTableSql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "makebook: %s\n", db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return 1;
    }
    sqlite3_close(db);
    return 0;
}
