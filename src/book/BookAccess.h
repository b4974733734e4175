#pragma once

#include "data/Engine.h"

#include <functional>

// Reading the phone book the way every command needs.
namespace kestrum::book {

struct BookScan {
    int count = 0;
    QString idProblem; // the first record whose Id breaks 1, 2, 3 … in table order; empty when none
};

// Visits every record in table order, checking the Ids on the way.
[[nodiscard]] Status scanBook(const Database &db, const std::function<void(const Database::RawRow &)> &visit,
                              BookScan &scan);

// An engine error on one line, with its number.
QString describe(const EngineError &error);

} // namespace kestrum::book
