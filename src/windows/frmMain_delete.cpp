// Del and Del all of the main window.
#include "frmMain.h"

#include "Deleting.h"
#include "MessageBox.h"
#include "Module.h"
#include "Program.h"

using namespace kestrum;

namespace {

// After either delete: the search box emptied, the lists read again and shown
// through Search, which rebuilds the display list even in search mode.
void reloadAfterDelete(frmMain &main)
{
    main.txt_Search->setTextByProgram(QString());
    main.StoreInList0();
    Module::ReloadPending = true;
    main.Search();
    if (main.lst_Main(0).isEmpty())
        Module::DatabaseEmpty = true;
}

} // namespace

void frmMain::cmd_Delete_Click()
{
    ContactList &display = lst_Main(1);
    if (display.isEmpty()) {
        ui::msgBox(QStringLiteral("No Selection"));
        return;
    }
    if (ui::msgBox(QStringLiteral(" Are you sure you want to delete this record?"), ui::Buttons::OKCancel,
                   QStringLiteral("Delete"))
        != ui::Answer::OK)
        return;
    Module::SelectedId = idFromText(display.ListItems(display.SelectedItem()).Text());
    if (Status e = deleteRecord(Module::MainDatabase(), Module::SelectedId)) {
        ui::program::fatal(*e);
        return;
    }
    reloadAfterDelete(*this);
}

void frmMain::cmd_Del_All_Click()
{
    if (lst_Main(1).isEmpty()) {
        ui::msgBox(QStringLiteral("No Records found"));
        return;
    }
    const QString title = QStringLiteral("Del All");
    if (ui::msgBox(QStringLiteral(" Are you sure you want to delete all records?"), ui::Buttons::OKCancel, title)
        != ui::Answer::OK)
        return;
    if (ui::msgBox(QStringLiteral("You are about to delete all records. Are you sure?"), ui::Buttons::OKCancel, title)
        != ui::Answer::OK)
        return;
    if (Status e = deleteAllRecords(Module::MainDatabase())) {
        ui::program::fatal(*e);
        return;
    }
    reloadAfterDelete(*this);
}
