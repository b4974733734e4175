/*
 * Each accessor returns a function-local static, built on its first call and then shared by every
 * caller.
 */
#include "data/Module.h"

namespace Module {

QString &ProgramFolder()
{
    static QString folder;
    return folder;
}

kestrum::Workspace &MainWorkspace()
{
    static kestrum::Workspace workspace;
    return workspace;
}

kestrum::Database &MainDatabase()
{
    static kestrum::Database database;
    return database;
}

} // namespace Module
