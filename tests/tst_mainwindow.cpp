// The main window: start, sorting, searching as you type, font size, Exit.
#include "TestSupport.h"
#include "windows/ContactListModel.h"
#include "windows/Main.h"
#include "windows/frmMain.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QtTest>

using namespace testing;

namespace {

// Collects column c of each item in list order as text; column 0 is the Id, so 1 gives surnames
// and 2 names.
QStringList column(const kestrum::ContactList &list, int c)
{
    QStringList texts;
    for (const auto &item : list)
        texts << item.column(c).toString();
    return texts;
}

// Table order is not surname order, so a start sorted by surname shows Adams, Smith, Taylor,
// moving each record away from its Id position.
const QList<Row> threeRecords{
    row(1, "Taylor", "Tom", "45", "2", "3", "a", "02/01/00"),
    row(2, "Adams", "Ann", "123", "2", "3", "a", "01/12/99"),
    row(3, "Smith", "Sam", "                      -", "2", "3", "a", "15/06/05"),
};

} // namespace

// Each test starts its own run; cleanup stops the program after every test, so no state carries
// over.
class MainWindow : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { stop(); }
    void startWithRecords();
    void startEmpty();
    void controls_data();
    void controls();
    void arrangement();
    void tabOrder();
    void sortByColumn_data();
    void sortByColumn();
    void search_data();
    void search();
    void changingSearchColumnRunsNoSearch();
    void showAllAfterSearch();
    void currentItemIsScrolledIntoView();
    void fontSize();
    void exitAndCloseBox();
    void enterPressesFocusedButton();
    void modelIsSound();
};

// With records, the list starts sorted by surname with the first item current and focus on the
// list, and no message is shown.
void MainWindow::startWithRecords()
{
    Started run;
    QVERIFY(run.on(threeRecords));
    frmMain *w = mainWindow();
    QCOMPARE(column(w->lst_Main(1), 1), QStringList({"Adams", "Smith", "Taylor"}));
    QCOMPARE(w->lst_Main(1).SelectedItem(), 1);
    QCOMPARE(w->lstView->currentIndex().row(), 0);
    QCOMPARE(w->cmb_Sort->currentText(), QStringLiteral("Surname"));
    QCOMPARE(w->cmb_Search->currentText(), QStringLiteral("Show all"));
    QCOMPARE(w->cmb_Font->currentText(), QStringLiteral("8"));
    QVERIFY(w->cmb_Sort->isEnabled());
    QVERIFY(w->cmb_Search->isEnabled());
    QVERIFY(!w->txt_Search->isEnabled());
    QCOMPARE(w->lstView->font().pointSizeF(), 8.0);
    QVERIFY(QTest::qWaitForWindowActive(w));
    QCOMPARE(QApplication::focusWidget(), w->lstView);
    QVERIFY(run.seams.shown.isEmpty());
}

// With no records, every drop-down shows nothing (index -1) and the list font is 12 points, not
// the 8 used with records.
void MainWindow::startEmpty()
{
    Started run;
    QVERIFY(run.on());
    frmMain *w = mainWindow();
    QCOMPARE(w->lst_Main(1).Count(), 0);
    QVERIFY(Module::DatabaseEmpty);
    QVERIFY(!Module::EditMode);
    QVERIFY(!w->cmb_Sort->isEnabled());
    QVERIFY(!w->cmb_Search->isEnabled());
    QVERIFY(!w->txt_Search->isEnabled());
    for (ui::ComboBox *c : {w->cmb_Sort, w->cmb_Search, w->cmb_Font})
        QCOMPARE(c->currentIndex(), -1);
    QCOMPARE(w->lstView->font().pointSizeF(), 12.0);
    // The commands that need a record say so.
    QTest::mouseClick(w->cmd_Edit, Qt::LeftButton);
    QTest::mouseClick(w->cmd_Delete, Qt::LeftButton);
    QTest::mouseClick(w->cmd_Del_All, Qt::LeftButton);
    QTest::mouseClick(w->cmd_dial, Qt::LeftButton);
    // One message per click, in click order: Edit and Del each say there is no selection, Del all
    // and Dial that there are no records.
    QCOMPARE(run.seams.texts(), QStringList({"No Selection", "No Selection", "No Records found", "No records"}));
    for (const Shown &s : run.seams.shown) {
        QCOMPARE(s.title, QStringLiteral("Kestrum"));
        QCOMPARE(s.buttons, ui::Buttons::OK);
    }
}

// Expected caption, tooltip, point size and boldness for each control; an '&' in a caption marks
// its mnemonic.
void MainWindow::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<double>("points");
    QTest::addColumn<bool>("bold");
    QTest::newRow("Label1") << "Label1"
                            << "Sort by:"
                            << "" << 9.75 << true;
    QTest::newRow("cmb_Sort") << "cmb_Sort"
                              << ""
                              << "" << 8.25 << false;
    QTest::newRow("Label2") << "Label2"
                            << "Search by:"
                            << "" << 9.75 << true;
    QTest::newRow("cmb_Search") << "cmb_Search"
                                << ""
                                << "Type of Search" << 8.25 << false;
    QTest::newRow("txt_Search") << "txt_Search"
                                << ""
                                << "" << 9.75 << false;
    QTest::newRow("cmd_Del_All") << "cmd_Del_All"
                                 << "Del all"
                                 << "" << 12.0 << true;
    QTest::newRow("lst_Main") << "lst_Main"
                              << ""
                              << "" << 8.0 << false;
    QTest::newRow("cmd_New") << "cmd_New"
                             << "&New"
                             << "Add new record" << 12.0 << true;
    QTest::newRow("cmd_Edit") << "cmd_Edit"
                              << "Edi&t"
                              << "Change the selected record" << 12.0 << true;
    QTest::newRow("cmd_Delete") << "cmd_Delete"
                                << "&Del"
                                << "Del the selected record" << 12.0 << true;
    QTest::newRow("Label3") << "Label3"
                            << "Font Size :"
                            << "" << 9.75 << false;
    QTest::newRow("cmb_Font") << "cmb_Font"
                              << ""
                              << "" << 8.25 << false;
    QTest::newRow("cmd_dial") << "cmd_dial"
                              << "Dial"
                              << "" << 13.5 << false;
    QTest::newRow("cmd_About") << "cmd_About"
                               << "&About"
                               << "Exit Zudaz Adadozi" << 13.5 << false;
    QTest::newRow("cmd_Exit") << "cmd_Exit"
                              << "&Exit"
                              << "Exit Zudaz Adadozi" << 13.5 << false;
}

void MainWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, tooltip);
    QFETCH(double, points);
    QFETCH(bool, bold);
    Started run;
    QVERIFY(run.on(threeRecords));
    frmMain *w = mainWindow();
    QCOMPARE(w->windowTitle(), QStringLiteral("Kestrum"));
    // Equal minimum and maximum sizes plus no maximize button keep the window at this one size.
    QCOMPARE(w->size(), QSize(613, 363));
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
    QWidget *c = w->findChild<QWidget *>(name);
    QVERIFY(c);
    // A caption is checked only on buttons and labels; the other controls' empty captions are not
    // compared.
    if (auto *b = qobject_cast<QAbstractButton *>(c))
        QCOMPARE(b->text(), caption);
    if (auto *l = qobject_cast<QLabel *>(c))
        QCOMPARE(l->text(), caption);
    QCOMPARE(c->toolTip(), tooltip);
    QCOMPARE(c->font().pointSizeF(), points);
    QCOMPARE(c->font().bold(), bold);
}

// The controls as the user sees them: a row above the list, the list, and a row
// below it, each row left to right in this order. Rows do not overlap; within a
// row each control starts past the middle of the one before it.
void MainWindow::arrangement()
{
    Started run;
    QVERIFY(run.on(threeRecords));
    frmMain *w = mainWindow();
    // rowTop starts each row at the bottom of the tallest control above it; a control may overlap
    // the one before it by up to half that control's width, since only its left edge must pass the
    // earlier control's centre.
    const QList<QStringList> rows{
        {"Label1", "cmb_Sort", "Label2", "cmb_Search", "txt_Search", "cmd_Del_All"},
        {"lst_Main"},
        {"cmd_New", "cmd_Edit", "cmd_Delete", "Label3", "cmb_Font", "cmd_dial", "cmd_About", "cmd_Exit"}};
    int rowTop = 0;
    for (const QStringList &names : rows) {
        int middleBefore = -1;
        int rowBottom = rowTop;
        for (const QString &name : names) {
            const QWidget *c = w->findChild<QWidget *>(name);
            QVERIFY2(c && c->isVisible(), qPrintable(name));
            const QRect g = c->geometry();
            QVERIFY2(g.left() > middleBefore, qPrintable(name + " is not right of the control before it"));
            QVERIFY2(g.top() >= rowTop, qPrintable(name + " is not below the row above"));
            middleBefore = g.center().x();
            rowBottom = std::max(rowBottom, g.bottom() + 1);
        }
        rowTop = rowBottom;
    }
}

// Tab order follows the focus chain from the list, skipping parts inside the previous control and
// widgets that take no Tab focus.
void MainWindow::tabOrder()
{
    Started run;
    QVERIFY(run.on(threeRecords));
    frmMain *w = mainWindow();
    const QList<QWidget *> expected{w->lstView,   w->cmb_Sort, w->cmb_Search, w->txt_Search,
                                    w->cmd_New,   w->cmd_Edit, w->cmd_Delete, w->cmd_Del_All,
                                    w->cmd_About, w->cmd_Exit, w->cmb_Font,   w->cmd_dial};
    for (qsizetype i = 1; i < expected.size(); ++i) {
        // Skip a control's own parts (the list's viewport, scroll bars).
        QWidget *next = expected[i - 1]->nextInFocusChain();
        while (next && (expected[i - 1]->isAncestorOf(next) || !(next->focusPolicy() & Qt::TabFocus)))
            next = next->nextInFocusChain();
        QCOMPARE(next, expected[i]);
    }
    // Column widths: the Id column is never seen.
    const QList<int> widths{0, 1780, 1770, 1600, 1600, 1570, 2000, 900};
    for (int col = 0; col < widths.size(); ++col)
        QCOMPARE(w->lstView->header()->sectionSize(col), ui::twips(widths[col]));
    QCOMPARE(w->lstView->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Home Phone"));
}

// The column counts the Id as 0, so Phone1 is column 3 and Date column 7.
void MainWindow::sortByColumn_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("expected");
    // Numbers and dates order as texts; the blank marker comes first.
    QTest::newRow("Phone1") << "Phone1" << 3 << QStringList({"                      -", "123", "45"});
    QTest::newRow("Date") << "Date" << 7 << QStringList({"01/12/99", "02/01/00", "15/06/05"});
    QTest::newRow("Name") << "Name" << 2 << QStringList({"Ann", "Sam", "Tom"});
}

void MainWindow::sortByColumn()
{
    QFETCH(QString, choice);
    QFETCH(int, column);
    QFETCH(QStringList, expected);
    Started run;
    QVERIFY(run.on(threeRecords));
    frmMain *w = mainWindow();
    // The current item is moved to 3 first, so the return to item 1 after re-sorting shows the
    // sort itself resets it.
    w->lst_Main(1).setSelectedItem(3);
    w->cmb_Sort->setListIndex(w->cmb_Sort->findText(choice));
    QCOMPARE(::column(w->lst_Main(1), column), expected);
    QCOMPARE(w->lst_Main(1).SelectedItem(), 1);
    QCOMPARE(w->lst_Main(1).Count(), 3);
}

// Each name is its row's table position, so "Smith 3" means the third Smith record. Sorted as
// "Smith, Smith, Taylor", typing "Smith" takes the later equal one; "Zz" and "smith" come after
// every surname in character-code order, so the last item is taken.
void MainWindow::search_data()
{
    QTest::addColumn<QStringList>("surnames");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("current"); // surname and name of the current item
    QTest::newRow("exact, last of equals") << QStringList{"Smith", "Taylor", "Smith"} << "Smith"
                                           << "Smith 3";
    QTest::newRow("best fit") << QStringList{"Adams", "Smith", "Taylor"} << "Sm"
                              << "Smith 2";
    QTest::newRow("all before") << QStringList{"Adams", "Smith", "Taylor"} << "Zz"
                                << "Taylor 3";
    QTest::newRow("all after") << QStringList{"Adams", "Smith", "Taylor"} << "A"
                               << "Adams 1";
    QTest::newRow("case") << QStringList{"Adams", "Smith", "Taylor"} << "smith"
                          << "Taylor 3";
    QTest::newRow("Greek") << QStringList{"Άλφα", "Βήτα", "Adams"} << "Β"
                           << "Βήτα 2";
}

void MainWindow::search()
{
    QFETCH(QStringList, surnames);
    QFETCH(QString, typed);
    QFETCH(QString, current);
    QList<Row> rows;
    // The name field holds the record's position, which tells equal surnames apart in the expected
    // text.
    for (int i = 0; i < surnames.size(); ++i)
        rows << row(i + 1, surnames[i], QString::number(i + 1));
    Started run;
    QVERIFY(run.on(rows));
    frmMain *w = mainWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    // Choosing search by surname enables the search box, disables the sort drop-down and moves
    // focus to the box.
    w->cmb_Search->setListIndex(0);
    QVERIFY(w->txt_Search->isEnabled());
    QVERIFY(!w->cmb_Sort->isEnabled());
    QCOMPARE(QApplication::focusWidget(), w->txt_Search);
    typeKeys(w->txt_Search, typed);
    // ListItems and SelectedItem are 1-based.
    const kestrum::ContactItem &item = w->lst_Main(1).ListItems(w->lst_Main(1).SelectedItem());
    QCOMPARE(item.column(1).toString() + " " + item.column(2).toString(), current);
    // The view's 0-based current row must match the program's 1-based current item.
    QCOMPARE(w->lstView->currentIndex().row() + 1, w->lst_Main(1).SelectedItem());
    // Erasing the text in search mode goes back to the first item.
    w->txt_Search->clear();
    QCOMPARE(w->lst_Main(1).SelectedItem(), 1);
}

void MainWindow::changingSearchColumnRunsNoSearch()
{
    Started run;
    QVERIFY(run.on(threeRecords));
    frmMain *w = mainWindow();
    w->cmb_Search->setListIndex(0);
    // Smith is second once sorted by surname.
    QTest::keyClicks(w->txt_Search, "Smith");
    QCOMPARE(w->lst_Main(1).SelectedItem(), 2);
    // If a search were run by Name for "Smith", Ann and Sam would both come before it and Tom
    // would become current; item 1 shows none was run.
    w->cmb_Search->setListIndex(1); // by Name: re-sorted, the text unchanged
    QCOMPARE(column(w->lst_Main(1), 2), QStringList({"Ann", "Sam", "Tom"}));
    QCOMPARE(w->lst_Main(1).SelectedItem(), 1);
    QCOMPARE(w->cmb_Sort->currentText(), QStringLiteral("Name"));
}

void MainWindow::showAllAfterSearch()
{
    Started run;
    QVERIFY(run.on(threeRecords));
    frmMain *w = mainWindow();
    w->cmb_Search->setListIndex(2);
    // Sorted by Phone1, the first two texts both come before "4" in character-code order, so the
    // search lands on "45".
    QTest::keyClicks(w->txt_Search, "4");
    QCOMPARE(w->lst_Main(1).ListItems(w->lst_Main(1).SelectedItem()).column(3), QStringLiteral("45"));
    // Index 7, past the seven column choices, is the show-all choice: it empties and disables the
    // search box and sorts by surname again.
    w->cmb_Search->setListIndex(7);
    QCOMPARE(w->txt_Search->text(), QString());
    QVERIFY(!w->txt_Search->isEnabled());
    QVERIFY(w->cmb_Sort->isEnabled());
    QCOMPARE(w->cmb_Sort->currentText(), QStringLiteral("Surname"));
    QCOMPARE(column(w->lst_Main(1), 1), QStringList({"Adams", "Smith", "Taylor"}));
    QCOMPARE(w->lst_Main(1).SelectedItem(), 1);
    QVERIFY(!Module::ReloadPending);
}

void MainWindow::currentItemIsScrolledIntoView()
{
    QList<Row> rows;
    // Zero-padded to three digits so text order matches number order: "S250" is the 250th item.
    for (int i = 1; i <= 300; ++i)
        rows << row(i, QStringLiteral("S%1").arg(i, 3, 10, QChar('0')));
    Started run;
    QVERIFY(run.on(rows));
    frmMain *w = mainWindow();
    w->cmb_Search->setListIndex(0);
    QTest::keyClicks(w->txt_Search, "S250");
    QCOMPARE(w->lst_Main(1).SelectedItem(), 250);
    const QRect shown = w->lstView->visualRect(w->lstView->currentIndex());
    // The current row's rectangle, in viewport coordinates, must at least partly overlap the
    // visible area.
    QVERIFY(w->lstView->viewport()->rect().intersects(shown));
}

void MainWindow::fontSize()
{
    Started run;
    QVERIFY(run.on(threeRecords));
    frmMain *w = mainWindow();
    QCOMPARE(w->cmb_Font->count(), 6);
    QCOMPARE(w->cmb_Font->itemText(5), QStringLiteral("24"));
    // Six sizes end at 24; the fourth choice sets the list to 14 points.
    w->cmb_Font->setListIndex(3);
    QCOMPARE(w->lstView->font().pointSizeF(), 14.0);
}

void MainWindow::exitAndCloseBox()
{
    Started run;
    QVERIFY(run.on(threeRecords));
    frmMain *w = mainWindow();
    // With Cancel answered, Exit asks once, ends nothing, and leaves the window and its three
    // records in place.
    run.seams.answer(ui::Answer::Cancel);
    QTest::mouseClick(w->cmd_Exit, Qt::LeftButton);
    QCOMPARE(run.seams.shown.size(), 1);
    QCOMPARE(run.seams.shown[0].text, QStringLiteral(" Are you sure you want to exit program?"));
    QCOMPARE(run.seams.shown[0].title, QStringLiteral("Exit"));
    QCOMPARE(run.seams.shown[0].buttons, ui::Buttons::OKCancel);
    QVERIFY(run.seams.ends.isEmpty());
    QVERIFY(w->isVisible());
    QCOMPARE(w->lst_Main(1).Count(), 3);

    run.seams.answer(ui::Answer::OK);
    QTest::mouseClick(w->cmd_Exit, Qt::LeftButton);
    QCOMPARE(run.seams.ends, QList<int>({0}));

    // The close box ends at once, without asking.
    w->close();
    QCOMPARE(run.seams.shown.size(), 2);
    QCOMPARE(run.seams.ends, QList<int>({0, 0}));
}

void MainWindow::enterPressesFocusedButton()
{
    Started run;
    QVERIFY(run.on(threeRecords));
    frmMain *w = mainWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    // Enter on the list, which has no default button to fall back on, does nothing.
    QTest::keyClick(w->lstView, Qt::Key_Return);
    QVERIFY(run.seams.shown.isEmpty());
    run.seams.answer(ui::Answer::Cancel);
    w->cmd_Exit->setFocus();
    QTest::keyClick(w->cmd_Exit, Qt::Key_Return);
    QCOMPARE(run.seams.texts(), QStringList{" Are you sure you want to exit program?"});
    w->cmd_Delete->setFocus();
    // Keypad Enter carries the keypad modifier; it presses the focused Del button just as Return
    // does, and the record count drops to two.
    QTest::keyClick(w->cmd_Delete, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(run.seams.texts().value(1), QStringLiteral(" Are you sure you want to delete this record?"));
    QCOMPARE(w->lst_Main(1).Count(), 2);
}

void MainWindow::modelIsSound()
{
    Started run;
    QVERIFY(run.on(threeRecords));
    frmMain *w = mainWindow();
    // The tester checks the model's answers for consistency at each change it signals, here while
    // the list is re-sorted and shown whole again, and reports any break as a test failure.
    QAbstractItemModelTester tester(w->lstView->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    w->cmb_Sort->setListIndex(6);
    w->cmb_Search->setListIndex(7);
}

QTEST_MAIN(MainWindow)
#include "tst_mainwindow.moc"
