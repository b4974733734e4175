// New and Edit of the main window: they open the entry window.
#include "windows/frmMain.h"

#include "data/Module.h"
#include "windows/controls/MessageBox.h"
#include "windows/frmadd.h"

using namespace kestrum;

void frmMain::cmd_New_Click()
{
    frmadd *add = frmadd::get();
    add->show();
    for (int i = 1; i <= 6; ++i)
        add->txt_infos(i)->setTextByProgram(QString());
    add->txt_infos(7)->setTextByProgram(todayText());
    add->txt_infos(1)->takeFocus();
    hide();
    add->cmd_cancel->setVisible(false);
    add->cmd_Main->setVisible(true);
    Module::EditMode = false;
    // The Id after the table's last one as it is now, also after deletions.
    if (!add->FindID())
        return;
    add->txt_infos(0)->setTextByProgram(QString::number(add->LastId + 1));
}

void frmMain::cmd_Edit_Click()
{
    const ListControl &display = lst_Main(1);
    if (display.isEmpty() || display.SelectedItem() < 1) {
        ui::msgBox(QStringLiteral("No Selection"));
        return;
    }
    // The record opened must be the record shown: it is read in one transaction with the
    // check for another program's change, and after such a change the list is shown afresh.
    Module::SelectedId = idFromText(display.ListItems(display.SelectedItem()).column(0));
    frmadd *add = frmadd::get();
    bool changed = false;
    if (!add->findForEdit(changed))
        return;
    if (changed) {
        showChangedElsewhere();
        return;
    }
    Module::EditMode = true;
    hide();
    add->show();
    add->txt_infos(7)->setTextByProgram(todayText());
    add->Edit();
    add->cmd_Main->setVisible(false);
    add->cmd_cancel->setVisible(true);
    // Entering box 1 dates the record today, unless box 1 already had the focus.
    add->txt_infos(1)->takeFocus();
}
