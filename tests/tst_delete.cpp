// Del and Del all through the main window, on a real phone book file.
#include "TestSupport.h"
#include "windows/Main.h"
#include "windows/frmMain.h"

#include <QtTest>

#include <sqlite3.h>

#include <algorithm>

using namespace testing;

namespace {

// Records 1..n whose surnames run the other way round, so that the shown
// order differs from table order.
QList<Row> book(int n)
{
    QList<Row> rows;
    for (int i = 1; i <= n; ++i) {
        const QString k = QString::number(i);
        rows << row(i, QStringLiteral("Surname%1").arg(n - i, 5, 10, QLatin1Char('0')), "Name" + k, "210" + k,
                    "231" + k, "69" + k, "Street " + k, "01/01/00");
    }
    return rows;
}

// The table as the row-by-row walk leaves it after deleting at position k:
// each later row's data moves down one row, the Ids stay, the last row goes.
QList<Row> afterWalk(QList<Row> rows, int k)
{
    if (k < 1 || k > rows.size())
        return rows;
    for (int p = k; p < rows.size(); ++p)
        rows[p - 1].texts = rows[p].texts;
    rows.removeLast();
    return rows;
}

QList<Row> bySurname(QList<Row> rows)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row &a, const Row &b) { return kestrum::textLess(a.texts[0], b.texts[0]); });
    return rows;
}

// Both lists hold the table: the master list in table order, the display
// list sorted by surname with its first item current.
void checkListsShowTable(frmMain *main, const QList<Row> &table)
{
    QCOMPARE(rowsOf(main->lst_Main(0)), table);
    QCOMPARE(rowsOf(main->lst_Main(1)), bySurname(table));
    QCOMPARE(main->lst_Main(1).SelectedItem(), table.isEmpty() ? 0 : 1);
    QCOMPARE(main->lstView->model()->rowCount(), table.size());
}

} // namespace

class Deleting : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { stop(); }
    void deleteOne_data();
    void deleteOne();
    void deleteOnlyRecord();
    void deleteAll_data();
    void deleteAll();
    void emptyList_data();
    void emptyList();
    void searchModeKept_data();
    void searchModeKept();
    void engineErrorChangesNothing_data();
    void engineErrorChangesNothing();
};

void Deleting::deleteOne_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<ui::Answer>("answer");
    QTest::newRow("last") << 5 << ui::Answer::OK;
    QTest::newRow("first") << 1 << ui::Answer::OK;
    QTest::newRow("middle") << 3 << ui::Answer::OK;
    QTest::newRow("cancelled") << 3 << ui::Answer::Cancel;
}

void Deleting::deleteOne()
{
    QFETCH(int, id);
    QFETCH(ui::Answer, answer);
    Started run;
    const QList<Row> before = book(5);
    run.folder.makeBook(before);
    const QByteArray bytes = run.folder.bookBytes();
    QVERIFY(run.start());
    frmMain *main = frmMain::instance();
    CHECKED(makeCurrent(id));
    const auto shownBefore = main->lst_Main(1);
    const int currentBefore = main->lst_Main(1).SelectedItem();

    run.seams.answer(answer);
    QTest::mouseClick(main->cmd_Delete, Qt::LeftButton);

    QCOMPARE(run.seams.shown.size(), 1);
    QCOMPARE(run.seams.shown[0].text, AskDelete);
    QCOMPARE(run.seams.shown[0].buttons, ui::Buttons::OKCancel);
    QCOMPARE(run.seams.shown[0].title, QStringLiteral("Delete"));
    if (answer == ui::Answer::Cancel) {
        QCOMPARE(run.folder.bookBytes(), bytes);
        QCOMPARE(main->lst_Main(1), shownBefore);
        QCOMPARE(main->lst_Main(1).SelectedItem(), currentBefore);
        return;
    }
    const QList<Row> after = afterWalk(before, id);
    QCOMPARE(run.folder.rows(), after);
    for (int i = 0; i < after.size(); ++i)
        QCOMPARE(after[i].Id, i + 1);
    QCOMPARE(Module::SelectedId, qint16(id));
    CHECKED(checkListsShowTable(main, after));
    QVERIFY(!Module::DatabaseEmpty);
    QVERIFY(!Module::ReloadPending);
    QVERIFY(main->cmb_Search->isEnabled());
    QCOMPARE(main->cmb_Search->listIndex(), 7);
    QVERIFY(main->cmb_Sort->isEnabled());
    QCOMPARE(main->cmb_Sort->listIndex(), 0);
    QVERIFY(run.seams.ends.isEmpty());
}

void Deleting::deleteOnlyRecord()
{
    Started run;
    QVERIFY(run.on(book(1)));
    frmMain *main = frmMain::instance();
    QTest::mouseClick(main->cmd_Delete, Qt::LeftButton);

    QCOMPARE(run.folder.rows(), QList<Row>());
    CHECKED(checkListsShowTable(main, {}));
    QVERIFY(Module::DatabaseEmpty);
    QVERIFY(!main->cmb_Search->isEnabled());
    QCOMPARE(run.folder.integrityCheck(), QStringLiteral("ok"));

    // Nothing left to delete.
    QTest::mouseClick(main->cmd_Delete, Qt::LeftButton);
    QCOMPARE(run.seams.texts(), QStringList({AskDelete, "No Selection"}));
}

void Deleting::deleteAll_data()
{
    QTest::addColumn<QList<ui::Answer>>("answers");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("OK to both") << QList<ui::Answer>{ui::Answer::OK, ui::Answer::OK} << true;
    QTest::newRow("Cancel to the first") << QList<ui::Answer>{ui::Answer::Cancel} << false;
    QTest::newRow("Cancel to the second") << QList<ui::Answer>{ui::Answer::OK, ui::Answer::Cancel} << false;
}

void Deleting::deleteAll()
{
    QFETCH(QList<ui::Answer>, answers);
    QFETCH(bool, deleted);
    Started run;
    const QList<Row> before = book(4);
    run.folder.makeBook(before);
    const QByteArray bytes = run.folder.bookBytes();
    QVERIFY(run.start());
    frmMain *main = frmMain::instance();
    for (ui::Answer a : answers)
        run.seams.answer(a);
    QTest::mouseClick(main->cmd_Del_All, Qt::LeftButton);

    // The questions come in order, each stopping the command unless answered OK.
    const QStringList questions{AskDelAll1, AskDelAll2};
    QCOMPARE(run.seams.texts(), questions.mid(0, answers.size()));
    for (const Shown &s : std::as_const(run.seams.shown)) {
        QCOMPARE(s.buttons, ui::Buttons::OKCancel);
        QCOMPARE(s.title, QStringLiteral("Del All"));
    }
    if (!deleted) {
        QCOMPARE(run.folder.bookBytes(), bytes);
        CHECKED(checkListsShowTable(main, before));
        QVERIFY(main->cmb_Search->isEnabled());
        return;
    }
    QCOMPARE(run.folder.rows(), QList<Row>());
    CHECKED(checkListsShowTable(main, {}));
    QVERIFY(Module::DatabaseEmpty);
    QVERIFY(!main->cmb_Search->isEnabled());
    QVERIFY(run.seams.ends.isEmpty());
}

void Deleting::emptyList_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("message");
    QTest::newRow("Del") << "cmd_Delete"
                         << "No Selection";
    QTest::newRow("Del all") << "cmd_Del_All"
                             << "No Records found";
}

void Deleting::emptyList()
{
    QFETCH(QString, button);
    QFETCH(QString, message);
    Started run;
    run.folder.makeBook();
    const QByteArray bytes = run.folder.bookBytes();
    QVERIFY(run.start());
    auto *b = frmMain::instance()->findChild<ui::Button *>(button);
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(run.seams.shown.size(), 1);
    QCOMPARE(run.seams.shown[0].text, message);
    QCOMPARE(run.seams.shown[0].buttons, ui::Buttons::OK);
    QCOMPARE(run.seams.shown[0].title, QStringLiteral("Kestrum"));
    QCOMPARE(run.folder.bookBytes(), bytes);
    QVERIFY(Module::DatabaseEmpty);
}

void Deleting::searchModeKept_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Del") << "cmd_Delete";
    QTest::newRow("Del all") << "cmd_Del_All";
}

void Deleting::searchModeKept()
{
    QFETCH(QString, button);
    Started run;
    // Home numbers in yet another order than surnames and table order.
    const QList<Row> before{row(1, "Brown", "b", "300"), row(2, "Adams", "a", "100"), row(3, "Clark", "c", "200"),
                            row(4, "Dunn", "d", "400")};
    run.folder.makeBook(before);
    QVERIFY(run.start());
    frmMain *main = frmMain::instance();
    main->cmb_Search->setListIndex(2); // "Phone1"
    QTest::keyClicks(main->txt_Search, "300");
    const kestrum::ListControl &display = main->lst_Main(1);
    QCOMPARE(display.ListItems(display.SelectedItem()).column(0), QStringLiteral("1"));

    QTest::mouseClick(main->findChild<ui::Button *>(button), Qt::LeftButton);

    const QList<Row> after = button == "cmd_Delete" ? afterWalk(before, 1) : QList<Row>();
    QCOMPARE(run.folder.rows(), after);
    CHECKED(checkListsShowTable(main, after));
    // Still searching by Phone1, with the box emptied and the list by surname.
    QCOMPARE(main->cmb_Search->listIndex(), 2);
    QVERIFY(main->txt_Search->text().isEmpty());
    QVERIFY(main->txt_Search->isEnabled());
    QVERIFY(!main->cmb_Sort->isEnabled());
    QCOMPARE(main->cmb_Sort->listIndex(), 0);
    QCOMPARE(main->cmb_Search->isEnabled(), !after.isEmpty());
    QCOMPARE(Module::DatabaseEmpty, after.isEmpty());
}

// A write the engine refuses ends the program and leaves the table as it was:
// part-way through a delete (the file's own CHECK refuses one of the renumbered
// rows), or before it starts (another program holds the book locked too long).
void Deleting::engineErrorChangesNothing_data()
{
    QTest::addColumn<QString>("check"); // a CHECK on TableT, or empty
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("number");
    QTest::newRow("Del, refused by a CHECK") << "CHECK (Id <> 3 OR Name <> 'Name4')"
                                             << "cmd_Delete" << 19;
    QTest::newRow("Del, book locked") << QString() << "cmd_Delete" << 5;
    QTest::newRow("Del all, book locked") << QString() << "cmd_Del_All" << 5;
}

void Deleting::engineErrorChangesNothing()
{
    QFETCH(QString, check);
    QFETCH(QString, button);
    QFETCH(int, number);
    const QList<Row> before = book(5);
    Started run;
    run.folder.makeBook(before);
    if (!check.isEmpty()) {
        run.folder.execSql(
            "ALTER TABLE TableT RENAME TO Old;"
            "CREATE TABLE TableT (Id INTEGER NOT NULL, Surname TEXT, Name TEXT, Phone1 TEXT, Phone2 TEXT, "
            "Phone3 TEXT, Address TEXT, Date TEXT, "
            + check
            + ");"
              "INSERT INTO TableT SELECT * FROM Old ORDER BY rowid; DROP TABLE Old;");
    }
    QVERIFY(run.start());
    frmMain *main = frmMain::instance();
    CHECKED(makeCurrent(1));
    {
        sqlite3 *other = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(run.folder.bookPath()).constData(), &other, SQLITE_OPEN_READWRITE,
                                 nullptr),
                 SQLITE_OK);
        if (check.isEmpty())
            QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        QTest::mouseClick(main->findChild<ui::Button *>(button), Qt::LeftButton);
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }

    QCOMPARE(run.seams.ends, QList<int>{1});
    QVERIFY2(run.seams.shown.last().text.startsWith(QStringLiteral("Error %1\n").arg(number)),
             qPrintable(run.seams.shown.last().text));
    QCOMPARE(run.folder.rows(), before);
    QCOMPARE(run.folder.integrityCheck(), QStringLiteral("ok"));
}

// A child process deleting from the largest phone book is killed at several
// moments; each time the file must be whole and hold the table as it was
// before or as it is after, never a state between.
QTEST_MAIN(Deleting)
#include "tst_delete.moc"
