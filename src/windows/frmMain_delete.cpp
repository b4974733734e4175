// Del and Del all of the main window. Each asks first, then deletes in one
// transaction unless another program changed the book meanwhile; either way the
// lists are read again and shown.
#include "windows/frmMain.h"

#include "data/Deleting.h"
#include "data/Module.h"
#include "windows/Main.h"
#include "windows/controls/MessageBox.h"
#include "windows/controls/Program.h"

using namespace kestrum;

void frmMain::cmd_Delete_Click()
{
    ListControl &display = lst_Main(1);
    if (display.isEmpty()) {
        ui::msgBox(QStringLiteral("No Selection"));
        return;
    }
    if (ui::msgBox(QStringLiteral(" Are you sure you want to delete this record?"), ui::Buttons::OKCancel,
                   QStringLiteral("Delete"))
        != ui::Answer::OK)
        return;
    Module::SelectedId = idFromText(display.ListItems(display.SelectedItem()).column(0));
    bool changed = false;
    const Status status = deleteRecord(Module::MainDatabase(), Module::SelectedId, changed);
    afterDelete(status, changed);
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
    bool changed = false;
    const Status status = deleteAllRecords(Module::MainDatabase(), changed);
    afterDelete(status, changed);
}

void frmMain::afterDelete(const Status &status, bool changedElsewhere)
{
    // An engine error ends the program; after another program's change nothing was
    // deleted and the user is told; otherwise the lists are read and shown again,
    // in one update of the view.
    if (status) {
        Module::fatal(*status);
        return;
    }
    const OneUpdate update(this);
    if (changedElsewhere)
        showChangedElsewhere();
    else
        readAgain();
}
