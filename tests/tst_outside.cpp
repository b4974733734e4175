// What comes from outside the program: a phone book file that is no ordinary
// file, a table made in another way, a row at SQLite's largest rowid, a field of
// megabytes, values Kestrum cannot show exactly, a damaged file, and another
// program writing (or putting another file in the book's place) while Kestrum has
// the book open. All through the real windows and real files.
#include "TestSupport.h"
#include "data/Module.h"
#include "data/PhoneRecord.h"
#include "windows/ContactListModel.h"
#include "windows/frmMain.h"
#include "windows/frmadd.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace testing;
using kestrum::blankMarker;
using kestrum::todayText;

namespace {

const QString Changed = QStringLiteral("The phone book was changed by another program. The list has been read again.");
const QString Replaced = QStringLiteral("The phone book file was replaced by another program. Kestrum has opened the "
                                        "new file and read it again; nothing was written.");
const QString Damaged = QStringLiteral("The phone book file is damaged: a check of it found errors. Kestrum goes on "
                                       "with it as it is. See what is wrong with the command\nkestrum-book check\n"
                                       "and put a backup in its place with\nkestrum-book restore FILE");

QList<Row> fourRecords()
{
    return {row(1, "Adams", "Ann", "111"), row(2, "Brown", "Bob", "222"), row(3, "Clark", "Cid", "333"),
            row(4, "Dunn", "Dan", "444")};
}

// The main window shows the table: the master list holds it in table order, and
// the view shows one row per record with the record's texts.
void checkShowsTable(const QList<Row> &table)
{
    QCOMPARE(rowsOf(mainWindow()->lst_Main(0)), table);
    const QAbstractItemModel *model = mainWindow()->lstView->model();
    QCOMPARE(model->rowCount(), table.size());
    QList<int> ids;
    for (int r = 0; r < model->rowCount(); ++r) {
        const int id = model->data(model->index(r, 0)).toInt();
        QVERIFY(id >= 1 && id <= table.size());
        for (int k = 1; k <= 7; ++k)
            QCOMPARE(model->data(model->index(r, k)).toString(), table[id - 1].texts[k - 1]);
        ids << id;
    }
    std::sort(ids.begin(), ids.end());
    QCOMPARE(ids.size(), int(std::unique(ids.begin(), ids.end()) - ids.begin()));
}

// Starts the program on the four records with one of them current, then another
// program runs the SQL on the book.
void startThenChangeElsewhere(Started &run, int current, const QString &sql)
{
    QVERIFY(run.on(fourRecords()));
    CHECKED(makeCurrent(current));
    run.folder.execSql(sql);
}

// Lets a program stuck opening a named pipe go after a few seconds (by opening
// its other end), so that a test fails instead of hanging; tells whether it had to.
class PipeWatchdog {
public:
    explicit PipeWatchdog(const QString &pipe)
        : m_thread([this, path = QFile::encodeName(pipe)] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!m_stop) {
                if (std::chrono::steady_clock::now() > deadline) {
                    const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0) {
                        m_unblocked = true;
                        ::close(fd);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        })
    { }
    ~PipeWatchdog() { finish(); }
    bool finish()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_unblocked;
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_unblocked{false};
    std::thread m_thread;
};

// A table made with the given definition and the rows, in table order.
void makeTable(ProgramFolder &folder, const QString &create, const QList<Row> &rows)
{
    QFile::remove(folder.bookPath());
    QString sql = create + QLatin1Char(';');
    for (const Row &r : rows) {
        QStringList values{QString::number(r.Id)};
        for (const QString &t : r.texts)
            values << QLatin1Char('\'') + QString(t).replace(QLatin1Char('\''), QLatin1String("''"))
                          + QLatin1Char('\'');
        sql += QStringLiteral("INSERT INTO TableT (Id, Surname, Name, Phone1, Phone2, Phone3, Address, Date) "
                              "VALUES (%1);")
                   .arg(values.join(QLatin1Char(',')));
    }
    folder.execSql(sql);
}

} // namespace

class Outside : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { fixToday(); }
    void cleanup() { stop(); }
    void notAnOrdinaryFile_data();
    void notAnOrdinaryFile();
    void tablesMadeOtherwise_data();
    void tablesMadeOtherwise();
    void conflictClauseNeverRemovesARecord_data();
    void conflictClauseNeverRemovesARecord();
    void largestRowid();
    void longFieldsShownCut();
    void longFieldKeptWholeByEdit();
    void keptByteForByteUnlessEdited_data();
    void keptByteForByteUnlessEdited();
    void insertWhileNewIsOpen();
    void changeWhileEditIsOpen_data();
    void changeWhileEditIsOpen();
    void changeBeforeACommand_data();
    void changeBeforeACommand();
    void changeThatBreaksTheBook_data();
    void changeThatBreaksTheBook();
    void editOpensTheHighlightedContact();
    void bookReplaced_data();
    void bookReplaced();
    void roomMadeElsewhereBeforeNew();
    void damageToldOnceAfterStart();
};

// Main.mdb that is no ordinary file is looked at, never opened: each kind has its
// own message, the program ends at once, and nothing is made in its place.
void Outside::notAnOrdinaryFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("words");
    QTest::newRow("folder") << "folder"
                            << "\nis a folder, not a phone book file";
    QTest::newRow("named pipe") << "pipe"
                                << "\nis a named pipe (FIFO), not a phone book file";
    QTest::newRow("link to a named pipe") << "pipe link"
                                          << "\nis a link to a named pipe (FIFO), not a phone book file";
    QTest::newRow("link to a device") << "device link"
                                      << "\nis a link to a device, not a phone book file";
    QTest::newRow("link to nothing") << "dangling link"
                                     << "Could not find the phone book file";
}

void Outside::notAnOrdinaryFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, words);
    ProgramFolder folder;
    const QByteArray book = QFile::encodeName(folder.bookPath());
    const QByteArray elsewhere = QFile::encodeName(folder.path() + "/elsewhere");
    if (kind == "folder")
        QVERIFY(QDir().mkdir(folder.bookPath()));
    else if (kind == "pipe")
        QCOMPARE(::mkfifo(book.constData(), 0600), 0);
    else if (kind == "pipe link")
        QVERIFY(::mkfifo(elsewhere.constData(), 0600) == 0 && ::symlink(elsewhere.constData(), book.constData()) == 0);
    else if (kind == "device link")
        QCOMPARE(::symlink("/dev/null", book.constData()), 0);
    else
        QCOMPARE(::symlink(elsewhere.constData(), book.constData()), 0);
    const QStringList entries = QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);

    PipeWatchdog watchdog(kind.startsWith("pipe") ? folder.bookPath() : QString());
    Seams seams;
    QCOMPARE(start(folder), 1);
    QVERIFY2(!watchdog.finish(), "the program waited on the named pipe");
    QCOMPARE(seams.shown.size(), 1);
    QVERIFY2(seams.shown[0].text.startsWith("Error 14\n") && seams.shown[0].text.contains(words),
             qPrintable(seams.shown[0].text));
    QVERIFY(!frmMain::instance());
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), entries);
}

// Phone books made otherwise, yet soundly, open; New, Edit and Del do exactly
// what they do on the usual table, and the duplicate rule stays exact.
void Outside::tablesMadeOtherwise_data()
{
    QTest::addColumn<QString>("create");
    const QString rest = "Phone1 TEXT, Phone2 TEXT, Phone3 TEXT, Address TEXT, Date TEXT";
    QTest::newRow("the usual table") << "CREATE TABLE TableT (Id INTEGER NOT NULL, Surname TEXT, Name TEXT, " + rest
                                            + ")";
    QTest::newRow("Id the row number") << "CREATE TABLE TableT (Id INTEGER PRIMARY KEY, Surname TEXT, Name TEXT, "
                                              + rest + ")";
    QTest::newRow("fields without types") << "CREATE TABLE TableT (Id INT, Surname, Name, Phone1, Phone2, Phone3, "
                                             "Address, Date)";
    QTest::newRow("names compared without case")
        << "CREATE TABLE TableT (Id INTEGER, Surname TEXT COLLATE NOCASE, Name TEXT COLLATE NOCASE, " + rest + ")";
    QTest::newRow("fields in another order, one more")
        << "CREATE TABLE TableT (Notes TEXT DEFAULT 'x', Date VARCHAR(8), Address CLOB, Phone3 TEXT, Phone2 TEXT, "
           "Phone1 TEXT, Name TEXT, Surname TEXT, ID INTEGER)";
}

void Outside::tablesMadeOtherwise()
{
    QFETCH(QString, create);
    Started run;
    makeTable(run.folder, create,
              {row(1, "Adams", "Ann", "111"), row(2, "Brown", "Bob", "222"), row(3, "Clark", "Cid")});
    QVERIFY(run.start());
    CHECKED(click(mainWindow()->cmd_New));
    type(1, "Ann");
    type(2, "ADAMS");
    CHECKED(click(entry()->cmd_Save));
    CHECKED(click(entry()->cmd_Main));
    CHECKED(makeCurrent(2));
    CHECKED(click(mainWindow()->cmd_Edit));
    type(3, "777");
    CHECKED(click(entry()->cmd_Save));
    CHECKED(makeCurrent(1));
    CHECKED(click(mainWindow()->cmd_Delete));

    QCOMPARE(run.seams.texts(), QStringList{AskDelete});
    const QString b = blankMarker();
    const QList<Row> expected{row(1, "Brown", "Bob", "777", "2", "3", "a", todayText()), row(2, "Clark", "Cid"),
                              Row{3, {"ADAMS", "Ann", b, b, b, b, todayText()}}};
    QCOMPARE(run.folder.rows(), expected);
    CHECKED(checkShowsTable(expected));
}

// A conflict clause in the table (ON CONFLICT REPLACE) would have SQLite remove
// the other record to make room: the program's writes override it, so the save is
// refused as an engine error and every record stays.
void Outside::conflictClauseNeverRemovesARecord_data()
{
    addEditingRows();
}

void Outside::conflictClauseNeverRemovesARecord()
{
    QFETCH(bool, editing);
    Started run;
    const QList<Row> before{row(1, "Adams", "Ann"), row(2, "Brown", "Bob")};
    makeTable(run.folder,
              "CREATE TABLE TableT (Id INTEGER NOT NULL, Surname TEXT, Name TEXT UNIQUE ON CONFLICT REPLACE, "
              "Phone1 TEXT, Phone2 TEXT, Phone3 TEXT, Address TEXT, Date TEXT)",
              before);
    QVERIFY(run.start());
    if (editing) {
        CHECKED(makeCurrent(2));
        CHECKED(click(mainWindow()->cmd_Edit));
    } else {
        CHECKED(click(mainWindow()->cmd_New));
        type(2, "Clark");
    }
    entry()->txt_infos(1)->clear();
    type(1, "Ann");
    CHECKED(click(entry()->cmd_Save));

    QCOMPARE(run.seams.ends, QList<int>{1});
    QVERIFY2(run.seams.shown.last().text.startsWith("Error 19\n") && run.seams.shown.last().text.contains("UNIQUE"),
             qPrintable(run.seams.shown.last().text));
    QCOMPARE(run.folder.rows(), before);
}

// A row at the largest rowid SQLite can hold is read like any other. No row can
// follow it in table order, so a new record is refused as in a full book and
// nothing is written; changing it and deleting around it work as ever, and once
// it is gone new records follow the last row again, each with an Id of its own.
void Outside::largestRowid()
{
    Started run;
    run.folder.makeBook({row(1, "Adams", "Ann"), row(2, "Brown", "Bob")});
    run.folder.execSql("INSERT INTO TableT (rowid, Id, Surname, Name, Phone1, Phone2, Phone3, Address, Date) "
                       "VALUES (9223372036854775807, 3, 'Clark', 'Cid', '1', '2', '3', 'a', '01/01/00')");
    QVERIFY(run.start());
    CHECKED(checkShowsTable({row(1, "Adams", "Ann"), row(2, "Brown", "Bob"), row(3, "Clark", "Cid")}));

    CHECKED(click(mainWindow()->cmd_New));
    type(2, "Evans");
    const QByteArray bytes = run.folder.bookBytes();
    CHECKED(click(entry()->cmd_Save));
    QCOMPARE(run.seams.texts(), QStringList{"The phone book is full"});
    QCOMPARE(run.folder.bookBytes(), bytes);
    entry()->txt_infos(2)->clear();
    CHECKED(click(entry()->cmd_Main));

    CHECKED(makeCurrent(3));
    CHECKED(click(mainWindow()->cmd_Edit));
    type(3, "999");
    CHECKED(click(entry()->cmd_Save));
    QCOMPARE(run.folder.value("SELECT Phone1 FROM TableT WHERE rowid = 9223372036854775807"), QStringLiteral("999"));
    CHECKED(makeCurrent(1));
    CHECKED(click(mainWindow()->cmd_Delete));
    QCOMPARE(run.folder.value("SELECT group_concat(Id || ':' || Surname) FROM (SELECT * FROM TableT ORDER BY rowid)"),
             QStringLiteral("1:Brown,2:Clark"));
    CHECKED(makeCurrent(2));
    CHECKED(click(mainWindow()->cmd_Delete));

    CHECKED(click(mainWindow()->cmd_New));
    for (const QString surname : {"Evans", "Foster", "Grant"}) {
        type(2, surname);
        CHECKED(click(entry()->cmd_Save));
    }
    QCOMPARE(run.seams.texts(), QStringList({"The phone book is full", AskDelete, AskDelete}));
    QCOMPARE(run.folder.value("SELECT group_concat(rowid || ':' || Id || ':' || Surname) FROM "
                              "(SELECT rowid, * FROM TableT ORDER BY rowid)"),
             QStringLiteral("2:1:Brown,3:2:Evans,4:3:Foster,5:4:Grant"));
    CHECKED(checkShowsTable(run.folder.rows()));
}

// The list shows the first few hundred characters of a field; the lists, the
// file, sorting and searching keep and use the whole text.
void Outside::longFieldsShownCut()
{
    const QString common = QStringLiteral("Οδός Ερμού 1, Αθήνα ").repeated(50000); // a million characters
    Started run;
    run.folder.makeBook({row(1, "Adams", "Ann", "1", "2", "3", common + "B"),
                         row(2, "Brown", "Bob", "1", "2", "3", common + "A"),
                         row(3, "Clark", "Cid", "1", "2", "3", "Short street")});
    QVERIFY(run.start());
    QCOMPARE(mainWindow()->lst_Main(0).ListItems(1).column(6), common + "B");
    const QAbstractItemModel *model = mainWindow()->lstView->model();
    for (int r = 0; r < 3; ++r) {
        const QString address = mainWindow()->lst_Main(1).ListItems(r + 1).column(6).toString();
        const QString shown = model->data(model->index(r, 6)).toString();
        QCOMPARE(shown, address.size() > 1000 ? address.left(ContactListModel::ShownLength) : address);
    }

    // By address: "Short street" first (S before Ο), then the two long ones by their last character.
    mainWindow()->cmb_Search->setListIndex(5);
    QStringList order;
    for (const auto &item : mainWindow()->lst_Main(1))
        order << item.column(0).toString();
    QCOMPARE(order, QStringList({"3", "2", "1"}));
    for (const QString last : {"B", "A"}) {
        mainWindow()->txt_Search->clear();
        QGuiApplication::clipboard()->setText(common + last);
        QTest::keySequence(mainWindow()->txt_Search, QKeySequence::Paste);
        const kestrum::ListControl &display = mainWindow()->lst_Main(1);
        QCOMPARE(display.ListItems(display.SelectedItem()).column(0),
                 last == "B" ? QStringLiteral("1") : QStringLiteral("2"));
        QCOMPARE(mainWindow()->lstView->currentIndex().row() + 1, display.SelectedItem());
    }
    QVERIFY(run.seams.shown.isEmpty());
}

// A field longer than an entry box edits is shown there in part and takes no
// typing; saving the record's other fields keeps it whole. The box takes typing
// again once it holds another text.
void Outside::longFieldKeptWholeByEdit()
{
    const QString address = QStringLiteral("Οδός ").repeated(40000); // 200,000 characters
    QVERIFY(address.size() > ui::TextBox::EditableLength);
    Started run;
    QVERIFY(run.on({row(1, "Adams", "Ann", "1", "2", "3", address)}));
    CHECKED(click(mainWindow()->cmd_Edit));
    ui::TextBox *box6 = entry()->txt_infos(6);
    QCOMPARE(box6->text(), address);
    QCOMPARE(static_cast<QLineEdit *>(box6)->text(), address.left(ui::TextBox::ShownLength));
    QVERIFY(box6->isReadOnly());
    box6->takeFocus();
    QTest::keyClicks(box6, "x");
    QCOMPARE(box6->text(), address);
    type(1, "Anna");
    CHECKED(click(entry()->cmd_Save));
    QCOMPARE(run.folder.rows(), QList<Row>{row(1, "Adams", "Anna", "1", "2", "3", address, todayText())});

    CHECKED(click(mainWindow()->cmd_New));
    QCOMPARE(box6->text(), QString());
    QVERIFY(!box6->isReadOnly());
    QVERIFY(entry()->txt_infos(7)->isReadOnly());
    QVERIFY(run.seams.shown.isEmpty());
}

// A field that holds what Kestrum cannot show exactly (bytes that are no UTF-8, a
// blob, a number in a field without a type) keeps its bytes through a Save unless
// its text was changed: Save writes only the fields the user changed, the date, and
// the blank marker for a field shown empty.
void Outside::keptByteForByteUnlessEdited_data()
{
    QTest::addColumn<int>("box");       // the box typed into, 0 for none
    QTest::addColumn<QString>("field"); // its field
    QTest::newRow("no typing") << 0 << QString();
    QTest::newRow("the surname typed") << 2 << "Surname";
    QTest::newRow("the blob typed over") << 3 << "Phone1";
}

void Outside::keptByteForByteUnlessEdited()
{
    QFETCH(int, box);
    QFETCH(QString, field);
    Started run;
    run.folder.execSql("CREATE TABLE TableT (Id INTEGER NOT NULL, Surname TEXT, Name TEXT, Phone1, Phone2, Phone3, "
                       "Address TEXT, Date TEXT);"
                       "INSERT INTO TableT VALUES (1, 'Adams', CAST(X'416EFF6E' AS TEXT), X'00FF10', 5551234, "
                       "0.1 + 0.2, NULL, '01/01/00')");
    // Each field as stored, exactly: its storage class and its bytes (a real by its value).
    const QStringList exact{
        "typeof(Surname) = 'text' AND Surname = 'Adams'", "typeof(Name) = 'text' AND hex(Name) = '416EFF6E'",
        "typeof(Phone1) = 'blob' AND hex(Phone1) = '00FF10'", "typeof(Phone2) = 'integer' AND Phone2 = 5551234",
        "typeof(Phone3) = 'real' AND Phone3 = 0.1 + 0.2"};
    QVERIFY(run.start());
    CHECKED(click(mainWindow()->cmd_Edit));
    if (box != 0)
        type(box, "Typed");
    CHECKED(click(entry()->cmd_Save));

    QVERIFY(run.seams.shown.isEmpty());
    for (const QString &condition : exact) {
        if (!field.isEmpty() && condition.contains(field))
            continue;
        QVERIFY2(run.folder.value("SELECT " + condition + " FROM TableT") == "1", qPrintable(condition));
    }
    if (!field.isEmpty())
        QCOMPARE(run.folder.value(QStringLiteral("SELECT typeof(%1) || ':' || %1 FROM TableT").arg(field)),
                 QStringLiteral("text:Typed"));
    QCOMPARE(run.folder.value("SELECT Address FROM TableT"), blankMarker());
    QCOMPARE(run.folder.value("SELECT Date FROM TableT"), todayText());
    QCOMPARE(run.folder.value("SELECT Id FROM TableT"), QStringLiteral("1"));
}

// Another program adds a record while the entry window takes a new one: Save
// writes nothing, the list is read again and the user told; the typed texts stay
// and the entry window offers the Id after the new last one, which the next Save
// stores. No Id is ever stored twice.
void Outside::insertWhileNewIsOpen()
{
    Started run;
    const QList<Row> three{row(1, "Adams", "Ann"), row(2, "Brown", "Bob"), row(3, "Clark", "Cid")};
    run.folder.makeBook(three);
    QVERIFY(run.start());
    CHECKED(click(mainWindow()->cmd_New));
    QCOMPARE(box(0), QStringLiteral("4"));
    type(1, "Eve");
    type(2, "Evans");
    run.folder.execSql("INSERT INTO TableT VALUES (4, 'Outsider', 'Olga', '1', '2', '3', 'a', '01/01/00')");
    CHECKED(click(entry()->cmd_Save));

    QCOMPARE(run.seams.texts(), QStringList{Changed});
    QCOMPARE(run.seams.shown[0].buttons, ui::Buttons::OK);
    QCOMPARE(run.seams.shown[0].title, QStringLiteral("Kestrum"));
    const QList<Row> outside = three + QList<Row>{row(4, "Outsider", "Olga")};
    QCOMPARE(run.folder.rows(), outside);
    CHECKED(checkShowsTable(outside));
    QVERIFY(entry()->isVisible());
    QCOMPARE(box(0), QStringLiteral("5"));
    QCOMPARE(box(1), QStringLiteral("Eve"));
    QCOMPARE(box(2), QStringLiteral("Evans"));

    run.seams.shown.clear();
    CHECKED(click(entry()->cmd_Save));
    QVERIFY(run.seams.shown.isEmpty());
    const QString b = blankMarker();
    const QList<Row> saved = outside + QList<Row>{Row{5, {"Evans", "Eve", b, b, b, b, todayText()}}};
    QCOMPARE(run.folder.rows(), saved);
    CHECKED(checkShowsTable(saved));
}

// Another program changes the book while a record is open for editing. Save
// writes nothing and the list is read again. While the record is still there as
// it was read (under whatever Id now), the next Save changes it and no other;
// when it is gone or was changed, what was typed becomes a new record.
void Outside::changeWhileEditIsOpen_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("stillEditing");
    QTest::addColumn<QString>("id");           // box 0 after the first Save
    QTest::addColumn<QStringList>("messages"); // of the second Save
    QTest::addColumn<QList<Row>>("after");     // the table after the second Save
    const QList<Row> four = fourRecords();
    const Row clark = row(3, "Clark", "Cid", "333", "777", "3", "a", todayText());
    QTest::newRow("another record deleted, the Ids moved down")
        << "DELETE FROM TableT WHERE Id = 1; UPDATE TableT SET Id = Id - 1 WHERE Id > 1" << true << "2" << QStringList()
        << QList<Row>{row(1, "Brown", "Bob", "222"), Row{2, clark.texts}, row(3, "Dunn", "Dan", "444")};
    QTest::newRow("another record deleted, the rows numbered afresh by VACUUM")
        << "DELETE FROM TableT WHERE Id = 1; UPDATE TableT SET Id = Id - 1; VACUUM" << true << "2" << QStringList()
        << QList<Row>{row(1, "Brown", "Bob", "222"), Row{2, clark.texts}, row(3, "Dunn", "Dan", "444")};
    QTest::newRow("the rows numbered afresh in their order")
        << "UPDATE TableT SET rowid = 10 * rowid" << true << "3" << QStringList()
        << QList<Row>{four[0], four[1], Row{3, clark.texts}, four[3]};
    QList<Row> changed = four;
    changed[2].texts[2] = "999";
    QTest::newRow("the record changed") << "UPDATE TableT SET Phone1 = '999' WHERE Id = 3" << false << "5"
                                        << QStringList{"There is already such a record"} << changed;
    QTest::newRow("the record deleted") << "DELETE FROM TableT WHERE Id = 3; UPDATE TableT SET Id = Id - 1 WHERE Id > 3"
                                        << false << "4" << QStringList()
                                        << QList<Row>{four[0], four[1], row(3, "Dunn", "Dan", "444"),
                                                      Row{4, clark.texts}};
}

void Outside::changeWhileEditIsOpen()
{
    QFETCH(QString, sql);
    QFETCH(bool, stillEditing);
    QFETCH(QString, id);
    QFETCH(QStringList, messages);
    QFETCH(QList<Row>, after);
    Started run;
    QVERIFY(run.on(fourRecords()));
    CHECKED(makeCurrent(3));
    CHECKED(click(mainWindow()->cmd_Edit));
    type(4, "777");
    run.folder.execSql(sql);
    const QList<Row> outside = run.folder.rows();
    CHECKED(click(entry()->cmd_Save));

    QCOMPARE(run.seams.texts(), QStringList{Changed});
    QCOMPARE(run.folder.rows(), outside);
    CHECKED(checkShowsTable(outside));
    QVERIFY(entry()->isVisible());
    QCOMPARE(box(0), id);
    QCOMPARE(box(2), QStringLiteral("Clark"));
    QCOMPARE(box(4), QStringLiteral("777"));
    QCOMPARE(entry()->cmd_cancel->isVisible(), stillEditing);
    QCOMPARE(entry()->cmd_Main->isVisible(), !stillEditing);

    run.seams.shown.clear();
    CHECKED(click(entry()->cmd_Save));
    QCOMPARE(run.seams.texts(), messages);
    QCOMPARE(run.folder.rows(), after);
    CHECKED(checkShowsTable(after));
}

// Another program changes the book before Edit, Del or Del all: after the
// questions the command does nothing but read the book again and say so; done
// again, it acts on the record now shown.
void Outside::changeBeforeACommand_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("asked");
    QTest::newRow("Edit") << "cmd_Edit" << QStringList();
    QTest::newRow("Del") << "cmd_Delete" << QStringList{AskDelete};
    QTest::newRow("Del all") << "cmd_Del_All" << QStringList{AskDelAll1, AskDelAll2};
}

void Outside::changeBeforeACommand()
{
    QFETCH(QString, button);
    QFETCH(QStringList, asked);
    Started run;
    CHECKED(startThenChangeElsewhere(run, 3, "DELETE FROM TableT WHERE Id = 1; UPDATE TableT SET Id = Id - 1"));
    const QList<Row> outside = run.folder.rows();
    const QByteArray bytes = run.folder.bookBytes();
    auto *command = mainWindow()->findChild<ui::Button *>(button);
    CHECKED(click(command));

    QCOMPARE(run.seams.texts(), asked + QStringList{Changed});
    QCOMPARE(run.folder.bookBytes(), bytes);
    CHECKED(checkShowsTable(outside));
    QVERIFY(mainWindow()->isVisible());
    QVERIFY(!entry() || !entry()->isVisible());

    // Clark, shown under Id 2 now.
    CHECKED(makeCurrent(2));
    CHECKED(click(command));
    if (button == "cmd_Edit") {
        QCOMPARE(box(2), QStringLiteral("Clark"));
        QCOMPARE(box(0), QStringLiteral("2"));
    } else if (button == "cmd_Delete") {
        QCOMPARE(run.folder.rows(), QList<Row>({row(1, "Brown", "Bob", "222"), row(2, "Dunn", "Dan", "444")}));
    } else {
        QCOMPARE(run.folder.rows(), QList<Row>());
    }
}

// Another program makes the book one that would not open: the next command reads
// it again, finds what is wrong, shows it and ends the program, writing nothing.
void Outside::changeThatBreaksTheBook_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("words");
    QTest::newRow("Ids out of step") << "UPDATE TableT SET Id = 9 WHERE Id = 2" << 20 << "has the Id 9 where 2 belongs";
    QTest::newRow("a trigger added") << "CREATE TRIGGER wipe AFTER DELETE ON TableT BEGIN DELETE FROM TableT; END" << 1
                                     << "has a trigger, \"wipe\"";
    QTest::newRow("the table made a view")
        << "ALTER TABLE TableT RENAME TO Kept; CREATE VIEW TableT AS SELECT * FROM Kept" << 1
        << "holds TableT as a view";
}

void Outside::changeThatBreaksTheBook()
{
    QFETCH(QString, sql);
    QFETCH(int, number);
    QFETCH(QString, words);
    Started run;
    CHECKED(startThenChangeElsewhere(run, 1, sql));
    const QByteArray bytes = run.folder.bookBytes();
    CHECKED(click(mainWindow()->cmd_Delete));

    QCOMPARE(run.seams.ends, QList<int>{1});
    QCOMPARE(run.seams.shown.size(), 2);
    QVERIFY2(run.seams.shown[1].text.startsWith(QStringLiteral("Error %1\n").arg(number))
                 && run.seams.shown[1].text.contains(words),
             qPrintable(run.seams.shown[1].text));
    QCOMPARE(run.folder.bookBytes(), bytes);
}

// Another program moves the first record to the end every few milliseconds while
// the user opens record after record: Edit opens exactly the contact highlighted,
// or reads the book again and says so; never another contact.
void Outside::editOpensTheHighlightedContact()
{
    Started run;
    QList<Row> rows;
    for (int id = 1; id <= 200; ++id)
        rows << row(id, QStringLiteral("S%1").arg(id), QStringLiteral("N%1").arg(id), QString::number(id));
    QVERIFY(run.on(rows));
    QProcess mover;
    mover.start(ROW_MOVER, {run.folder.bookPath(), "3", "60"});
    QVERIFY(mover.waitForStarted());
    QRandomGenerator random(29);
    int opened = 0;
    int told = 0;
    QStringList wrong;
    for (int i = 0; i < 400; ++i) {
        CHECKED(makeCurrent(1 + int(random.bounded(rows.size()))));
        const kestrum::ListControl &display = mainWindow()->lst_Main(1);
        const auto &item = display.ListItems(display.SelectedItem());
        const QString shown = item.column(1).toString() + ' ' + item.column(2).toString();
        run.seams.shown.clear();
        CHECKED(click(mainWindow()->cmd_Edit));
        if (entry() && entry()->isVisible()) {
            ++opened;
            QVERIFY(run.seams.shown.isEmpty());
            if (box(2) + ' ' + box(1) != shown)
                wrong << QStringLiteral("%1 opened for %2").arg(box(2) + ' ' + box(1), shown);
            CHECKED(click(entry()->cmd_cancel));
        } else {
            ++told;
            QCOMPARE(run.seams.texts(), QStringList{Changed});
        }
    }
    mover.kill();
    mover.waitForFinished();
    qInfo("%d opened, %d told", opened, told);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(", ")));
    // Both happened: records were opened while rows moved, and moves were caught.
    QVERIFY2(opened > 0 && told > 0, qPrintable(QStringLiteral("%1 opened, %2 told").arg(opened).arg(told)));
}

// Another program puts another file in the book's place (a backup moved back,
// say) while a record is typed: Save writes nothing, says what happened and opens
// the file now there; the typed texts stay, and the next Save stores them in it.
void Outside::bookReplaced_data()
{
    addEditingRows();
}

void Outside::bookReplaced()
{
    QFETCH(bool, editing);
    Started run;
    QVERIFY(run.on(fourRecords()));
    ProgramFolder other;
    QList<Row> backup = fourRecords();
    backup[3] = row(4, "Evans", "Eve", "555");
    other.makeBook(backup);
    if (editing) {
        CHECKED(makeCurrent(3));
        CHECKED(click(mainWindow()->cmd_Edit));
    } else {
        CHECKED(click(mainWindow()->cmd_New));
        type(2, "Grant");
    }
    type(4, "777");
    // As mv does it: the other file takes the name at once.
    QCOMPARE(
        ::rename(QFile::encodeName(other.bookPath()).constData(), QFile::encodeName(run.folder.bookPath()).constData()),
        0);
    CHECKED(click(entry()->cmd_Save));

    QCOMPARE(run.seams.texts(), QStringList{Replaced});
    QCOMPARE(run.seams.ends, QList<int>());
    QCOMPARE(run.folder.rows(), backup);
    CHECKED(checkShowsTable(backup));
    QVERIFY(entry()->isVisible());
    QCOMPARE(box(2), editing ? QStringLiteral("Clark") : QStringLiteral("Grant"));
    QCOMPARE(box(4), QStringLiteral("777"));

    run.seams.shown.clear();
    CHECKED(click(entry()->cmd_Save));
    QVERIFY(run.seams.shown.isEmpty());
    const QString b = blankMarker();
    QList<Row> after = backup;
    if (editing)
        after[2] = row(3, "Clark", "Cid", "333", "777", "3", "a", todayText());
    else
        after << Row{5, {"Grant", b, b, "777", b, b, todayText()}};
    QCOMPARE(run.folder.rows(), after);
    CHECKED(checkShowsTable(after));
}

// A full book: New offers no Id that fits, yet another program deletes a record
// before Save. Its change comes first: the user is told, the book read again, and
// the record then stored with the Id now free.
void Outside::roomMadeElsewhereBeforeNew()
{
    Started run;
    run.folder.makeBook();
    run.folder.execSql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 32767) "
                       "INSERT INTO TableT SELECT i, 'S' || i, 'N', '1', '2', '3', 'a', '01/01/00' FROM n");
    QVERIFY(run.start());
    CHECKED(click(mainWindow()->cmd_New));
    QCOMPARE(box(0), QStringLiteral("32768"));
    type(2, "Zed");
    run.folder.execSql("DELETE FROM TableT WHERE Id = 1; UPDATE TableT SET Id = Id - 1");
    CHECKED(click(entry()->cmd_Save));
    QCOMPARE(run.seams.texts(), QStringList{Changed});
    QCOMPARE(box(0), QStringLiteral("32767"));
    QCOMPARE(box(2), QStringLiteral("Zed"));

    run.seams.shown.clear();
    CHECKED(click(entry()->cmd_Save));
    QVERIFY(run.seams.shown.isEmpty());
    QCOMPARE(run.folder.value("SELECT Id || ':' || Surname FROM TableT ORDER BY rowid DESC LIMIT 1"),
             QStringLiteral("32767:Zed"));
}

// A file damaged where the open's checks do not look (its list of free pages) opens
// and shows its records; once the window is up, a check of the whole file finds the
// damage and the user is told so once, with the commands that help.
void Outside::damageToldOnceAfterStart()
{
    Started run;
    run.folder.makeBook(fourRecords());
    run.folder.execSql("CREATE TABLE Filler (x); INSERT INTO Filler VALUES (zeroblob(20000)); DROP TABLE Filler");
    {
        // The count of free pages in the file's header, made wrong.
        QFile file(run.folder.bookPath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(36));
        QCOMPARE(file.write(QByteArray("\0\0\0\1", 4)), 4);
    }
    QVERIFY(run.start());
    CHECKED(checkShowsTable(fourRecords()));
    QTRY_COMPARE(run.seams.texts(), QStringList{Damaged});
    QVERIFY(mainWindow()->isVisible());
    CHECKED(click(mainWindow()->cmd_New));
    CHECKED(click(entry()->cmd_Main));
    QTest::qWait(100);
    QCOMPARE(run.seams.texts(), QStringList{Damaged});
}

QTEST_MAIN(Outside)
#include "tst_outside.moc"
