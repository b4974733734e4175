// The rules of the edits journal on plain numbers: when a reader may follow the
// connection's own edits, and when it must read the whole table again.
#include "data/EditJournal.h"

#include <QtTest>

#include <algorithm>

using kestrum::EditJournal;
using kestrum::TableEdit;

namespace {

// The numbers at the reader's read in the cases below.
constexpr qint64 ReadVersion = 7;
constexpr qint64 ReadChanges = 100;

// Plays steps separated by spaces: "noteN" notes an edit of N rows, "begin",
// "commit" and "rollback" are the transaction hooks.
void play(EditJournal &journal, const QString &steps)
{
    for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (step.startsWith(QLatin1String("note")))
            journal.note({TableEdit::Kind::Update, 1, 1, step.mid(4).toLongLong()});
        else if (step == QLatin1String("begin"))
            journal.begun();
        else if (step == QLatin1String("commit"))
            journal.committed();
        else if (step == QLatin1String("rollback"))
            journal.rolledBack();
        else
            QFAIL(qPrintable(QStringLiteral("unknown step %1").arg(step)));
    }
}

} // namespace

class Journal : public QObject {
    Q_OBJECT
private slots:
    void take_data();
    void take();
    void takeMovesOn();
};

void Journal::take_data()
{
    QTest::addColumn<qint64>("readVersion");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("sameReader");
    QTest::addColumn<qint64>("version");
    QTest::addColumn<qint64>("changes");
    QTest::addColumn<int>("taken");  // edits handed over, -1 for none (read again)
    QTest::addColumn<bool>("holds"); // the reader holds the table as it is, before the take

    const qint64 v = ReadVersion;
    const qint64 c = ReadChanges;
    QTest::newRow("nothing changed") << v << "" << true << v << c << 0 << true;
    QTest::newRow("noted writes") << v << "note1 note3" << true << v << c + 4 << 2 << false;
    QTest::newRow("committed transaction") << v << "begin note1 note5 commit note1" << true << v << c + 7 << 3 << false;
    QTest::newRow("an edit of no row") << v << "note0" << true << v << c << 1 << false;
    QTest::newRow("another program committed") << v << "note1" << true << v + 1 << c + 1 << -1 << false;
    QTest::newRow("data_version unreadable") << v << "" << true << qint64(-1) << c << -1 << false;
    QTest::newRow("data_version unreadable at the read") << qint64(-1) << "" << true << qint64(-1) << c << -1 << false;
    QTest::newRow("a write went unnoted") << v << "note1" << true << v << c + 2 << -1 << false;
    QTest::newRow("an unnoted write alone") << v << "" << true << v << c + 1 << -1 << false;
    QTest::newRow("fewer changes than noted") << v << "note2" << true << v << c + 1 << -1 << false;
    QTest::newRow("rolled back") << v << "begin note1 rollback" << true << v << c + 1 << -1 << false;
    QTest::newRow("rolled back before any write") << v << "begin rollback" << true << v << c << -1 << false;
    QTest::newRow("noted after a rollback") << v << "begin note1 rollback note1" << true << v << c + 2 << -1 << false;
    QTest::newRow("rollback with no write transaction") << v << "note1 rollback" << true << v << c + 1 << 1 << false;
    QTest::newRow("transaction still open") << v << "note1 begin" << true << v << c + 1 << -1 << false;
    QTest::newRow("a write transaction that wrote nothing") << v << "begin" << true << v << c << -1 << true;
    QTest::newRow("another reader") << v << "note1" << false << v << c + 1 << -1 << false;
}

void Journal::take()
{
    QFETCH(qint64, readVersion);
    QFETCH(QString, steps);
    QFETCH(bool, sameReader);
    QFETCH(qint64, version);
    QFETCH(qint64, changes);
    QFETCH(int, taken);
    QFETCH(bool, holds);

    EditJournal journal;
    int reader = 0;
    int other = 0;
    journal.note({TableEdit::Kind::Clear, 0, 0, 50}); // before the read: never handed over
    journal.read(&reader, readVersion, ReadChanges);
    play(journal, steps);
    QCOMPARE(journal.holds(sameReader ? &reader : &other, version, changes), holds);
    std::vector<TableEdit> edits(1); // whatever the reader held before is replaced
    const bool answered = journal.take(sameReader ? &reader : &other, version, changes, edits);
    QCOMPARE(answered, taken >= 0);
    QCOMPARE(int(edits.size()), std::max(taken, 0));
    QCOMPARE(journal.readVersion(), readVersion);
}

void Journal::takeMovesOn()
{
    EditJournal journal;
    std::vector<TableEdit> edits;
    QCOMPARE(journal.readVersion(), qint64(-1));
    int reader = 0;
    int other = 0;
    QVERIFY(!journal.take(&reader, 1, 0, edits)); // nothing read yet

    journal.read(&reader, 1, 10);
    journal.note({TableEdit::Kind::Append, 0, 5, 1});
    journal.note({TableEdit::Kind::Remove, 2, 3, 1});
    // Another reader asking neither takes the edits nor stops the reader's following.
    QVERIFY(!journal.take(&other, 1, 12, edits));
    QVERIFY(journal.take(&reader, 1, 12, edits));
    QCOMPARE(edits.size(), size_t(2));
    QCOMPARE(edits[0].kind, TableEdit::Kind::Append);
    QCOMPARE(edits[1].kind, TableEdit::Kind::Remove);
    // The count moved on with the take: the same edits are not handed over twice.
    QVERIFY(journal.take(&reader, 1, 12, edits));
    QVERIFY(edits.empty());
    journal.note({TableEdit::Kind::Clear, 0, 0, 3});
    QVERIFY(journal.take(&reader, 1, 15, edits));
    QCOMPARE(edits.size(), size_t(1));

    // Once another program committed, it stays so until the reader reads again,
    // even when the numbers look right again.
    QVERIFY(!journal.take(&reader, 2, 15, edits));
    QVERIFY(!journal.take(&reader, 1, 15, edits));
    journal.read(&reader, 2, 15);
    QVERIFY(journal.take(&reader, 2, 15, edits));

    // A rollback leaves the mark of the last read for the check of other programs' commits.
    journal.begun();
    journal.rolledBack();
    QCOMPARE(journal.readVersion(), qint64(2));
    QVERIFY(!journal.take(&reader, 2, 15, edits));

    journal.clear();
    QCOMPARE(journal.readVersion(), qint64(-1));
    QVERIFY(!journal.take(&reader, 2, 15, edits));
}

QTEST_GUILESS_MAIN(Journal)
#include "tst_journal.moc"
