// Del and Del all of the main window.
#include "frmMain.h"

#include "MessageBox.h"

void frmMain::cmd_Delete_Click()
{
    if (lst_Main(1).isEmpty()) {
        ui::msgBox(QStringLiteral("No Selection"));
        return;
    }
}

void frmMain::cmd_Del_All_Click()
{
    if (lst_Main(1).isEmpty()) {
        ui::msgBox(QStringLiteral("No Records found"));
        return;
    }
}
