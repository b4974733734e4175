// Dial and About of the main window: they open the dialer and the About window.
#include "frmMain.h"

#include "MessageBox.h"

void frmMain::cmd_dial_Click()
{
    if (lst_Main(1).isEmpty()) {
        ui::msgBox(QStringLiteral("No records"));
        return;
    }
}

void frmMain::cmd_About_Click()
{
}
