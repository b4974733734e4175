#pragma once

#include "windows/controls/Controls.h"

#include <QFrame>
#include <QLabel>
#include <QWidget>

// The About window: the program's name, version and maker.
class frmAbout : public QWidget {
    Q_OBJECT
public:
    // The About window of the run, or null when it has not been created or
    // its close box destroyed it.
    static frmAbout *instance();
    static frmAbout *create();
    ~frmAbout() override;

    // Controls, named as the program names them.
    QLabel *Label6;
    QFrame *Frame1;
    QLabel *Label1;
    QLabel *Label3;
    QLabel *Label2;
    QLabel *Label4;
    QLabel *Label5;
    ui::Button *cmd_OK;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    frmAbout();

    void cmd_OK_Click();

    bool m_shownOnce = false;
};
