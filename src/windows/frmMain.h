#pragma once

#include "data/Engine.h"
#include "data/QuickCheck.h"
#include "windows/ListControl.h"
#include "windows/controls/Controls.h"
#include "windows/controls/OneWindow.h"
#include "windows/frmadd.h"

#include <QPointer>
#include <QTimer>
#include <QTreeView>
#include <QWidget>

#include <array>
#include <memory>

class ContactListModel;

// The main window: the contact list, sorting, searching, the commands.
class frmMain : public QWidget, public ui::OneWindow<frmMain> {
    Q_OBJECT
    friend class ui::OneWindow<frmMain>;

public:
    using ui::OneWindow<frmMain>::create;
    // The one main window of the run is made by Main (create()); instance() is null before and after.
    ~frmMain() override;

    // Load: fills the drop-downs and the lists, sorted by surname.
    void Form_Load();

    // lst_Main(0) is the master list in table order, lst_Main(1) the display list.
    kestrum::ListControl &lst_Main(int index) { return m_lists[size_t(index)]; }

    // Public procedures that the other windows call.
    void Sort();
    void Search();
    void StoreInList0();

    // After either delete, and after another program's change: the search box
    // emptied, the lists read again and shown through Search. False when the book
    // could not be read and the program is ending.
    bool readAgain();
    // Another program changed the book, or put another file in its place (which is
    // then opened): reads it again and tells the user so. False when the program is ending.
    bool showChangedElsewhere();

    // Makes a display item current (1-based) and brings it into view.
    void setCurrentItem(int position);

    // While one exists, the display list's changes reach the view only once, when the
    // last one ends: a user action that sorts, reads and searches several times shows
    // one reset of the list. A message shown meanwhile shows the list first.
    class OneUpdate {
    public:
        explicit OneUpdate(frmMain *main);
        ~OneUpdate();
        OneUpdate(const OneUpdate &) = delete;
        OneUpdate &operator=(const OneUpdate &) = delete;

    private:
        QPointer<frmMain> m_main;
    };

    // Controls, named as the program names them.
    QLabel *Label1;
    ui::ComboBox *cmb_Sort;
    QLabel *Label2;
    ui::ComboBox *cmb_Search;
    ui::TextBox *txt_Search;
    ui::Button *cmd_Del_All;
    QTreeView *lstView; // the display list on screen
    ui::Button *cmd_New;
    ui::Button *cmd_Edit;
    ui::Button *cmd_Delete;
    QLabel *Label3;
    ui::ComboBox *cmb_Font;
    ui::Button *cmd_dial;
    ui::Button *cmd_About;
    ui::Button *cmd_Exit;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    frmMain();

    void cmb_Search_Click();
    void cmb_Font_Click();
    void cmd_Exit_Click();
    // Defined beside the entry window, the delete logic and the dialer.
    void cmd_New_Click();
    void cmd_Edit_Click();
    // The entry window, made on first use and heard from when it is done.
    frmadd *entryWindow();
    // The entry window is done: the lists read again and shown as its outcome asks,
    // this window shown again after Back, Cancel and a stored edit.
    void entryFinished(frmadd::EditOutcome outcome);
    void cmd_Delete_Click();
    void cmd_Del_All_Click();
    // After either delete: the end of the program on an error, else the lists read again
    // (and what another program changed told) in one update of the view.
    void afterDelete(const kestrum::Status &status, bool changedElsewhere);
    void cmd_dial_Click();
    void cmd_About_Click();

    // Shows the display list as it now is (its items and current item) in the view,
    // at once or, within a OneUpdate, when it ends.
    void showList();
    void showListNow();
    // StoreInList0; false when the book could not be read and the program is ending.
    bool loadMaster();
    // While the program waits for the user, the master list's order by each column is
    // made, one column at a time, so that no sort the user asks for waits for it.
    void prepareOrders();
    // The check of the whole file found damage: tells the user, once.
    void showDamage();

    std::array<kestrum::ListControl, 2> m_lists;
    ContactListModel *m_model;
    bool m_shownOnce = false;
    bool m_unloading = false;
    // The revisions of the display and master lists when a Sort last found the list in
    // order and fresh, and when a show-all last ended: while neither list changed since,
    // doing either again gives the very same list, and is skipped.
    struct Made {
        quint64 display = 0;
        quint64 master = 0;
        int column = -1;
        bool same(const Made &other) const
        {
            return display == other.display && master == other.master && column == other.column;
        }
    };
    Made made(int column) { return {lst_Main(1).revision(), lst_Main(0).revision(), column}; }
    Made m_sorted;
    Made m_allShown;
    QTimer m_ordersTimer;
    // SQLite's check of the whole file, started once the window was first painted,
    // and told of once when it finds damage.
    std::unique_ptr<kestrum::QuickCheck> m_quickCheck;
    int m_updates = 0; // OneUpdates in force
    bool m_listPending = false;
};
