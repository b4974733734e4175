// New and Edit of the main window: they open the entry window, and what the main
// window does when the entry window is done.
#include "windows/frmMain.h"

#include "windows/FieldLayout.h"
#include "windows/Main.h"
#include "windows/controls/MessageBox.h"
#include "windows/frmadd.h"

using namespace kestrum;

frmadd *frmMain::entryWindow()
{
    frmadd *add = frmadd::get();
    connect(add, &frmadd::editFinished, this, &frmMain::entryFinished, Qt::UniqueConnection);
    return add;
}

void frmMain::entryFinished(frmadd::EditOutcome outcome)
{
    using Outcome = frmadd::EditOutcome;
    if (outcome == Outcome::Stored || outcome == Outcome::EditStored) {
        // Read once: the event loop does not run before the list is shown below, so a
        // second read here could only find the same table.
        StoreInList0();
        Module::ReloadPending = true;
    }
    if (outcome == Outcome::Back || outcome == Outcome::EditStored) {
        // Sorting is offered again. The list is shown whole below, sorted by surname, so no
        // other order made first would ever be seen.
        cmb_Sort->setEnabled(true);
        show();
        txt_Search->setTextByProgram(QString());
        Search();
        if (frmadd *add = frmadd::instance())
            add->hide();
    } else if (outcome == Outcome::Stored) {
        Search();
    }
    cmb_Search->setListIndex(fieldlayout::ShowAllChoice);
}

void frmMain::cmd_New_Click()
{
    frmadd *add = entryWindow();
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
    frmadd *add = entryWindow();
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
