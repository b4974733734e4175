#pragma once

// The engine's errors put in the program's words, shared by the engine's files.
#include "data/Engine.h"

namespace kestrum::engine {

// An error from an SQLite result code and its own text, after what was being done.
EngineError makeError(int code, const QString &engineText, const QString &what);
// The start of every message about the file as a whole.
QString aboutFile(const QString &path);
// The one-line fix for Ids out of step, for the sqlite3 shell.
QString renumberFix();

} // namespace kestrum::engine
