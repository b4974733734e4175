#pragma once

#include <QString>

namespace Module {

// Program start: opens Main.mdb in the program's folder and shows the main
// window. Returns 0 when the window is up; otherwise the error was shown and
// the program should end with the returned code.
int Main(const QString &programFolder = QString());

// Ends a run without ending the process: closes the windows and the phone book.
void Unload();

} // namespace Module
