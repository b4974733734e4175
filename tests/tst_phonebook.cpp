// Opening and loading the phone book file, good and bad.
#include "TestSupport.h"
#include "data/BookLock.h"
#include "data/Deleting.h"
#include "data/Engine.h"
#include "data/Loading.h"
#include "data/Saving.h"
#include "windows/Main.h"
#include "windows/frmMain.h"

#include <QtTest>

using namespace testing;

// Each private slot is a Qt Test function, and each slot ending in _data supplies the rows for the
// slot of the same name, which then runs once per row.
class PhoneBook : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls cleanup after every test function and every data row, so stop() also runs when
    // a check has already returned early from the test.
    void cleanup() { stop(); }
    void loadsInTableOrder();
    void loadsEmptyBook();
    void loadingTwiceGivesTheSameList();
    void reloadReflectsEveryChange_data();
    void reloadReflectsEveryChange();
    void firstReadOnlyWhileUnchanged_data();
    void firstReadOnlyWhileUnchanged();
    void textsRoundTrip();
    void madeWithTheShell();
    void badFile_data();
    void badFile();
    void inspectFindsEveryProblem();
    void missingFileIsNotCreated();
    void secondCopyIsTurnedAway();
    void ownChangesAreFollowed();
    void listFollowsEveryChange();
};

// The surnames are deliberately not in alphabetical order, so the checks show that the master list
// follows the table's order. ListItems counts from 1: with three records, ListItems(1) is Id 1 and
// ListItems(3) is Id 3. Columns follow the table: 0 is Id, 1 is Surname and 7 is Date.
void PhoneBook::loadsInTableOrder()
{
    Started run;
    QVERIFY(run.on({row(1, "Taylor"), row(2, "Adams"), row(3, "Smith")}));
    const kestrum::ListControl &master = frmMain::instance()->lst_Main(0);
    QCOMPARE(master.Count(), 3);
    QCOMPARE(master.ListItems(1).column(0), QStringLiteral("1"));
    QCOMPARE(master.ListItems(1).column(1), QStringLiteral("Taylor"));
    QCOMPARE(master.ListItems(3).column(0), QStringLiteral("3"));
    QCOMPARE(master.ListItems(3).column(7), QStringLiteral("01/01/00"));
    // Loading any record clears DatabaseEmpty, and no message box may appear while starting.
    QVERIFY(!Module::DatabaseEmpty);
    QVERIFY(run.seams.shown.isEmpty());
}

// A book whose table has no records still loads. It gives an empty master list and sets
// DatabaseEmpty, rather than refusing the file.
void PhoneBook::loadsEmptyBook()
{
    Started run;
    QVERIFY(run.on());
    QCOMPARE(frmMain::instance()->lst_Main(0).Count(), 0);
    QVERIFY(Module::DatabaseEmpty);
}

// The two auto variables are copies, because auto drops the reference. A second StoreInList0 with
// no change to the file must then leave both the master list (0) and the display list (1) equal to
// those copies.
void PhoneBook::loadingTwiceGivesTheSameList()
{
    Started run;
    QVERIFY(run.on({row(1, "B"), row(2, "A")}));
    frmMain *main = frmMain::instance();
    const auto master = main->lst_Main(0);
    const auto display = main->lst_Main(1);
    main->StoreInList0();
    QCOMPARE(main->lst_Main(0), master);
    QCOMPARE(main->lst_Main(1), display);
}

// Each statement runs through the test folder's own connection after the program has started, so
// the program sees it as another program's change. Every removal renumbers the remaining records,
// so the Ids still run 1 to N.
void PhoneBook::reloadReflectsEveryChange_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("append") << "INSERT INTO TableT VALUES (6,'F','f','1','2','3','a','01/01/00')";
    QTest::newRow("change in the middle") << "UPDATE TableT SET Name = 'x', Date = '02/02/02' WHERE Id = 3";
    QTest::newRow("first removed, rest moved down") << "DELETE FROM TableT WHERE Id = 1; UPDATE TableT SET Id = Id - 1";
    QTest::newRow("middle removed") << "DELETE FROM TableT WHERE Id = 3; UPDATE TableT SET Id = Id - 1 WHERE Id > 3";
    QTest::newRow("two removed") << "DELETE FROM TableT WHERE Id < 3; UPDATE TableT SET Id = Id - 2";
    QTest::newRow("all removed") << "DELETE FROM TableT";
}

// After the outside change, StoreInList0 reads the book again, and the master list must then equal
// the file row for row.
void PhoneBook::reloadReflectsEveryChange()
{
    QFETCH(QString, sql);
    Started run;
    // Equal texts in neighbouring records, so reused texts must come from the right one.
    QVERIFY(run.on({row(1, "A"), row(2, "B"), row(3, "B", "m"), row(4, "B"), row(5, "E")}));
    // The SQL text is cut at ';' and each piece runs on its own. The rows without a ';' run whole.
    for (const QString &statement : sql.split(';'))
        run.folder.execSql(statement);
    frmMain::instance()->StoreInList0();
    QCOMPARE(rowsOf(frmMain::instance()->lst_Main(0)), run.folder.rows());
}

// Either column may be empty, meaning nothing of that kind happens between open and read.
void PhoneBook::firstReadOnlyWhileUnchanged_data()
{
    QTest::addColumn<QString>("outside"); // another program's change between open and read
    QTest::addColumn<QString>("own");     // a change through the connection itself
    QTest::newRow("nothing between") << ""
                                     << "";
    QTest::newRow("another program appends") << "INSERT INTO TableT VALUES (4,'D','d','1','2','3','a','01/01/00')"
                                             << "";
    QTest::newRow("another program changes a field") << "UPDATE TableT SET Name = 'x' WHERE Id = 2"
                                                     << "";
    QTest::newRow("a write of its own") << ""
                                        << "UPDATE TableT SET Surname = 'y' WHERE Id = 3";
}

// The Database is opened on its own, without the program's windows. The change, if any, happens
// after open and before loadMasterList, so an answer reused from the open's check would differ
// from the file in every row except "nothing between".
void PhoneBook::firstReadOnlyWhileUnchanged()
{
    // The rows the open's check read serve as the first read only while the file is as it was then.
    QFETCH(QString, outside);
    QFETCH(QString, own);
    ProgramFolder folder;
    folder.makeBook({row(1, "A", "a"), row(2, "B", "b"), row(3, "C", "c")});
    kestrum::Database db;
    QVERIFY_OK(db.open(folder.bookPath(), true));
    if (!outside.isEmpty())
        folder.execSql(outside);
    if (!own.isEmpty())
        QVERIFY_OK(db.exec(own));
    kestrum::ContactList master;
    bool none = false;
    QVERIFY_OK(kestrum::loadMasterList(db, master, none));
    QCOMPARE(rowsOf(master), folder.rows());
    // All three records remain in every row, so the load must not report an empty book.
    QVERIFY(!none);
}

// The texts go through makeBook and come back unchanged. They include non-Latin letters, 100000
// copies of one character, a character outside the 16-bit range, a tab and a quote. The SQL-like
// text must come back as plain data in column 3, and the table must still exist.
void PhoneBook::textsRoundTrip()
{
    Started run;
    const QString greek = QStringLiteral("Παπαδόπουλος Ιωάννης – οδός Ερμού 12, Αθήνα");
    const QString long_ = QString(100000, QChar(0x03A9));
    const QString sql = QStringLiteral("'; DROP TABLE TableT; --");
    run.folder.makeBook({row(1, greek, long_, sql, "\"quoted\"", "😀", "tab\there", "27/04/00")});
    QVERIFY(run.start());
    const kestrum::ContactItem &item = frmMain::instance()->lst_Main(0).ListItems(1);
    QCOMPARE(item.column(1), greek);
    QCOMPARE(item.column(2), long_);
    QCOMPARE(item.column(3), sql);
    QCOMPARE(item.column(5), QStringLiteral("😀"));
}

// The book is made by the sqlite3 program itself, so its values have the types SQLite gives them,
// not those makeBook would write. The test is skipped where that program is not installed.
void PhoneBook::madeWithTheShell()
{
    if (QStandardPaths::findExecutable("sqlite3").isEmpty())
        QSKIP("no sqlite3 shell");
    Started run;
    QProcess shell;
    shell.start("sqlite3", {run.folder.bookPath()});
    shell.waitForStarted();
    // By SQLite's column affinity, the text '3' in the INTEGER column Id is stored as the integer
    // 3, and 123 in the TEXT column Phone1 is stored as the text '123'. Phone2 holds a true NULL.
    shell.write("CREATE TABLE TableT (Id INTEGER NOT NULL, Surname TEXT, Name TEXT, Phone1 TEXT, Phone2 TEXT,"
                " Phone3 TEXT, Address TEXT, Date TEXT);\n"
                "INSERT INTO TableT VALUES (1,'Zeta','Z','1','2','3','a','01/01/00');\n"
                "INSERT INTO TableT VALUES (2,'Alpha','A',123,NULL,'3','a','01/01/00');\n"
                "INSERT INTO TableT VALUES ('3','Mid','M','1','2','3','a','01/01/00');\n");
    // Closing stdin gives sqlite3 end of input, so it exits, and waitForFinished can return true.
    shell.closeWriteChannel();
    QVERIFY(shell.waitForFinished());
    QVERIFY(run.start());
    const kestrum::ListControl &master = frmMain::instance()->lst_Main(0);
    QCOMPARE(master.Count(), 3);
    QStringList ids;
    // The Ids are turned into text before comparing, so the integer 3 and the text "3" would both
    // pass.
    for (const auto &i : master)
        ids << i.column(0).toString();
    QCOMPARE(ids, QStringList({"1", "2", "3"}));
    QCOMPARE(master.ListItems(2).column(3), QStringLiteral("123"));
    QCOMPARE(master.ListItems(2).column(4), QString()); // no value reads as empty text
}

namespace {
// The usual table, and rows with the given Ids in table order.
const QString Table = "CREATE TABLE TableT (Id INTEGER NOT NULL, Surname TEXT, Name TEXT, Phone1 TEXT, Phone2 TEXT, "
                      "Phone3 TEXT, Address TEXT, Date TEXT);";
// Builds one INSERT for each entry in ids. The Id comes from the list and the texts come from the
// position. For example, {1, 40000} gives (1,'S1','N1',...) and (40000,'S2','N2',...), which is
// why the "Id too large" message names "rowid 2: S2 N2".
QString rowsWithIds(const QList<int> &ids)
{
    QString sql;
    for (int i = 0; i < ids.size(); ++i)
        sql += QStringLiteral("INSERT INTO TableT VALUES (%1,'S%2','N%2','1','2','3','a','01/01/00');")
                   .arg(ids[i])
                   .arg(i + 1);
    return sql;
}
} // namespace

// Files that would let the program's own writes go wrong, or that are no phone
// book: each is refused with its error number and a description, the program
// ends, and the file stays as it was, byte for byte.
void PhoneBook::badFile_data()
{
    QTest::addColumn<QByteArray>("content"); // written as the file when not empty
    QTest::addColumn<QString>("sql");        // else a database made with this SQL
    // number is the error number that the message must start with, and words is a piece of text
    // that the message must contain.
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("words");
    QTest::newRow("empty file") << QByteArray() << QString() << 1 << "has no table TableT";
    // The bytes come from a fixed formula rather than a random generator, so every run tests the
    // same file.
    QByteArray noise(4096, 0);
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    QTest::newRow("random bytes") << noise << QString() << 26 << "not a phone book";
    // The header text is padded with zero bytes to 2048 bytes, so the file has some length beyond
    // its first line.
    QTest::newRow("old SQLite 2 file")
        << QByteArray("** This file contains an SQLite 2.1 database **").leftJustified(2048, '\0') << QString() << 26
        << "older format";
    // The explicit length 20 keeps the embedded zero bytes. Without it, the const char*
    // constructor would stop at the first one.
    QTest::newRow("Jet database") << QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20).leftJustified(4096, '\0')
                                  << QString() << 26
                                  << "Jet (Microsoft Access) format, which Kestrum does not open; "
                                     "the file was left as it is. Its contacts can be brought into "
                                     "a Kestrum phone book with the command\nkestrum-book import "
                                     "OLD.mdb";
    QTest::newRow("no TableT") << QByteArray() << "CREATE TABLE Other (Id INTEGER)" << 1 << "has no table TableT";
    // This table has every field but Phone3, so the message must name exactly the field that is
    // missing.
    QTest::newRow("missing column")
        << QByteArray()
        << "CREATE TABLE TableT (Id INTEGER NOT NULL, Surname TEXT, Name TEXT, Phone1 TEXT, Phone2 TEXT, "
           "Address TEXT, Date TEXT)"
        << 1 << "has no field Phone3";

    // TableT not an ordinary table that has row numbers.
    const QString fields = "Surname TEXT, Name TEXT, Phone1 TEXT, Phone2 TEXT, Phone3 TEXT, Address TEXT, Date TEXT";
    // TableT exists only as a view over another table, so it has a name but holds no rows of its
    // own.
    QTest::newRow("a view") << QByteArray()
                            << "CREATE TABLE Real (Id INTEGER NOT NULL, " + fields
                                   + "); CREATE VIEW TableT AS SELECT * FROM Real"
                            << 1 << "holds TableT as a view";
    // A WITHOUT ROWID table has no rowid, even with rows in it, so records could not be found by
    // row number.
    QTest::newRow("WITHOUT ROWID") << QByteArray()
                                   << "CREATE TABLE TableT (Id INTEGER PRIMARY KEY, " + fields + ") WITHOUT ROWID;"
                                          + rowsWithIds({1, 2})
                                   << 1 << "as a table WITHOUT ROWID";
    // An fts5 table is virtual, although its columns carry every expected name.
    QTest::newRow("a virtual table")
        << QByteArray()
        << "CREATE VIRTUAL TABLE TableT USING fts5(Id, Surname, Name, Phone1, Phone2, Phone3, Address, "
           "Date)"
        << 1 << "as a virtual table";
    // What the file holds is told by SQLite, not by the text that defines it.
    QTest::newRow("a virtual table whose definition opens with a comment")
        << QByteArray()
        << "CREATE VIRTUAL TABLE TableT USING fts5(Id, Surname, Name, Phone1, Phone2, Phone3, Address, Date);"
           "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = 'CREATE /*x*/ VIRTUAL TABLE TableT USING "
           "fts5(Id, Surname, Name, Phone1, Phone2, Phone3, Address, Date)' WHERE name = 'TableT'"
        << 1 << "as a virtual table";
    // A write would need a collation that SQLite does not know.
    QTest::newRow("an index with an unknown collation")
        << QByteArray()
        << Table + rowsWithIds({1, 2})
               + "CREATE INDEX bySurname ON TableT(Surname); PRAGMA writable_schema = ON; UPDATE sqlite_schema "
                 "SET sql = 'CREATE INDEX bySurname ON TableT(Surname COLLATE foo)' WHERE name = 'bySurname'"
        << 1
        << "holds something in its table TableT that Kestrum could not write with. SQLite says: no such collation "
           "sequence: foo";
    // A field that hides the row number the program finds records by.
    for (const char *name : {"rowid", "_rowid_", "OID"}) {
        // In SQLite, a column named rowid, _rowid_ or oid takes that name from the built-in row
        // number. Each name gets its own data row.
        QTest::addRow("a field named %s", name)
            << QByteArray()
            << QStringLiteral("CREATE TABLE TableT (%1 INTEGER, Id INTEGER NOT NULL, %2);").arg(name, fields) << 1
            << QStringLiteral("has a field named \"%1\" in its table TableT, which hides the row number").arg(name);
    }
    // Triggers would run with the program's own writes.
    QTest::newRow("trigger emptying the book")
        << QByteArray()
        << Table + rowsWithIds({1, 2, 3}) + "CREATE TRIGGER wipe AFTER INSERT ON TableT BEGIN DELETE FROM TableT; END"
        << 1
        << "has a trigger, \"wipe\", on its table TableT: it would run with every change Kestrum makes. Remove it "
           "with the sqlite3 shell:\nDROP TRIGGER \"wipe\";";
    // Any UPDATE would fire a trigger whose recursive query has no end. The file must therefore be
    // refused before any write, and the expected words are only the trigger's name.
    QTest::newRow("trigger that never ends")
        << QByteArray()
        << Table + rowsWithIds({1})
               + "CREATE TRIGGER spin BEFORE UPDATE ON TableT BEGIN SELECT count(*) FROM (WITH "
                 "RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r) SELECT i FROM r); END"
        << 1 << "\"spin\"";
    // Every field is present here, but Date is computed from an expression rather than stored, so
    // a write could not set it.
    QTest::newRow("a generated field")
        << QByteArray()
        << "CREATE TABLE TableT (Id INTEGER NOT NULL, Surname TEXT, Name TEXT, Phone1 TEXT, Phone2 TEXT, Phone3 TEXT, "
           "Address TEXT, Date TEXT GENERATED ALWAYS AS ('01/01/00'))"
        << 1 << "computes the field Date of its table TableT (a generated column)";
    // Fields that store what is typed as something else.
    QTest::newRow("Id stored as text") << QByteArray()
                                       << "CREATE TABLE TableT (Id TEXT, " + fields + ");" + rowsWithIds({1}) << 20
                                       << "declares the field Id of its table TableT as \"TEXT\"";
    // Rebuilds the usual table with only Phone1's type replaced. For NUMERIC, the result is the
    // text before "Phone1 TEXT", then "Phone1 NUMERIC", then the rest from ", Phone2". By SQLite's
    // affinity rules, each of the four types makes a typed 0123 be stored as the number 123.
    for (const char *type : {"NUMERIC", "INTEGER", "REAL", "NUMBER"}) {
        QTest::addRow("Phone1 declared %s", type)
            << QByteArray()
            << Table.left(Table.indexOf("Phone1 TEXT")) + "Phone1 " + type + Table.mid(Table.indexOf(", Phone2")) << 20
            << QStringLiteral("declares the field Phone1 of its table TableT as \"%1\", which turns a text such "
                              "as 0123 into the number 123")
                   .arg(type);
    }
    // Ids that break the rule: 1 .. N in table order.
    const QString renumber = "Number the records afresh in table order with the sqlite3 shell:\nUPDATE TableT SET Id = "
                             "(SELECT count(*) FROM TableT t2 WHERE t2.rowid <= TableT.rowid);";
    // 40000 is above 32767, the largest Id allowed. The message names the record both by its place
    // in table order and by its rowid and texts.
    QTest::newRow("Id too large") << QByteArray() << Table + rowsWithIds({1, 40000}) << 20
                                  << "holds a record whose Id \"40000\" is not a whole number from 1 to 32767: record "
                                     "2 in table order (rowid 2: S2 N2).\n"
                                         + renumber;
    QTest::newRow("Id not a number") << QByteArray()
                                     << Table + "INSERT INTO TableT VALUES ('abc','a','b','c','d','e','f','g')" << 20
                                     << "\"abc\"";
    QTest::newRow("Id zero") << QByteArray() << Table + rowsWithIds({0}) << 20 << "\"0\"";
    // This table's Id lacks NOT NULL, so the INSERT that gives only Surname leaves Id as NULL,
    // which the message shows as "(none)".
    QTest::newRow("Id missing") << QByteArray()
                                << "CREATE TABLE TableT (Id INTEGER, " + fields
                                       + "); INSERT INTO TableT (Surname) VALUES ('x')"
                                << 20 << "\"(none)\"";
    // With Ids {1, 2, 2, 2, 3}, the first two records fit. The third has 2 where 3 belongs, and
    // only that first break is named.
    QTest::newRow("one Id three times") << QByteArray() << Table + rowsWithIds({1, 2, 2, 2, 3}) << 20
                                        << "breaks the rule that the Ids run 1, 2, 3 … in table order: record 3 in "
                                           "table order (rowid 3: S3 N3) has the Id 2 where 3 belongs.\n"
                                               + renumber;
    QTest::newRow("a gap") << QByteArray() << Table + rowsWithIds({1, 2, 4}) << 20 << "has the Id 4 where 3 belongs";
    // 32767 is within the allowed range, so this row fails only the rule that the Ids run in
    // order.
    QTest::newRow("the largest Id among three")
        << QByteArray() << Table + rowsWithIds({1, 2, 32767}) << 20 << "has the Id 32767 where 3 belongs";
    // With {2, 1, 3}, the break is already at the first record.
    QTest::newRow("two Ids swapped") << QByteArray() << Table + rowsWithIds({2, 1, 3}) << 20
                                     << "record 1 in table order (rowid 1: S1 N1) has the Id 2 where 1 belongs";
    // The recursive query inserts Ids 1 to 32768 in order, so only the count limit is broken.
    QTest::newRow("more than 32767 records")
        << QByteArray()
        << Table
               + "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 32768) "
                 "INSERT INTO TableT SELECT i, 'S', 'N', '1', '2', '3', 'a', '01/01/00' FROM n"
        << 20 << "holds more than 32767 records, the most a phone book can hold.";
}

// The file is made either from raw bytes or from SQL. The program is then started on it and must
// refuse with exactly one message, end without a main window, and leave every byte as it was.
void PhoneBook::badFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, sql);
    QFETCH(int, number);
    QFETCH(QString, words);
    ProgramFolder folder;
    if (!sql.isEmpty()) {
        // Any file already at the book path is removed first, so the database holds only what this
        // SQL makes.
        QFile::remove(folder.bookPath());
        folder.execSql(sql);
    } else {
        QFile f(folder.bookPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // An empty content writes a file of zero bytes, which is the "empty file" row.
        f.write(content);
    }
    // The snapshot is taken after the file is made and before the program starts, so any write by
    // the program would show in the final comparison.
    const QByteArray before = folder.bookBytes();
    Seams seams;
    // start returns 1 when the program refuses to run and 0 when it runs, as
    // secondCopyIsTurnedAway shows.
    QCOMPARE(start(folder), 1);
    QCOMPARE(seams.shown.size(), 1);
    QCOMPARE(seams.shown[0].title, QStringLiteral("Kestrum"));
    // On a failure, QVERIFY2 prints the whole message text, so the mismatch can be seen.
    QVERIFY2(seams.shown[0].text.startsWith(QStringLiteral("Error %1\n").arg(number)), qPrintable(seams.shown[0].text));
    QVERIFY2(seams.shown[0].text.contains(words), qPrintable(seams.shown[0].text));
    QVERIFY(!frmMain::instance());
    QCOMPARE(folder.bookBytes(), before);
}

// The check names every problem it finds, in one go; opening refuses with the first.
void PhoneBook::inspectFindsEveryProblem()
{
    // The schema breaks several rules at once: a field named oid, Phone1 declared NUMERIC, no Date
    // field and two triggers. The second trigger names "tablet", and because SQLite table names
    // ignore case, it still attaches to TableT.
    ProgramFolder folder;
    folder.execSql("CREATE TABLE TableT (oid INTEGER, Id INTEGER NOT NULL, Surname TEXT, Name TEXT, Phone1 NUMERIC, "
                   "Phone2 TEXT, Phone3 TEXT, Address TEXT);"
                   "CREATE TRIGGER one AFTER DELETE ON TableT BEGIN SELECT 1; END;"
                   "CREATE TRIGGER two AFTER UPDATE ON tablet BEGIN SELECT 1; END;");
    const std::vector<kestrum::EngineError> problems = kestrum::Database::inspect(folder.bookPath());
    // The expected order is a hiding field name, then declared types, then missing fields, then
    // triggers in the order they were created.
    const QList<std::pair<int, QString>> expected{
        {1, "has a field named \"oid\""}, {20, "declares the field Phone1"}, {1, "has no field Date."},
        {1, "has a trigger, \"one\""},    {1, "has a trigger, \"two\""},
    };
    QCOMPARE(problems.size(), size_t(expected.size()));
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(problems[size_t(i)].number, expected[i].first);
        QVERIFY2(problems[size_t(i)].description.contains(expected[i].second),
                 qPrintable(problems[size_t(i)].description));
    }
    kestrum::Database db;
    const kestrum::Status refused = db.open(folder.bookPath());
    // A Status that tests true carries an error, so the open failed and left the database closed.
    // Its description must be the first problem inspect found.
    QVERIFY(refused && !db.isOpen());
    QCOMPARE(refused->description, problems.front().description);
    // A sound book has none.
    folder.makeBook({row(1, "A"), row(2, "B")});
    // makeBook writes a sound book into the same folder, and inspect must then report nothing.
    QVERIFY(kestrum::Database::inspect(folder.bookPath()).empty());
}

// With no book file in the folder, start must show error 14 and end. Since SQLite would normally
// create a missing file on open, the last check makes sure none was created.
void PhoneBook::missingFileIsNotCreated()
{
    ProgramFolder folder;
    Seams seams;
    QCOMPARE(start(folder), 1);
    QCOMPARE(seams.shown.size(), 1);
    QVERIFY(seams.shown[0].text.startsWith("Error 14\n"));
    QVERIFY(seams.shown[0].text.contains("Could not find the phone book file"));
    QVERIFY(!QFile::exists(folder.bookPath()));
}

void PhoneBook::secondCopyIsTurnedAway()
{
    // The test needs the flock command to hold the lock from a separate process, and it is skipped
    // where that command is missing.
    if (QStandardPaths::findExecutable("flock").isEmpty())
        QSKIP("no flock command");
    ProgramFolder folder;
    folder.makeBook({row(1, "A")});
    const QByteArray before = folder.bookBytes();
    // Another copy holds the book: a process of its own, killed later without any clean-up.
    QProcess other;
    // flock holds a lock on the book file for the 30 seconds of sleep, standing in for another
    // running copy.
    other.start("flock", {"-o", folder.bookPath(), "sleep", "30"});
    QVERIFY(other.waitForStarted());
    // QTRY_VERIFY_WITH_TIMEOUT runs the lambda again and again for up to 5000 ms, because flock
    // takes its lock some time after the process starts. Each try uses a fresh BookLock that ends
    // with the lambda.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            kestrum::BookLock probe;
            return probe.acquire(folder.bookPath()) == kestrum::BookLock::Result::HeldElsewhere;
        }(),
        5000);
    {
        Seams seams;
        QCOMPARE(start(folder), 1);
        // The only message must be the one about the other window, and the file stays untouched.
        QCOMPARE(seams.texts(), QStringList({"The phone book is already open in another Kestrum window."}));
        QVERIFY(!frmMain::instance());
    }
    QCOMPARE(folder.bookBytes(), before);
    // kill ends flock without any clean-up, so the test checks that the lock goes away with the
    // process, not through an orderly release.
    other.kill();
    QVERIFY(other.waitForFinished());
    // flock's own child may hold the inherited descriptor for a moment after the fork.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            kestrum::BookLock probe;
            return probe.acquire(folder.bookPath()) == kestrum::BookLock::Result::Locked;
        }(),
        5000);
    // The killed copy's lock is gone with it; and while this copy runs, no other gets in.
    Seams seams;
    // If the start fails, the check prints every message shown, joined with '|'.
    QVERIFY2(start(folder) == 0, qPrintable(seams.texts().join('|')));
    kestrum::BookLock second;
    // While this copy runs, another BookLock is refused, and after stop() it gets the lock.
    QCOMPARE(second.acquire(folder.bookPath()), kestrum::BookLock::Result::HeldElsewhere);
    stop();
    QCOMPARE(second.acquire(folder.bookPath()), kestrum::BookLock::Result::Locked);
}

// takeEdits hands over the changes the program's own writes noted since the list was last read,
// and returns true only when the list given is the one that was read. A false result means the
// list must be read from the file again.
void PhoneBook::ownChangesAreFollowed()
{
    ProgramFolder folder;
    folder.makeBook({row(1, "A"), row(2, "B")});
    kestrum::Database db;
    QVERIFY_OK(db.open(folder.bookPath()));
    kestrum::ContactList master;
    bool none = false;
    QVERIFY_OK(kestrum::loadMasterList(db, master, none));
    std::vector<kestrum::TableEdit> edits;
    // Nothing changed: nothing to follow, and the list is still the table.
    QVERIFY(db.takeEdits(&master, edits));
    QVERIFY(edits.empty());
    bool changed = false;
    // deleteRecord reports changed as false because nothing outside the program touched the file.
    // It notes exactly one edit.
    QVERIFY_OK(kestrum::deleteRecord(db, 1, changed));
    QVERIFY(!changed);
    QVERIFY(db.takeEdits(&master, edits));
    QCOMPARE(edits.size(), size_t(1));
    // The edits vector is passed where a list is expected, as a reader that did not do the read,
    // so takeEdits returns false.
    QVERIFY(!db.takeEdits(&edits, edits)); // another reader never takes them
    // Another program's change, or a write that noted nothing, means reading afresh.
    QVERIFY_OK(kestrum::loadMasterList(db, master, none));
    // Each case that follows starts from a fresh load, so each false result comes from that case
    // alone: a change made through the folder's own connection, a raw exec, and a rolled-back
    // transaction.
    folder.execSql("UPDATE TableT SET Name = 'x'");
    QVERIFY(!db.takeEdits(&master, edits));
    QVERIFY_OK(kestrum::loadMasterList(db, master, none));
    QVERIFY_OK(db.exec("UPDATE TableT SET Name = 'y'"));
    QVERIFY(!db.takeEdits(&master, edits));
    // A rolled-back transaction too.
    QVERIFY_OK(kestrum::loadMasterList(db, master, none));
    QVERIFY_OK(db.begin());
    QVERIFY_OK(db.exec("DELETE FROM TableT"));
    db.rollback();
    QVERIFY(!db.takeEdits(&master, edits));
}

// The list of 40 records has surnames that repeat every 7 records, and the fixed seed 5 makes the
// same 150 steps run every time. kind falls in 0..8: 0 to 2 add a record, 3 and 4 edit, 5 deletes,
// 6 is an outside change followed by a write, and 7 is a rolled-back transaction. 8 deletes
// everything, but only on steps that are multiples of 20, and otherwise does nothing.
void PhoneBook::listFollowsEveryChange()
{
    // Random saves, edits, deletes, outside changes and failed writes: after each,
    // the master list must be the table. A write after an outside change writes
    // nothing until the list was read again.
    ProgramFolder folder;
    QList<Row> rows;
    for (int i = 1; i <= 40; ++i)
        rows << row(i, QStringLiteral("S%1").arg(i % 7), QStringLiteral("N%1").arg(i));
    folder.makeBook(rows);
    kestrum::Database db;
    QVERIFY_OK(db.open(folder.bookPath()));
    kestrum::ContactList master;
    bool none = false;
    QVERIFY_OK(kestrum::loadMasterList(db, master, none));
    QRandomGenerator rng(5);
    int next = 1000;
    for (int step = 0; step < 150; ++step) {
        const int n = master.count();
        const int kind = int(rng.bounded(9));
        kestrum::SaveResult result;
        kestrum::RowTexts fields;
        // Fields 1 to 7 get texts that include the step. At step 12, for example, field 3 is
        // "t12-3", so no two steps write the same texts.
        for (int c = 1; c < 8; ++c)
            fields[size_t(c)] = QStringLiteral("t%1-%2").arg(step).arg(c);
        bool changed = false;
        // An empty book sends every kind to this branch, so the bounded(n) calls in the other
        // branches always get an n of at least 1.
        if (kind <= 2 || n == 0) { // a new record, now and then one with the names of a record there
            fields[0] = QString::number(n + 1);
            fields[2] = kind == 2 ? QStringLiteral("Ω\U0001F600 ';--") : QStringLiteral("Sur%1").arg(next++);
            // Since field 1 carries the step, a new record can match an existing one only when
            // both texts are copied from a record in the file.
            const bool same = kind == 1 && n > 0 && rng.bounded(2);
            if (same) {
                const Row there = folder.rows().at(int(rng.bounded(n)));
                fields[1] = there.texts[0];
                fields[2] = there.texts[1];
            }
            // The duplicate test is answered from the list that holds the table, or without
            // one by reading the file: both must give the same answer.
            const kestrum::ContactList *list = rng.bounded(2) ? &master : nullptr;
            // A new record is given the Id n + 1. It must be written unless it duplicates one
            // already there, in which case nothing is written.
            QVERIFY_OK(kestrum::saveRecord(db, false, n == 0, std::nullopt, fields, result, list));
            QCOMPARE(result.duplicate, same);
            QCOMPARE(result.written, !same);
            if (!same)
                QCOMPARE(result.id, qint16(n + 1));
        } else if (kind <= 4) { // an edit
            // A random Id from 1 to n is chosen, and its rowid is looked up in the file, as an
            // edit would find its record.
            const int id = 1 + int(rng.bounded(n));
            const qint64 rowid =
                folder.value(QStringLiteral("SELECT rowid FROM TableT WHERE Id = %1").arg(id)).toLongLong();
            // Most fields, as when the user changed those and left the others.
            kestrum::EditTarget target{rowid, {}};
            for (int c = 1; c < 8; ++c)
                target.write[size_t(c)] = rng.bounded(4) != 0;
            QVERIFY_OK(kestrum::saveRecord(db, true, false, target, fields, result));
            // An edit keeps the record's Id.
            QCOMPARE(result.id, qint16(id));
        } else if (kind == 5) { // a delete
            QVERIFY_OK(kestrum::deleteRecord(db, qint16(1 + rng.bounded(n)), changed));
        } else if (kind == 6) { // another program deletes a record as Kestrum does; the next write sees it
            // The outside delete renumbers like the program does. The following write, either a
            // delete of Id 1 or a save with Id n (the next Id after the outside removal), must
            // report the change and write nothing. The bytes after the write therefore equal the
            // bytes taken just after the outside change.
            const QByteArray before = folder.bookBytes();
            folder.execSql(
                QStringLiteral("DELETE FROM TableT WHERE Id = %1; UPDATE TableT SET Id = Id - 1 WHERE Id > %1")
                    .arg(1 + rng.bounded(n)));
            const QByteArray outside = folder.bookBytes();
            if (rng.bounded(2)) {
                QVERIFY_OK(kestrum::deleteRecord(db, qint16(1), changed));
            } else {
                fields[0] = QString::number(n);
                QVERIFY_OK(kestrum::saveRecord(db, false, false, std::nullopt, fields, result));
                changed = result.changedElsewhere;
            }
            QVERIFY(changed);
            QVERIFY(before != outside && folder.bookBytes() == outside);
        } else if (kind == 7) { // a failed transaction
            // The two rows deleted inside the transaction come back with the rollback, so the
            // reload must still match a file whose records did not change.
            QVERIFY_OK(db.begin());
            QVERIFY_OK(db.exec(QStringLiteral("DELETE FROM TableT WHERE rowid IN (SELECT rowid FROM TableT LIMIT 2)")));
            db.rollback();
        } else if (step % 20 == 0) {
            QVERIFY_OK(kestrum::deleteAllRecords(db, changed));
        }
        // In every kind except 6, neither flag may be set. result is fresh on each step, so a flag
        // cannot carry over from an earlier step.
        if (kind != 6)
            QVERIFY(!changed && !result.changedElsewhere);
        // none is reset before each load, so the check after it tests the answer of this load
        // alone, which must be true exactly when the list is empty.
        none = false;
        QVERIFY_OK(kestrum::loadMasterList(db, master, none));
        QCOMPARE(rowsOf(master), folder.rows());
        QCOMPARE(none, master.isEmpty());
    }
}

// QTEST_MAIN supplies a main() that runs every test in PhoneBook. The moc file is included because
// the class is declared in this .cpp file.
QTEST_MAIN(PhoneBook)
#include "tst_phonebook.moc"
