#pragma once

// The phone book's one table, as the build and the tests create it.
namespace kestrum {
inline constexpr const char *CreateTableSql =
    "CREATE TABLE TableT (Id INTEGER NOT NULL, Surname TEXT, Name TEXT, Phone1 TEXT, Phone2 TEXT, "
    "Phone3 TEXT, Address TEXT, Date TEXT)";
} // namespace kestrum
