#pragma once

#include "data/Engine.h"

// Program-wide state: the program's folder, the engine session and the open phone book.
namespace Module {

// The folder of the running program, where Main.mdb and any comN links lie.
QString &ProgramFolder();

kestrum::Workspace &MainWorkspace();
kestrum::Database &MainDatabase();

} // namespace Module
