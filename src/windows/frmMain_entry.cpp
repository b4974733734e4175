// New and Edit of the main window: they open the entry window.
#include "frmMain.h"

#include "MessageBox.h"

void frmMain::cmd_New_Click()
{
}

void frmMain::cmd_Edit_Click()
{
    if (lst_Main(1).isEmpty()) {
        ui::msgBox(QStringLiteral("No Selection"));
        return;
    }
}
