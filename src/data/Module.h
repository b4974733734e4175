#pragma once

#include "data/Engine.h"

// Program-wide state: the engine session, the open phone book and the four
// flags that the windows share for the whole run.
namespace Module {

// The table held no record at the last load.
inline bool DatabaseEmpty = false;
// The entry window edits an existing record (true) or takes a new one.
inline bool EditMode = false;
// Id of the record chosen for editing or deleting.
inline qint16 SelectedId = 0;
// The next show-all must rebuild the display list even in search mode.
inline bool ReloadPending = false;

// The folder of the running program, where Main.mdb and any comN links lie.
QString &ProgramFolder();

kestrum::Workspace &MainWorkspace();
kestrum::Database &MainDatabase();

// Back to the state of a fresh start (used when a run ends).
void resetFlags();

} // namespace Module
