#pragma once

#include "windows/controls/Controls.h"
#include "windows/controls/OneWindow.h"

#include <QFrame>
#include <QLabel>
#include <QWidget>

// The About window: the program's name, version and maker.
class frmAbout : public QWidget, public ui::OneWindow<frmAbout> {
    Q_OBJECT
    friend class ui::OneWindow<frmAbout>;

public:
    using ui::OneWindow<frmAbout>::create;
    // instance() is null until About first creates the window, and again once its close box destroyed it.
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
