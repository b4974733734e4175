// Faults around saving: the program killed part-way through a save, a phone
// book that another program holds locked, and every kind of text the user can
// type, through the real windows and real phone book files.
#include "TestSupport.h"
#include "data/Module.h"
#include "data/PhoneRecord.h"
#include "windows/ContactListModel.h"
#include "windows/frmMain.h"
#include "windows/frmadd.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

#include <sqlite3.h>

#include <future>
#include <thread>

using namespace testing;
using kestrum::blankMarker;
using kestrum::todayText;

namespace {

// Enters a box as the user does (which selects its text) and puts the text in
// its place: typed one character at a time, or pasted when it is long.
void enter(int index, const QString &text)
{
    ui::TextBox *b = entry()->txt_infos(index);
    b->takeFocus();
    if (text.size() > 1000) {
        QGuiApplication::clipboard()->setText(text);
        QTest::keySequence(b, QKeySequence::Paste);
        return;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character outside the first plane comes as one key with both halves.
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, b, Qt::Key_unknown, text.mid(i, n), Qt::NoModifier);
        i += n - 1;
    }
}

// Both lists of the main window show the row: the master list at its place in
// table order, the display list (and the view over it) somewhere.
void checkListsShow(const Row &r, int tablePosition)
{
    const kestrum::ListControl &master = mainWindow()->lst_Main(0);
    QVERIFY(tablePosition <= master.Count());
    const kestrum::ContactItem &item = master.ListItems(tablePosition);
    QCOMPARE(item.column(0), QString::number(r.Id));
    for (int k = 1; k <= 7; ++k)
        QCOMPARE(item.column(k), r.texts[k - 1]);

    const auto &shown = mainWindow()->lst_Main(1);
    const auto it = std::find_if(shown.begin(), shown.end(),
                                 [&](const kestrum::ContactItem &i) { return i.column(0) == QString::number(r.Id); });
    QVERIFY(it != shown.end());
    const QAbstractItemModel *model = mainWindow()->lstView->model();
    const int row = int(it - shown.begin());
    for (int k = 1; k <= 7; ++k) {
        QCOMPARE(it->column(k), r.texts[k - 1]);
        QCOMPARE(model->data(model->index(row, k)).toString(), ContactListModel::shownText(r.texts[k - 1]));
    }
}

QList<Row> smallBook()
{
    return {row(1, "Taylor", "Tom", "111"), row(2, "Smith", "Sam", "222", "333", "444", "Elm St", "01/12/99"),
            row(3, "Adams", "Ann", "555")};
}

// Reads one line of a child's output that starts with the prefix; empty when
// the child ended or the time ran out first.
QByteArray lineStarting(QProcess &child, const QByteArray &prefix, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line.startsWith(prefix))
                return line;
        }
        const int left = timeoutMs - int(waited.elapsed());
        if (left <= 0 || (!child.waitForReadyRead(left) && child.state() == QProcess::NotRunning))
            return {};
    }
}

// What the child writes when it saves (boxes 1 to 6: Name, Surname, Home, Job,
// Mobile, Address), as the row it stores.
Row childSaved(int id)
{
    return row(id, QStringLiteral("Ζαχαρίου"), QStringLiteral("Ελένη"), QStringLiteral("210 1234567"),
               QStringLiteral("2310 765432"), QStringLiteral("697 1234567"), QStringLiteral("Ερμού 1; Αθήνα"),
               todayText());
}

// Another program with a write transaction open on the phone book: it changes
// the first record's address at once and commits when released, or on its own
// after releaseAfterMs (or after a long while, so that a program that waits
// for ever fails the test instead of hanging it).
class OtherWriter {
public:
    static constexpr const char *Address = "changed elsewhere";

    OtherWriter(const QString &path, const QByteArray &begin, int releaseAfterMs)
    {
        std::future<void> released = m_release.get_future();
        m_thread =
            std::thread([this, path = path.toUtf8(), begin, releaseAfterMs, released = std::move(released)]() mutable {
                sqlite3 *db = nullptr;
                bool ok = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
                // Its commit waits for the program's readers as any careful program's would.
                ok = ok && sqlite3_busy_timeout(db, 10000) == SQLITE_OK;
                ok = ok && sqlite3_exec(db, begin.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
                const QByteArray change = QByteArray("UPDATE TableT SET Address = '") + Address + "' WHERE rowid = 1";
                ok = ok && sqlite3_exec(db, change.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
                m_ready.set_value(ok);
                released.wait_for(std::chrono::milliseconds(releaseAfterMs < 0 ? 30000 : releaseAfterMs));
                m_committed = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
                sqlite3_close(db);
            });
    }
    ~OtherWriter() { finish(); }

    // Whether it holds its transaction; waits until it does or failed to.
    bool ready() { return m_ready.get_future().get(); }
    // Releases it (unless it already committed) and waits; true when its change was committed.
    bool finish()
    {
        if (m_thread.joinable()) {
            m_release.set_value();
            m_thread.join();
        }
        return m_committed;
    }

private:
    std::promise<bool> m_ready;
    std::promise<void> m_release;
    bool m_committed = false;
    std::thread m_thread;
};

// Opens the entry window for a new record, or for record 2.
void openEntry(bool editing)
{
    if (editing) {
        CHECKED(makeCurrent(2));
        CHECKED(click(mainWindow()->cmd_Edit));
    } else {
        CHECKED(click(mainWindow()->cmd_New));
    }
}
} // namespace

class Faults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup() { stop(); }
    void killedPartWay_data();
    void killedPartWay();
    void lockedBook_data();
    void lockedBook();
    void lockedBookEndsTheProcess();
    void typedTextRoundTrips_data();
    void typedTextRoundTrips();
    void editKeepsLongTextWhole();

private:
    // A large phone book made once: its rows and its bytes.
    struct BigBook {
        explicit BigBook(int n);
        ProgramFolder folder;
        QList<Row> rows;
        QByteArray bytes;
    };
    // With room for one more record, and the largest a phone book can be.
    std::optional<BigBook> m_big;
    std::optional<BigBook> m_full;
};

Faults::BigBook::BigBook(int n)
{
    for (int i = 1; i <= n; ++i) {
        const QString k = QString::number(i);
        rows << row(i, QStringLiteral("Surname%1").arg(n - i, 5, 10, QLatin1Char('0')), "Name" + k, "210" + k,
                    "231" + k, "69" + k, "Street " + k, "01/01/00");
    }
    folder.makeBook(rows);
    bytes = folder.bookBytes();
}

void Faults::initTestCase()
{
    fixToday();
    m_big.emplace(32766);
    m_full.emplace(32767);
}

// A child changing the large phone book is stopped just before a call that
// changes a file of the book (its journal or the book itself) and killed
// there. Every time the file must be whole and hold the table as it was before
// the change or as it is after it. A save is stopped at each of its calls; a
// delete, which makes thousands, at the first, around the first write to the
// book file, halfway through writing it, and at the end.
void Faults::killedPartWay_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("full"); // on the largest phone book rather than one with room for a record
    QTest::newRow("saving a new record") << "save-new" << false;
    QTest::newRow("saving a changed record") << "save-edit" << false;
    QTest::newRow("deleting the first record") << "delete-first" << false;
    QTest::newRow("deleting all records") << "delete-all" << false;
    QTest::newRow("deleting the first record of a full book") << "delete-first" << true;
}

void Faults::killedPartWay()
{
    QFETCH(QString, action);
    QFETCH(bool, full);
    const BigBook &big = full ? *m_full : *m_big;
    const QList<Row> &before = big.rows;
    QList<Row> after = before;
    if (action == "save-new") {
        after << childSaved(int(before.size()) + 1);
    } else if (action == "save-edit") {
        const int id = int(before.size() + 1) / 2;
        after[id - 1] = childSaved(id);
    } else if (action == "delete-first") {
        // Each later record's data moves down one Id; the last row goes.
        for (qsizetype p = 1; p < before.size(); ++p)
            after[p - 1].texts = before[p].texts;
        after.removeLast();
    } else {
        after.clear();
    }

    ProgramFolder folder;
    const QString journal = folder.bookPath() + "-journal";
    auto freshCopy = [&] {
        QFile::remove(folder.bookPath());
        QFile::remove(journal);
        QVERIFY(QFile::copy(big.folder.bookPath(), folder.bookPath()));
    };

    // Once to the end: what "after" is, and which calls the change makes.
    freshCopy();
    int moments = 0;
    int firstBookWrite = 0;
    {
        QProcess child;
        child.start(QStringLiteral(FAULT_CHILD), {folder.bookPath(), action});
        const QByteArray done = lineStarting(child, "done ", 60000);
        QVERIFY2(!done.isEmpty(), child.readAllStandardError().constData());
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitCode(), 0);
        moments = done.split(' ').value(2).toInt();
        firstBookWrite = done.split(' ').value(3).toInt();
        QCOMPARE(folder.rows(), after);
        QCOMPARE(folder.integrityCheck(), QStringLiteral("ok"));
    }
    QVERIFY2(
        moments >= 3 && firstBookWrite > 1,
        qPrintable(QStringLiteral("%1 changing calls, the first to the book %2").arg(moments).arg(firstBookWrite)));
    QList<int> stops;
    if (moments <= 100) {
        for (int k = 1; k <= moments; ++k)
            stops << k;
    } else {
        for (int k : {1, firstBookWrite - 1, firstBookWrite, firstBookWrite + 1, (firstBookWrite + moments) / 2,
                      moments - 1, moments})
            if (!stops.contains(k) && k >= 1 && k <= moments)
                stops << k;
    }

    int recovered = 0; // kills that left the book itself half written, undone on opening
    for (int k : std::as_const(stops)) {
        freshCopy();
        QProcess child;
        child.start(QStringLiteral(FAULT_CHILD), {folder.bookPath(), action, QString::number(k)});
        const QByteArray stopped = lineStarting(child, "stop ", 60000);
        QVERIFY2(!stopped.isEmpty(), qPrintable(QStringLiteral("the change did not reach changing call %1").arg(k)));
        child.kill();
        QVERIFY(child.waitForFinished(5000));
        const bool bookWritten = folder.bookBytes() != big.bytes;

        const QString where = QStringLiteral("killed before changing call %1 (%2)").arg(k).arg(QString(stopped));
        QList<Row> seen;
        if (bookWritten) {
            // The program itself, started next on the half-written file, reads the table whole.
            Seams seams;
            QVERIFY2(start(folder) == 0, qPrintable(where + ": " + seams.texts().join('|')));
            seen = rowsOf(mainWindow()->lst_Main(0));
            stop();
            QVERIFY2(seen == before || seen == after,
                     qPrintable(where + ": the program reads the table neither as before nor as after"));
        }
        QVERIFY2(folder.integrityCheck() == QStringLiteral("ok"), qPrintable(where));
        const QList<Row> now = folder.rows();
        QVERIFY2(now == before || now == after,
                 qPrintable(where + QStringLiteral(": the table is neither as before nor as after")));
        if (bookWritten)
            QVERIFY2(now == seen, qPrintable(where + ": the program read another table than the file holds"));
        if (bookWritten && now == before)
            ++recovered;
    }
    QVERIFY2(recovered > 0, "no kill came while the phone book file itself was being written");
}

// A save while another program holds a write transaction on the book waits a
// short while for it. When the other lets go in time, its change is seen: the
// save writes nothing, the lists are read again and the user is told, and the
// next Save goes through. When it does not, the program shows the error and
// ends. Either way the other program's change and every stored record stay.
void Faults::lockedBook_data()
{
    QTest::addColumn<bool>("editing");
    QTest::addColumn<QByteArray>("lock");
    QTest::addColumn<int>("releaseAfterMs"); // -1: held until the program gave up
    QTest::newRow("new record, writer holds on") << false << QByteArray("BEGIN IMMEDIATE") << -1;
    QTest::newRow("changed record, writer blocks reading too") << true << QByteArray("BEGIN EXCLUSIVE") << -1;
    QTest::newRow("new record, writer lets go in time") << false << QByteArray("BEGIN EXCLUSIVE") << 300;
    QTest::newRow("changed record, writer lets go in time") << true << QByteArray("BEGIN IMMEDIATE") << 300;
}

void Faults::lockedBook()
{
    QFETCH(bool, editing);
    QFETCH(QByteArray, lock);
    QFETCH(int, releaseAfterMs);
    Started run;
    QVERIFY(run.on(smallBook()));
    CHECKED(openEntry(editing));
    enter(1, "Bob");
    enter(2, "Brown");

    qint64 waitedMs = 0;
    {
        OtherWriter other(run.folder.bookPath(), lock, releaseAfterMs);
        QVERIFY(other.ready());
        QElapsedTimer timer;
        timer.start();
        CHECKED(click(entry()->cmd_Save));
        waitedMs = timer.elapsed();
        QVERIFY(other.finish());
    }

    QList<Row> expected = smallBook();
    expected[0].texts[5] = OtherWriter::Address;
    QCOMPARE(run.folder.integrityCheck(), QStringLiteral("ok"));
    if (releaseAfterMs < 0) {
        // It waited for the other program, but only a few seconds.
        QVERIFY2(waitedMs >= 1000 && waitedMs < 5000, qPrintable(QStringLiteral("gave up after %1 ms").arg(waitedMs)));
        QCOMPARE(run.seams.ends, QList<int>{1});
        QCOMPARE(run.seams.shown.size(), 1);
        QVERIFY2(run.seams.shown[0].text.startsWith("Error 5\n"), qPrintable(run.seams.shown[0].text));
        QVERIFY(run.seams.shown[0].text.contains("locked by another program"));
        QCOMPARE(run.folder.rows(), expected);
        return;
    }
    QCOMPARE(run.seams.texts(),
             QStringList{"The phone book was changed by another program. The list has been read again."});
    QCOMPARE(run.folder.rows(), expected);
    CHECKED(checkListsShow(expected[0], 1));
    run.seams.shown.clear();
    CHECKED(click(entry()->cmd_Save));
    QVERIFY2(run.seams.shown.isEmpty(), qPrintable(run.seams.texts().join('|')));
    QVERIFY(run.seams.ends.isEmpty());
    if (editing)
        expected[1] = row(2, "Brown", "Bob", "222", "333", "444", "Elm St", todayText());
    else
        expected << row(4, "Brown", "Bob", blankMarker(), blankMarker(), blankMarker(), blankMarker(), todayText());
    QCOMPARE(run.folder.rows(), expected);
    CHECKED(checkListsShow(expected[0], 1));
    CHECKED(checkListsShow(editing ? expected[1] : expected[3], editing ? 2 : 4));
}

// The same in a program of its own, ended as the program really ends: the
// process shows the error and is gone within a few seconds of the save.
void Faults::lockedBookEndsTheProcess()
{
    ProgramFolder folder;
    folder.makeBook(smallBook());
    OtherWriter other(folder.bookPath(), "BEGIN IMMEDIATE", -1);
    QVERIFY(other.ready());

    QProcess child;
    child.start(QStringLiteral(FAULT_CHILD), {folder.bookPath(), "save-new"});
    QVERIFY2(!lineStarting(child, "go", 60000).isEmpty(), child.readAllStandardError().constData());
    QElapsedTimer waited;
    waited.start();
    const QByteArray box = lineStarting(child, "box ", 20000);
    QVERIFY(child.waitForFinished(5000));
    const qint64 ms = waited.elapsed();
    QVERIFY2(ms >= 1000 && ms < 5000, qPrintable(QStringLiteral("ended after %1 ms").arg(ms)));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 1);
    QVERIFY2(box.startsWith("box Error 5\\n") && box.contains("locked by another program"), box.constData());
    QVERIFY(lineStarting(child, "done", 0).isEmpty());

    QVERIFY(other.finish());
    QList<Row> expected = smallBook();
    expected[0].texts[5] = OtherWriter::Address;
    QCOMPARE(folder.rows(), expected);
    QCOMPARE(folder.integrityCheck(), QStringLiteral("ok"));
}

// Whatever the user types into boxes 1 to 6 is stored exactly, shown exactly
// in both lists, read back exactly by Edit, and leaves the other records and
// the table itself alone.
void Faults::typedTextRoundTrips_data()
{
    QTest::addColumn<bool>("editing");
    QTest::addColumn<QString>("text");
    // Ten code units, so that 100,000 of them end on a whole character.
    const QString piece = QStringLiteral("Ωμέγα;'\"😀");
    QVERIFY(100000 % piece.size() == 0);
    const QList<std::pair<const char *, QString>> texts{
        {"Greek", QStringLiteral("Παπαδοπούλου-Ξανθοπούλου Ἀλέξανδρος ΆΈΉΊΌΎΏ ς σ Σ")},
        {"symbols", QStringLiteral("€£¥ ©®™ °±×÷ §¶•…‰ ←→∞≠≤√∑½№✓ ~!@#$^&*()[]{}<>|/+=")},
        {"quotes", QStringLiteral("O'Brien \"Jr.\" ‘single’ “double” «guillemets» `back` \\ \\' \\\" ''")},
        {"semicolons", QStringLiteral(";a;; b; ;")},
        {"SQL", QStringLiteral("x'); DROP TABLE TableT; -- \" OR 1=1; DELETE FROM TableT; SELECT NULL")},
        // Would match Smith / Sam if names were compared as patterns.
        {"wildcards", QStringLiteral("S%")},
        {"emoji", QStringLiteral("😀 👍🏽 👨‍👩‍👧 🇬🇷 ❤️ 🐦")},
        {"other scripts, marks apart", QStringLiteral("Zoe\u0308 Zoë Ñandú עברית العربية 日本語 한국어")},
        {"spaces around", QStringLiteral("  padded  ")},
        {"digits", QStringLiteral("007")},
        {"100,000 characters", piece.repeated(100000 / piece.size())},
    };
    for (const auto &[name, text] : texts) {
        QTest::addRow("new record, %s", name) << false << text;
        QTest::addRow("changed record, %s", name) << true << text;
    }
}

void Faults::typedTextRoundTrips()
{
    QFETCH(bool, editing);
    QFETCH(QString, text);
    Started run;
    QVERIFY(run.on(smallBook()));
    CHECKED(openEntry(editing));
    for (int i = 1; i <= 6; ++i) {
        enter(i, text);
        QCOMPARE(entry()->txt_infos(i)->text().size(), text.size());
        QCOMPARE(entry()->txt_infos(i)->text(), text);
    }
    CHECKED(click(entry()->cmd_Save));
    QVERIFY2(run.seams.shown.isEmpty(), qPrintable(run.seams.texts().join('|').left(200)));

    QList<Row> expected = smallBook();
    const int id = editing ? 2 : 4;
    const Row saved = row(id, text, text, text, text, text, text, todayText());
    if (editing)
        expected[1] = saved;
    else
        expected << saved;
    QCOMPARE(run.folder.rows(), expected);
    QCOMPARE(run.folder.integrityCheck(), QStringLiteral("ok"));
    CHECKED(checkListsShow(saved, id));

    if (editing) {
        // Back in the main window; Edit reads the texts back into the boxes.
        QVERIFY(mainWindow()->isVisible());
        CHECKED(makeCurrent(id));
        CHECKED(click(mainWindow()->cmd_Edit));
        for (int i = 1; i <= 6; ++i)
            QCOMPARE(entry()->txt_infos(i)->text(), text);
    } else {
        // The same name and surname again are the same record.
        enter(1, text);
        enter(2, text);
        CHECKED(click(entry()->cmd_Save));
        QCOMPARE(run.seams.texts(), QStringList{"There is already such a record"});
    }
    QCOMPARE(run.folder.rows(), expected);
}

// A record whose address is longer than a text box holds by default (put
// there with the sqlite3 shell, say) keeps all of it when only its name is changed.
void Faults::editKeepsLongTextWhole()
{
    QList<Row> before = smallBook();
    before[1].texts[5] = QStringLiteral("Οδός ").repeated(20000);
    Started run;
    QVERIFY(run.on(before));
    CHECKED(makeCurrent(2));
    CHECKED(click(mainWindow()->cmd_Edit));
    enter(1, "Samuel");
    CHECKED(click(entry()->cmd_Save));

    QList<Row> expected = before;
    expected[1].texts[1] = "Samuel";
    expected[1].texts[6] = todayText();
    QCOMPARE(run.folder.rows(), expected);
    QVERIFY(run.seams.shown.isEmpty());
}

QTEST_MAIN(Faults)
#include "tst_faults.moc"
