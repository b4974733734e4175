#pragma once

#include "data/Engine.h"

#include <QString>

// The program's start and end, and what its windows share for the whole run.
namespace Module {

// The table held no record at the last load.
inline bool DatabaseEmpty = false;
// The entry window edits an existing record (true) or takes a new one.
inline bool EditMode = false;
// Id of the record chosen for editing or deleting.
inline qint16 SelectedId = 0;
// The next show-all must rebuild the display list even in search mode.
inline bool ReloadPending = false;

// Back to the state of a fresh start (used when a run ends).
void resetFlags();

// Program start: opens Main.mdb in the program's folder and shows the main
// window. Returns 0 when the window is up; otherwise the error was shown and
// the program should end with the returned code.
int Main(const QString &programFolder = QString());

// Opens the phone book again at its path, as at start, once another program put
// another file there; the error when that file cannot be opened.
kestrum::Status openBookAgain();

// Ends a run without ending the process: closes the windows and the phone book.
void Unload();

// An error of the phone book that the program does not foresee: drops any
// half-done change, shows its number and description, and ends the program.
void fatal(const kestrum::EngineError &error);

} // namespace Module
