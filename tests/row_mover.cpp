// Another program writing the phone book all the while: it moves the first record
// to the end, again and again, keeping the Ids 1..N in table order, until its time is up.
//   row_mover BOOK MILLISECONDS SECONDS
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: row_mover BOOK MILLISECONDS SECONDS\n");
        return 2;
    }
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 1;
    sqlite3_busy_timeout(db, 2000);
    // Its own writes need not survive a power cut: only how often they come counts.
    sqlite3_exec(db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    const auto pause = std::chrono::milliseconds(std::atoi(argv[2]));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[3]));
    const char *move = "BEGIN IMMEDIATE;"
                       "INSERT INTO TableT (rowid, Id, Surname, Name, Phone1, Phone2, Phone3, Address, Date) "
                       "SELECT (SELECT max(rowid) + 1 FROM TableT), (SELECT count(*) + 1 FROM TableT), Surname, "
                       "Name, Phone1, Phone2, Phone3, Address, Date FROM TableT ORDER BY rowid LIMIT 1;"
                       "DELETE FROM TableT WHERE rowid = (SELECT min(rowid) FROM TableT);"
                       "UPDATE TableT SET Id = Id - 1;"
                       "COMMIT;";
    int moves = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (sqlite3_exec(db, move, nullptr, nullptr, nullptr) == SQLITE_OK)
            ++moves;
        else
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        std::this_thread::sleep_for(pause);
    }
    sqlite3_close(db);
    std::printf("%d\n", moves);
    return 0;
}
