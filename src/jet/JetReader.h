#pragma once

#include <QString>

#include <array>
#include <optional>
#include <vector>

// Reads the phone book table TableT out of a database file of the Jet engine, version 3 (Access 97) or
// 4 (Access 2000 to 2003): the older phone book file, also named Main.mdb.
namespace kestrum::jet {

// One row of TableT: the Id as text, then Surname, Name, Phone1, Phone2, Phone3, Address, Date.
using Row = std::array<QString, 8>;

// Reads every row of TableT, in the table's stored order, into rows. A field that holds no value comes
// back empty. codePage, when given, replaces the code page that a Jet 3 file's header names for its text
// (Jet 4 text is Unicode and takes none). The Ids must run 1, 2, 3 ... N (at most 32767) in that order
// and N must be the row count of the table's definition. On any fault the answer is a sentence saying
// what is wrong, naming the page and slot where it lies, and rows is left empty. The file is only read.
std::optional<QString> readJetPhoneBook(const QString &path, std::optional<int> codePage, std::vector<Row> &rows);

} // namespace kestrum::jet
