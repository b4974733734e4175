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

    // What became of the entry window's work, told to the main window, which brings its own
    // lists and controls up to date.
    enum class EditOutcome {
        // Back or Cancel: the entry window is left without saving.
        Back,
        // Save stored nothing: no names were typed, or the phone book is full.
        NothingStored,
        // Save stored a new record, or was refused one (a duplicate, a full book);
        // the entry window stays for the next record.
        Stored,
        // Save stored a changed record; the entry window is left.
        EditStored,
    };
    Q_ENUM(EditOutcome)

    // Controls, named as the program names them; the arrays are indexed from 0.
    ui::TextBox *txt_infos(int index) const { return m_txt_infos[size_t(index)]; }
    QLabel *lbl_infos(int index) const { return m_lbl_infos[size_t(index)]; }
    QGroupBox *frmar;
    ui::Button *cmd_Save;
    ui::Button *cmd_Main;
    ui::Button *cmd_cancel;

signals:
    // Back, Cancel and Save are done, with this outcome. After Back, Cancel and a stored
    // edit the main window shows itself and hides the entry window.
    void editFinished(frmadd::EditOutcome outcome);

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
    // Steps of Save from the blank markers to the emptied boxes; none when the engine
    // failed or another program's change stopped the save.
    std::optional<EditOutcome> storeBoxes();
    // After another program's change stopped a save.
    void saveStoppedByChange();
    // The next Id in box 0, then the main window told.
    void returnToMain(EditOutcome outcome);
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
