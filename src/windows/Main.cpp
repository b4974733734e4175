#include "Main.h"

#include "MessageBox.h"
#include "Module.h"
#include "frmMain.h"
#include "frmadd.h"

#include <QCoreApplication>
#include <QDir>

namespace Module {

int Main(const QString &programFolder)
{
    const QString folder = programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder;
    ProgramFolder() = folder;
    MainWorkspace() = kestrum::Workspace::CreateWorkspace(QStringLiteral("My"), QStringLiteral("Admin"), QString());
    if (kestrum::Status e = MainWorkspace().OpenDatabase(QDir(folder).filePath(QStringLiteral("Main.mdb")),
                                                         MainDatabase())) {
        ui::msgBox(e->message());
        return 1;
    }
    frmMain *main = frmMain::create();
    main->Form_Load();
    main->show();
    return 0;
}

void Unload()
{
    delete frmadd::instance();
    delete frmMain::instance();
    MainDatabase().close();
    resetFlags();
}

} // namespace Module
