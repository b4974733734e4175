#pragma once

#include "data/ContactList.h"
#include "dialer/MSComm.h"
#include "windows/controls/Controls.h"
#include "windows/controls/OneWindow.h"

#include <QLabel>
#include <QWidget>

// The dialer window: dials one of the current contact's numbers on a modem.
class frmDIALER : public QWidget, public ui::OneWindow<frmDIALER> {
    Q_OBJECT
    friend class ui::OneWindow<frmDIALER>;

public:
    using ui::OneWindow<frmDIALER>::create;
    // create() makes the window afresh and its load runs; instance() is null once its close box destroyed it.
    ~frmDIALER() override;

    // The list whose current item gives the numbers: the main window's display list.
    void setContactList(const kestrum::ContactList *list) { m_contacts = list; }

    // Set by Cancel, read and cleared by the wait of a dialling.
    bool CancelRequested = false;
    // A dialling is under way (from opening the port to hanging up).
    bool dialling() const { return m_dialling; }

    // Controls, named as the program names them.
    QLabel *Label1;
    ui::ComboBox *cmb_Dialer;
    QLabel *Com;
    ui::TextBox *txt_com;
    QLabel *Label2;
    ui::TextBox *txtDialer;
    ui::Button *DialButton;
    ui::Button *CancelButton;
    ui::Button *QuitButton;
    kestrum::MSComm *MSComm1;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    frmDIALER();

    void Form_Load();
    void cmb_Dialer_Click();
    bool txt_com_KeyPress(QChar key);
    void txt_com_Change();
    void DialButton_Click();
    void CancelButton_Click();
    void QuitButton_Click();

    // Dials the number, waits for the modem's OK, asks the user to pick up and hangs up.
    // A modem that answers a refusal (ERROR, BUSY …) instead is hung up at once; the
    // refusal is returned, for the Dial button to report.
    QString DialNumber(const QString &number);
    // Hangs up and closes the port outside the wait (close box, program end);
    // the wait then returns at once.
    void abandonDialling();

    const kestrum::ContactList *m_contacts = nullptr;
    bool m_dialling = false;
    bool m_abandoned = false;
    bool m_closed = false;
    bool m_shownOnce = false;
    int m_endHook = 0;
};
