// Dial and About of the main window: they open the dialer and the About window.
#include "windows/frmMain.h"

#include "dialer/frmDIALER.h"
#include "windows/controls/MessageBox.h"
#include "windows/frmAbout.h"

namespace {
// Shows a modeless window beside the main window and brings it to the front.
void bringUp(QWidget *window)
{
    window->show();
    window->activateWindow();
}
} // namespace

void frmMain::cmd_dial_Click()
{
    if (lst_Main(1).isEmpty()) {
        ui::msgBox(QStringLiteral("No records"));
        return;
    }
    frmDIALER *dialer = frmDIALER::instance();
    if (!dialer)
        dialer = frmDIALER::create();
    dialer->setContactList(&lst_Main(1));
    bringUp(dialer);
    // Its Click fills the number box from the current contact's home number.
    dialer->cmb_Dialer->setListIndex(0);
}

void frmMain::cmd_About_Click()
{
    frmAbout *about = frmAbout::instance();
    if (!about)
        about = frmAbout::create();
    bringUp(about);
}
