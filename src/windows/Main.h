#pragma once

#include "data/Engine.h"

#include <QString>

namespace Module {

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
