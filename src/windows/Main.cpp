#include "windows/Main.h"

#include "ProgramIcon.h"
#include "data/BookLock.h"
#include "data/Module.h"
#include "dialer/frmDIALER.h"
#include "windows/controls/MessageBox.h"
#include "windows/controls/Program.h"
#include "windows/frmAbout.h"
#include "windows/frmMain.h"
#include "windows/frmadd.h"

#include <QApplication>
#include <QDir>

namespace Module {

namespace {
kestrum::BookLock &bookLock()
{
    static kestrum::BookLock lock;
    return lock;
}
} // namespace

int Main(const QString &programFolder)
{
    const QString folder = programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder;
    ProgramFolder() = folder;
    // Every change is already written when the program ends: drop any open transaction and close.
    ui::program::setLastStep([] {
        MainDatabase().rollback();
        MainDatabase().close();
    });
    // Every window bears the program's icon but the dialer, which has none.
    QApplication::setWindowIcon(ui::programIcon());
    MainWorkspace() = kestrum::Workspace::CreateWorkspace(QStringLiteral("My"), QStringLiteral("Admin"), QString());
    const QString book = QDir(folder).filePath(QStringLiteral("Main.mdb"));
    // What the path names comes first: the lock opens it, and a pipe or a device must never be opened.
    if (kestrum::Status e = kestrum::checkBookFile(book)) {
        ui::msgBox(e->message());
        return 1;
    }
    if (bookLock().acquire(book) == kestrum::BookLock::Result::HeldElsewhere) {
        ui::msgBox(QStringLiteral("The phone book is already open in another Kestrum window."));
        return 1;
    }
    if (kestrum::Status e = MainWorkspace().OpenDatabase(book, MainDatabase())) {
        ui::msgBox(e->message());
        bookLock().release();
        return 1;
    }
    frmMain *main = frmMain::create();
    main->Form_Load();
    main->show();
    return 0;
}

kestrum::Status openBookAgain()
{
    const QString book = MainDatabase().path();
    MainDatabase().rollback();
    MainDatabase().close();
    if (kestrum::Status e = kestrum::checkBookFile(book))
        return e;
    // The lock goes with the file: the one now at the path is locked in its turn.
    if (bookLock().acquire(book) == kestrum::BookLock::Result::HeldElsewhere) {
        return kestrum::EngineError{kestrum::engineerror::Busy,
                                    QStringLiteral("The phone book is already open in another Kestrum window.")};
    }
    return MainDatabase().open(book);
}

void fatal(const kestrum::EngineError &error)
{
    MainDatabase().rollback();
    ui::msgBox(error.message());
    ui::program::end(1);
}

void resetFlags()
{
    DatabaseEmpty = false;
    EditMode = false;
    SelectedId = 0;
    ReloadPending = false;
}

void Unload()
{
    delete frmDIALER::instance();
    delete frmAbout::instance();
    delete frmadd::instance();
    delete frmMain::instance();
    MainDatabase().close();
    bookLock().release();
    resetFlags();
}

} // namespace Module
