// The entry window: New, Edit, Back, Cancel and saving a record, through the
// real windows and a real phone book file.
#include "TestSupport.h"
#include "data/PhoneRecord.h"
#include "windows/Main.h"
#include "windows/frmMain.h"
#include "windows/frmadd.h"

#include <QtTest>

#include <sqlite3.h>

using namespace testing;
using kestrum::blankMarker;
using kestrum::todayText;

namespace {

// Gathers the texts of all eight entry boxes in field order (Id, name, surname, three phones,
// address, date), so that one comparison checks the whole window.
QStringList boxes()
{
    QStringList texts;
    for (int i = 0; i < 8; ++i)
        texts << box(i);
    return texts;
}

// The display list's surnames in shown order.
QStringList shownSurnames()
{
    QStringList s;
    // List 1 follows the sort box's order, as editChangesInPlace shows when it re-sorts; list 0 is
    // the one counted by record elsewhere. Column 1 holds the surname.
    for (const auto &item : mainWindow()->lst_Main(1))
        s << item.column(1).toString();
    return s;
}

// A book of three where Adams (Id 2) comes first in surname order.
QList<Row> threeRecords()
{
    // Stored in Id order Taylor, Adams, Smith, but shown by surname as Adams, Smith, Taylor, so a
    // test can tell sorting from storage order. Only Adams has every field, including the old date
    // 01/12/99 that an edit must replace. Row texts run surname, name, home, job, mobile, address,
    // date, so box i from 3 up maps to texts[i-1].
    return {row(1, "Taylor", "Tom", "111"), row(2, "Adams", "Ann", "222", "333", "444", "Elm St", "01/12/99"),
            row(3, "Smith", "Sam", "555")};
}

} // namespace

// Each slot builds its own Started run on a phone book file and drives the main and entry windows
// by clicks and keys. Message boxes go through run.seams, which records what was shown and answers
// with a queued reply.
class EntryWindow : public QObject {
    Q_OBJECT
private slots:
    // Runs once before any slot; box 7 is compared with todayText() throughout.
    void initTestCase() { fixToday(); }
    // QtTest calls cleanup after every test function and after every data row, so stop() ends each
    // run before the next begins.
    void cleanup() { stop(); }
    void layout();
    void newOffersNextId_data();
    void newOffersNextId();
    void enteringABoxSelectsItAndDatesToday();
    void saveOnlySurname_data();
    void saveOnlySurname();
    void duplicateTest_data();
    void duplicateTest();
    void nothingToStore();
    void editChangesInPlace();
    void editSavedAtOnceIsDatedToday_data();
    void editSavedAtOnceIsDatedToday();
    void editWithoutSelection();
    void back_data();
    void back();
    void cancel_data();
    void cancel();
    void fullPhoneBookRefused();
    void refusedWriteEndsWithoutLoss_data();
    void refusedWriteEndsWithoutLoss();
    void tellsMainWindowOnce_data();
    void tellsMainWindowOnce();
};

void EntryWindow::layout()
{
    Started run;
    QVERIFY(run.on({row(1, "Adams")}));
    CHECKED(click(mainWindow()->cmd_New));
    // entry() returns null when no entry window was made, as editWithoutSelection checks.
    frmadd *w = entry();
    QVERIFY(w && w->isVisible());
    QVERIFY(!mainWindow()->isVisible());
    QCOMPARE(w->windowTitle(), QStringLiteral("Add/Edit"));
    QCOMPARE(w->size(), QSize(364, 393));
    // No close box and no system menu.
    QVERIFY(!(w->windowFlags()
              & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                 | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(w->palette().color(QPalette::Window), QColor(0, 64, 64));
    QCOMPARE(w->frmar->palette().color(QPalette::Window), QColor(128, 64, 64));

    // Each box with the label the field map pairs with it, beside it on its left;
    // the boxes one under another in field order.
    const QStringList captions{"ID", "Name", "Surname", "Home Phone", "Job Phone", "Mobile Phone", "Address", "Date"};
    // Label index for each box: box 0 pairs with lbl_infos6, box 7 with lbl_infos7, and boxes 1 to
    // 6 with the label one lower, e.g. box 2 (Surname) with lbl_infos1.
    const QList<int> labels{6, 0, 1, 2, 3, 4, 5, 7};
    // The first pixel row below the previous box; a box starting above it overlaps its neighbour,
    // and the failure names that box's caption.
    int above = 0;
    for (int i = 0; i < 8; ++i) {
        ui::TextBox *b = w->findChild<ui::TextBox *>(QStringLiteral("txt_infos%1").arg(i));
        QLabel *l = w->findChild<QLabel *>(QStringLiteral("lbl_infos%1").arg(labels[i]));
        QVERIFY(b && l);
        // The widget found by name must be the same one the txt_infos accessor returns, or code
        // using either would touch different boxes.
        QCOMPARE(b, w->txt_infos(i));
        QCOMPARE(b->parentWidget(), w->frmar);
        QVERIFY2(b->y() >= above, qPrintable(captions[i]));
        above = b->geometry().bottom() + 1;
        QCOMPARE(l->text(), captions[i]);
        QCOMPARE(l->parentWidget(), w->frmar);
        QCOMPARE(l->y(), b->y());
        QVERIFY(l->geometry().right() < b->x());
        QCOMPARE(b->font().bold(), i == 0);
        // Every box takes its background from the application's tooltip base colour, not a fixed
        // colour.
        QCOMPARE(b->palette().color(QPalette::Base), QApplication::palette().color(QPalette::ToolTipBase));
    }
    QVERIFY(!w->txt_infos(0)->isEnabled());
    // The date box is read-only but still enabled, so it stays in the tab order below; box 0 is
    // disabled and drops out.
    QVERIFY(w->txt_infos(7)->isReadOnly() && w->txt_infos(7)->isEnabled());

    QCOMPARE(w->cmd_Save->text(), QStringLiteral("&Save"));
    QCOMPARE(w->cmd_Save->toolTip(), QStringLiteral("Save record"));
    QVERIFY(w->cmd_Save->isDefault());
    QVERIFY(w->cmd_Save->y() > w->frmar->geometry().bottom());
    QCOMPARE(w->cmd_Main->text(), QStringLiteral("&Back"));
    QCOMPARE(w->cmd_cancel->text(), QStringLiteral("&Cancel"));
    QCOMPARE(w->cmd_Main->toolTip(), QStringLiteral("Back to Main form"));
    QCOMPARE(w->cmd_cancel->toolTip(), QStringLiteral("Back to Main form"));
    // Back and Cancel sit in the same place; only one is visible at a time, Back for a new record
    // and Cancel for an edit.
    QCOMPARE(w->cmd_Main->geometry(), w->cmd_cancel->geometry());
    QVERIFY(w->cmd_Main->isVisible() && !w->cmd_cancel->isVisible());

    // Tab order: boxes 1 to 7 (box 0 cannot take the focus), Save, Back.
    QCOMPARE(w->focusWidget(), w->txt_infos(1));
    QList<QWidget *> visited;
    QWidget *f = w->txt_infos(1);
    // Nine steps collect nine widgets. Each step moves along the focus chain, skipping anything
    // disabled, hidden or without tab focus: box 0, the hidden Cancel button and the labels.
    for (int i = 0; i < 9; ++i) {
        visited << f;
        f = f->nextInFocusChain();
        while (!(f->isEnabled() && f->isVisible() && (f->focusPolicy() & Qt::TabFocus)))
            f = f->nextInFocusChain();
    }
    QCOMPARE(visited, (QList<QWidget *>{w->txt_infos(1), w->txt_infos(2), w->txt_infos(3), w->txt_infos(4),
                                        w->txt_infos(5), w->txt_infos(6), w->txt_infos(7), w->cmd_Save, w->cmd_Main}));

    // Esc and a close request leave the window open.
    QTest::keyClick(w->txt_infos(1), Qt::Key_Escape);
    // A close request is refused, so the window stays visible without any question box.
    w->close();
    QVERIFY(w->isVisible());
    QVERIFY(run.seams.shown.isEmpty());
}

void EntryWindow::newOffersNextId_data()
{
    QTest::addColumn<QList<Row>>("rows");
    // The deleteSql column, when not empty, goes straight to the file between the two presses of
    // New.
    QTest::addColumn<QString>("deleteSql"); // run while the entry window is hidden
    QTest::addColumn<QString>("firstId");
    QTest::addColumn<QString>("secondId");
    QTest::newRow("empty book") << QList<Row>{} << QString() << "1"
                                << "1";
    QTest::newRow("three records") << threeRecords() << QString() << "4"
                                   << "4";
    QList<Row> five;
    for (int id = 1; id <= 5; ++id)
        five << row(id, QStringLiteral("S%1").arg(id));
    // Five records give 6 first; with Id 5 deleted while the window is hidden, the second New
    // offers 5, so the Id is read from the book again on each New, not kept from the first.
    QTest::newRow("last record deleted meanwhile") << five << "DELETE FROM TableT WHERE Id = 5"
                                                   << "6"
                                                   << "5";
}

void EntryWindow::newOffersNextId()
{
    QFETCH(QList<Row>, rows);
    QFETCH(QString, deleteSql);
    QFETCH(QString, firstId);
    QFETCH(QString, secondId);
    Started run;
    QVERIFY(run.on(rows));

    CHECKED(click(mainWindow()->cmd_New));
    QCOMPARE(box(0), firstId);
    QCOMPARE(box(7), todayText());
    // New leaves edit mode off; Save depends on this to add a record instead of changing one.
    QVERIFY(!Module::EditMode);
    CHECKED(click(entry()->cmd_Main));
    QVERIFY(mainWindow()->isVisible() && !entry()->isVisible());

    if (!deleteSql.isEmpty())
        run.folder.execSql(deleteSql);
    CHECKED(click(mainWindow()->cmd_New));
    // A second New empties every box the first one filled, except the Id and today's date.
    QCOMPARE(boxes(), (QStringList{secondId, "", "", "", "", "", "", todayText()}));
    QVERIFY(run.seams.shown.isEmpty());
}

void EntryWindow::enteringABoxSelectsItAndDatesToday()
{
    Started run;
    QVERIFY(run.on(threeRecords()));
    // With no item chosen, Edit opens Adams, the first in surname order, as the selected phone
    // text 222 shows.
    CHECKED(click(mainWindow()->cmd_Edit));
    // The record's own date is replaced by today's when a box is entered.
    entry()->txt_infos(7)->setTextByProgram(QStringLiteral("01/12/99"));
    ui::TextBox *phone = entry()->txt_infos(3);
    phone->takeFocus();
    QCOMPARE(entry()->focusWidget(), phone);
    // Taking focus selects the box's whole text, here Adams' home phone.
    QCOMPARE(phone->selectedText(), QStringLiteral("222"));
    QCOMPARE(box(7), todayText());
}

void EntryWindow::saveOnlySurname_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::newRow("empty book") << QList<Row>{};
    QTest::newRow("three records") << threeRecords();
}

void EntryWindow::saveOnlySurname()
{
    QFETCH(QList<Row>, rows);
    Started run;
    QVERIFY(run.on(rows));
    CHECKED(click(mainWindow()->cmd_New));
    // The Id offered is one past the last: 1 for the empty book, 4 for three records.
    const int id = int(rows.size()) + 1;
    QCOMPARE(box(0), QString::number(id));

    type(2, "Brown");
    // Enter in a box presses Save, the default button.
    QTest::keyClick(entry()->txt_infos(2), Qt::Key_Return);

    QVERIFY(run.seams.shown.isEmpty());
    const QString b = blankMarker();
    // The empty name and other fields are stored as the blank marker, the date as today, and the
    // new row goes after the existing ones.
    QCOMPARE(run.folder.rows(), rows + QList<Row>({Row{id, {"Brown", b, b, b, b, b, todayText()}}}));
    // Matters in the empty-book row: the flag must clear once a record exists.
    QVERIFY(!Module::DatabaseEmpty);
    // Ready for the next record.
    QVERIFY(entry()->isVisible() && !mainWindow()->isVisible());
    // After storing Id 4 the window stays up, empties the boxes and offers Id 5.
    QCOMPARE(boxes(), (QStringList{QString::number(id + 1), "", "", "", "", "", "", todayText()}));
    QCOMPARE(entry()->focusWidget(), entry()->txt_infos(1));
    // Both lists hold the new record, shown by surname.
    QCOMPARE(mainWindow()->lst_Main(0).Count(), id);
    // In list 0 the new record sits at position id, which is its Id in both rows.
    QCOMPARE(mainWindow()->lst_Main(0).ListItems(id).column(1), QStringLiteral("Brown"));
    QStringList expected;
    for (const Row &r : rows)
        expected << r.texts[0];
    expected << "Brown";
    // Expected order is a plain sort of the surnames; for three records it gives Adams, Brown,
    // Smith, Taylor.
    std::sort(expected.begin(), expected.end());
    QCOMPARE(shownSurnames(), expected);
    QCOMPARE(mainWindow()->cmb_Search->currentText(), QStringLiteral("Show all"));
    QVERIFY(mainWindow()->cmb_Search->isEnabled());

    // Back with nothing typed asks nothing and shows the new record.
    CHECKED(click(entry()->cmd_Main));
    QVERIFY(run.seams.shown.isEmpty());
    QVERIFY(mainWindow()->isVisible());
    // The view's model has one row per record, so the new one is shown.
    QCOMPARE(mainWindow()->lstView->model()->rowCount(), id);
}

void EntryWindow::duplicateTest_data()
{
    QTest::addColumn<QString>("surname");
    QTest::addColumn<bool>("refused");
    QTest::newRow("same name and surname") << "Adams" << true;
    // Only the case of the surname differs from Adams, and the record is stored, so the duplicate
    // test compares case-sensitively. The phone differs in both rows; it takes no part in the
    // test.
    QTest::newRow("surname differs in case") << "ADAMS" << false;
}

void EntryWindow::duplicateTest()
{
    QFETCH(QString, surname);
    QFETCH(bool, refused);
    Started run;
    QVERIFY(run.on(threeRecords()));
    CHECKED(click(mainWindow()->cmd_New));
    type(1, "Ann");
    type(2, surname);
    type(3, "999");
    CHECKED(click(entry()->cmd_Save));

    const QString b = blankMarker();
    if (refused) {
        QCOMPARE(run.seams.texts(), QStringList{"There is already such a record"});
        QCOMPARE(run.seams.shown[0].buttons, ui::Buttons::OK);
        QCOMPARE(run.seams.shown[0].title, QStringLiteral("Kestrum"));
        QCOMPARE(run.folder.rows(), threeRecords());
        // The user's texts stay, with the blank marker in the empty boxes.
        QCOMPARE(boxes(), (QStringList{"4", "Ann", surname, "999", b, b, b, todayText()}));
        QVERIFY(entry()->cmd_Main->isVisible());
    } else {
        QVERIFY(run.seams.shown.isEmpty());
        QCOMPARE(run.folder.rows(),
                 threeRecords() + QList<Row>({Row{4, {surname, "Ann", "999", b, b, b, todayText()}}}));
        // An accepted record moves the offer on to Id 5.
        QCOMPARE(box(0), QStringLiteral("5"));
    }
    QCOMPARE(mainWindow()->lst_Main(0).Count(), refused ? 3 : 4);
}

void EntryWindow::nothingToStore()
{
    Started run;
    QVERIFY(run.on(threeRecords()));
    // Leave the main window in search mode: Save sets it back to "Show all".
    mainWindow()->cmb_Search->setListIndex(2);
    CHECKED(click(mainWindow()->cmd_New));
    // Only the address is typed; with name and surname both empty, Save stores nothing.
    type(6, "Elm St");
    const QStringList before = boxes();
    // A byte snapshot of the file proves that nothing at all was written, not just that the rows
    // match.
    const QByteArray bytes = run.folder.bookBytes();
    CHECKED(click(entry()->cmd_Save));
    QCOMPARE(run.seams.texts(), QStringList{"Nothing to store"});
    QCOMPARE(run.seams.shown[0].buttons, ui::Buttons::OK);
    // Unlike a refused duplicate, no blank markers are filled in here.
    QCOMPARE(boxes(), before);
    QCOMPARE(run.folder.bookBytes(), bytes);
    // Even with nothing stored, Save changes the search box and leaves the sort box enabled.
    QCOMPARE(mainWindow()->cmb_Search->currentIndex(), 7);
    QVERIFY(mainWindow()->cmb_Sort->isEnabled());
}

void EntryWindow::editChangesInPlace()
{
    Started run;
    QVERIFY(run.on(threeRecords()));
    // Show the list by another column first: the return sorts by surname again.
    mainWindow()->cmb_Sort->setListIndex(2);
    // Sort choice 2 shows the records in Id order, so the surname order after saving proves the
    // re-sort.
    QCOMPARE(shownSurnames(), (QStringList{"Taylor", "Adams", "Smith"}));
    mainWindow()->setCurrentItem(2);
    CHECKED(click(mainWindow()->cmd_Edit));

    // The selected Id is held as a 16-bit integer.
    QCOMPARE(Module::SelectedId, qint16(2));
    QVERIFY(Module::EditMode);
    QVERIFY(entry()->isVisible() && !mainWindow()->isVisible());
    // Editing swaps Back for Cancel.
    QVERIFY(!entry()->cmd_Main->isVisible() && entry()->cmd_cancel->isVisible());
    // The edit shows today's date in place of Adams' 01/12/99.
    QCOMPARE(boxes(), (QStringList{"2", "Ann", "Adams", "222", "333", "444", "Elm St", todayText()}));

    type(4, "777");
    CHECKED(click(entry()->cmd_Save));

    QVERIFY(run.seams.shown.isEmpty());
    QList<Row> expected = threeRecords();
    // Only the job phone and the date change, and the row keeps Id 2 and its place; no row is
    // added.
    expected[1] = row(2, "Adams", "Ann", "222", "777", "444", "Elm St", todayText());
    QCOMPARE(run.folder.rows(), expected);
    // Back to the main window, every record shown by surname, the entry window ready for a new one.
    QVERIFY(mainWindow()->isVisible() && !entry()->isVisible());
    QCOMPARE(shownSurnames(), (QStringList{"Adams", "Smith", "Taylor"}));
    // Adams is first by surname, so position 1 holds the edited job phone.
    QCOMPARE(mainWindow()->lst_Main(1).ListItems(1).column(4), QStringLiteral("777"));
    QCOMPARE(mainWindow()->lst_Main(1).SelectedItem(), 1);
    QCOMPARE(mainWindow()->cmb_Sort->currentText(), QStringLiteral("Surname"));
    QCOMPARE(mainWindow()->cmb_Search->currentText(), QStringLiteral("Show all"));
    QCOMPARE(boxes(), (QStringList{"4", "", "", "", "", "", "", todayText()}));
    // isHidden is used because the entry window is hidden, and isVisible of its children would
    // then be false anyway.
    QVERIFY(!entry()->cmd_Main->isHidden() && entry()->cmd_cancel->isHidden());
}

void EntryWindow::editSavedAtOnceIsDatedToday_data()
{
    // What is done first, each from the main window: "edit Id" (Edit, then Enter at once)
    // or "new" (New, then Back by its key, so that box 1 keeps the window's focus). Then
    // Adams (Id 2, of 01/12/99) is edited and saved at once.
    QTest::addColumn<QStringList>("before");
    QTest::newRow("first Edit of the run") << QStringList{};
    QTest::newRow("second Edit") << QStringList{"edit 1"};
    QTest::newRow("third Edit") << QStringList{"edit 1", "edit 3"};
    QTest::newRow("New, Back, Edit") << QStringList{"new"};
    QTest::newRow("Edit, New, Back, Edit") << QStringList{"edit 3", "new"};
}

// The rows change what came before the last Edit, so today's date must appear whether or not this
// is the first Edit, and after New and Back.
void EntryWindow::editSavedAtOnceIsDatedToday()
{
    QFETCH(QStringList, before);
    Started run;
    QVERIFY(run.on(threeRecords()));
    QList<Row> expected = threeRecords();
    // Edit, and Enter as soon as the window is up: the record is stored as it was, dated today.
    const auto editAndEnter = [&](int id) {
        CHECKED(makeCurrent(id));
        CHECKED(click(mainWindow()->cmd_Edit));
        // Waiting for activation is needed before the focus widget can be read.
        QVERIFY(QTest::qWaitForWindowActive(entry()));
        QCOMPARE(QApplication::focusWidget(), entry()->txt_infos(1));
        // The name box has focus with its text selected, e.g. Ann for Id 2.
        QCOMPARE(entry()->txt_infos(1)->selectedText(), expected[id - 1].texts[1]);
        QCOMPARE(box(7), todayText());
        // Enter goes to whichever widget has focus and presses Save, the default button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(QTest::qWaitForWindowActive(mainWindow()));
        // Saving unchanged still rewrites the date, so the expected row takes today's.
        expected[id - 1].texts[6] = todayText();
        QCOMPARE(run.folder.rows(), expected);
    };
    for (const QString &step : before) {
        if (step == QLatin1String("new")) {
            CHECKED(click(mainWindow()->cmd_New));
            QVERIFY(QTest::qWaitForWindowActive(entry()));
            // Alt+B is Back's mnemonic from &Back; a mouse click would move focus to the button.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_B, Qt::AltModifier);
            QVERIFY(QTest::qWaitForWindowActive(mainWindow()));
        } else {
            // "edit 3" gives Id 3.
            CHECKED(editAndEnter(step.section(u' ', 1).toInt()));
        }
    }
    // The last step always edits Adams, whose stored 01/12/99 must become today.
    CHECKED(editAndEnter(2));
    QVERIFY(run.seams.shown.isEmpty());
}

void EntryWindow::editWithoutSelection()
{
    Started run;
    // An empty book, so there is nothing to select.
    QVERIFY(run.on());
    CHECKED(click(mainWindow()->cmd_Edit));
    QCOMPARE(run.seams.texts(), QStringList{"No Selection"});
    // No entry window is made when Edit is refused.
    QVERIFY(!entry());
    QVERIFY(mainWindow()->isVisible());
}

void EntryWindow::back_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<ui::Answer>("answer");
    QTest::addColumn<bool>("returns");
    QTest::newRow("nothing typed") << QString() << ui::Answer::OK << true;
    QTest::newRow("name typed, Cancel") << "Bob" << ui::Answer::Cancel << false;
    QTest::newRow("name typed, OK") << "Bob" << ui::Answer::OK << true;
}

void EntryWindow::back()
{
    QFETCH(QString, typed);
    QFETCH(ui::Answer, answer);
    QFETCH(bool, returns);
    Started run;
    QVERIFY(run.on(threeRecords()));
    // A search filter with S typed, so that returning can be seen to clear it and show every
    // record.
    mainWindow()->cmb_Search->setListIndex(1);
    QTest::keyClicks(mainWindow()->txt_Search, "S");
    CHECKED(click(mainWindow()->cmd_New));
    if (!typed.isEmpty())
        type(1, typed);
    // Queues the reply the next message box will get.
    run.seams.answer(answer);
    CHECKED(click(entry()->cmd_Main));

    // With no typed text, Back leaves without asking.
    if (typed.isEmpty()) {
        QVERIFY(run.seams.shown.isEmpty());
    } else {
        QCOMPARE(run.seams.shown.size(), 1);
        QCOMPARE(run.seams.shown[0].text, QStringLiteral("You want to go back withous saving records?"));
        QCOMPARE(run.seams.shown[0].buttons, ui::Buttons::OKCancel);
        QCOMPARE(run.seams.shown[0].title, QStringLiteral("Not Saved"));
    }
    QCOMPARE(entry()->isVisible(), !returns);
    QCOMPARE(mainWindow()->isVisible(), returns);
    // Back leaves the typed text in the boxes whether or not it leaves the window.
    QCOMPARE(box(1), typed); // Back does not empty the boxes
    if (returns) {
        QCOMPARE(mainWindow()->txt_Search->text(), QString());
        QCOMPARE(mainWindow()->cmb_Search->currentText(), QStringLiteral("Show all"));
        QVERIFY(mainWindow()->cmb_Sort->isEnabled());
        QCOMPARE(mainWindow()->cmb_Sort->currentText(), QStringLiteral("Surname"));
        QCOMPARE(shownSurnames(), (QStringList{"Adams", "Smith", "Taylor"}));
    }
    // Neither answer writes to the book.
    QCOMPARE(run.folder.rows(), threeRecords());
}

void EntryWindow::cancel_data()
{
    QTest::addColumn<ui::Answer>("answer");
    QTest::newRow("No") << ui::Answer::No;
    QTest::newRow("Yes") << ui::Answer::Yes;
}

void EntryWindow::cancel()
{
    QFETCH(ui::Answer, answer);
    Started run;
    QVERIFY(run.on(threeRecords()));
    CHECKED(click(mainWindow()->cmd_Edit));
    // Edit opens Adams; the typed X replaces the name box text.
    type(1, "X");
    run.seams.answer(answer);
    CHECKED(click(entry()->cmd_cancel));

    QCOMPARE(run.seams.shown.size(), 1);
    QCOMPARE(run.seams.shown[0].text, QStringLiteral("You want not to store the changes?"));
    QCOMPARE(run.seams.shown[0].buttons, ui::Buttons::YesNo);
    QCOMPARE(run.seams.shown[0].title, QStringLiteral("Cancel"));
    const bool returns = answer == ui::Answer::Yes;
    QCOMPARE(entry()->isVisible(), !returns);
    QCOMPARE(mainWindow()->isVisible(), returns);
    QCOMPARE(box(1), QStringLiteral("X"));
    // Leaving offers the next Id again; staying keeps the edited record's.
    QCOMPARE(box(0), returns ? QStringLiteral("4") : QStringLiteral("2"));
    QCOMPARE(run.folder.rows(), threeRecords());
}

void EntryWindow::fullPhoneBookRefused()
{
    Started run;
    QList<Row> rows;
    // 32767 records, the largest value a 16-bit signed Id can hold; New then offers 32768.
    for (int id = 1; id <= 32767; ++id)
        rows << row(id, QStringLiteral("S%1").arg(id));
    // The book is built directly and the program started on it, instead of through run.on.
    run.folder.makeBook(rows);
    QVERIFY(run.start());
    CHECKED(click(mainWindow()->cmd_New));
    QCOMPARE(box(0), QStringLiteral("32768"));
    type(2, "Brown");
    const QStringList before = boxes();
    const QByteArray bytes = run.folder.bookBytes();
    CHECKED(click(entry()->cmd_Save));

    QCOMPARE(run.seams.texts(), QStringList{"The phone book is full"});
    QCOMPARE(run.seams.shown[0].buttons, ui::Buttons::OK);
    // A refused Save leaves the file unchanged byte for byte and the boxes as typed.
    QCOMPARE(run.folder.bookBytes(), bytes);
    QCOMPARE(boxes(), before);
    QVERIFY(entry()->isVisible() && entry()->cmd_Main->isVisible());

    // Changing a record of a full book is still allowed.
    CHECKED(click(entry()->cmd_Main));
    // Clears the recorded refusal so the edit below is checked alone.
    run.seams.shown.clear();
    CHECKED(click(mainWindow()->cmd_Edit));
    type(3, "999");
    CHECKED(click(entry()->cmd_Save));
    QVERIFY(run.seams.shown.isEmpty());
    // Edit opens S1, first by surname and first in the book; box 3 is its home phone, texts[2].
    QCOMPARE(run.folder.rows().first().texts[2], QStringLiteral("999"));
}

void EntryWindow::refusedWriteEndsWithoutLoss_data()
{
    // Supplies the editing column read below, so the test runs for New and for Edit.
    addEditingRows();
}

void EntryWindow::refusedWriteEndsWithoutLoss()
{
    QFETCH(bool, editing);
    Started run;
    QVERIFY(run.on(threeRecords()));
    CHECKED(click(editing ? mainWindow()->cmd_Edit : mainWindow()->cmd_New));
    type(2, "Brown");

    {
        // Another program holds the write lock for longer than the program waits.
        sqlite3 *other = nullptr;
        // A second connection to the same file, read-write.
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(run.folder.bookPath()).constData(), &other, SQLITE_OPEN_READWRITE,
                                 nullptr),
                 SQLITE_OK);
        // BEGIN IMMEDIATE takes the write lock at once, so Save's write finds the book busy until
        // the rollback.
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        CHECKED(click(entry()->cmd_Save));
        QCOMPARE(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
    }

    // The run records one end, with value 1.
    QCOMPARE(run.seams.ends, QList<int>{1});
    QCOMPARE(run.seams.shown.size(), 1);
    // The message starts with SQLite's busy code, 5, then a line saying another program holds the
    // lock.
    QVERIFY2(run.seams.shown[0].text.startsWith("Error 5\n"), qPrintable(run.seams.shown[0].text));
    QVERIFY(run.seams.shown[0].text.contains("locked by another program"));
    QCOMPARE(run.folder.rows(), threeRecords());
    // The refused write leaves the rows as they were and the file intact.
    QCOMPARE(run.folder.integrityCheck(), QStringLiteral("ok"));
}

// Makes main run every private slot in declaration order; the definitions below still belong to
// the class declared above.
QTEST_MAIN(EntryWindow)
void EntryWindow::tellsMainWindowOnce_data()
{
    QTest::addColumn<bool>("editing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("surname");
    QTest::addColumn<QString>("button");
    QTest::addColumn<frmadd::EditOutcome>("outcome");
    using Outcome = frmadd::EditOutcome;
    QTest::newRow("Back from New") << false << ""
                                   << ""
                                   << "Back" << Outcome::Back;
    QTest::newRow("Cancel an edit") << true << ""
                                    << ""
                                    << "Cancel" << Outcome::Back;
    QTest::newRow("nothing to store") << false << ""
                                      << ""
                                      << "Save" << Outcome::NothingStored;
    QTest::newRow("a new record") << false << "Bob"
                                  << "Brown"
                                  << "Save" << Outcome::Stored;
    // A refused duplicate still reports Stored and keeps the entry window up, like a stored new
    // record.
    QTest::newRow("a duplicate refused") << false << "Ann"
                                         << "Adams"
                                         << "Save" << Outcome::Stored;
    QTest::newRow("an edit") << true << ""
                             << "Brown"
                             << "Save" << Outcome::EditStored;
}

void EntryWindow::tellsMainWindowOnce()
{
    // Each of Back, Cancel and Save tells the main window what happened exactly once: the
    // main window reads and shows its lists once for it.
    QFETCH(bool, editing);
    QFETCH(QString, name);
    QFETCH(QString, surname);
    QFETCH(QString, button);
    QFETCH(frmadd::EditOutcome, outcome);
    Started run;
    QVERIFY(run.on(threeRecords()));
    CHECKED(click(editing ? mainWindow()->cmd_Edit : mainWindow()->cmd_New));
    if (!name.isEmpty())
        type(1, name);
    if (!surname.isEmpty())
        type(2, surname);
    // The spy starts after the typing, so only the button's signal is counted.
    QSignalSpy told(entry(), &frmadd::editFinished);
    if (button == QLatin1String("Cancel"))
        run.seams.answer(ui::Answer::Yes);
    CHECKED(click(button == QLatin1String("Save")   ? entry()->cmd_Save
                  : button == QLatin1String("Back") ? entry()->cmd_Main
                                                    : entry()->cmd_cancel));
    QCOMPARE(told.size(), 1);
    QCOMPARE(told[0][0].value<frmadd::EditOutcome>(), outcome);
    // Only Back and EditStored return to the main window; Stored and NothingStored keep the entry
    // window up for another record.
    const bool back = outcome == frmadd::EditOutcome::Back || outcome == frmadd::EditOutcome::EditStored;
    QCOMPARE(mainWindow()->isVisible(), back);
    QCOMPARE(entry()->isVisible(), !back);
}

#include "tst_entry.moc"
