#pragma once

#include "data/Engine.h"
#include "data/Lookup.h"
#include "windows/controls/Controls.h"
#include "windows/controls/OneWindow.h"

#include <QGroupBox>
#include <QLabel>
#include <QWidget>

#include <array>

// The entry window: takes one record, a new one or a changed one.
class frmadd : public QWidget, public ui::OneWindow<frmadd> {
    Q_OBJECT
    friend class ui::OneWindow<frmadd>;

public:
    using ui::OneWindow<frmadd>::create;
    // The entry window is made and loaded by its first get(); afterwards only hidden and shown.
    ~frmadd() override;

    // Load: the next Id in box 0 and today's date in box 7.
    void Form_Load();

    // Public procedures that the main window calls. FindID sets LastId to the
    // last record's Id, false when the engine failed and the program is ending;
    // Edit fills the boxes with the record whose Id is SelectedId, as findForEdit
    // read it (none read: every box keeps what it held).
    bool FindID();
    void Edit();
    // Reads the record whose Id is SelectedId for Edit, in one read transaction with
    // the check for another program's change: when there was one, nothing is read and
    // changedElsewhere tells so. False when the engine failed and the program is ending.
    bool findForEdit(bool &changedElsewhere);

    // The Id found by the last FindID.
    qint16 LastId = 0;

    // Controls, named as the program names them; the arrays are indexed from 0.
    ui::TextBox *txt_infos(int index) const { return m_txt_infos[size_t(index)]; }
    QLabel *lbl_infos(int index) const { return m_lbl_infos[size_t(index)]; }
    QGroupBox *frmar;
    ui::Button *cmd_Save;
    ui::Button *cmd_Main;
    ui::Button *cmd_cancel;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    frmadd();

    void txt_infos_GotFocus(int index);
    void cmd_Main_Click();
    void cmd_cancel_Click();
    void cmd_Save_Click();
    // Steps of Save from the blank markers to the refreshed lists; false when the
    // engine failed or another program's change stopped the save.
    bool storeBoxes();
    // After another program's change stopped a save.
    void saveStoppedByChange();
    void returnToMain();
    QString box(int index) const { return txt_infos(index)->text(); }

    std::array<ui::TextBox *, 8> m_txt_infos{};
    std::array<QLabel *, 8> m_lbl_infos{};
    // The window's own current recordset, used by Edit.
    kestrum::Recordset m_rs;
    // The record Edit opened, as it was read: a save writes to this row and no other,
    // and only the fields whose text was changed.
    std::optional<kestrum::FoundRecord> m_opened;
    bool m_shownOnce = false;
};
