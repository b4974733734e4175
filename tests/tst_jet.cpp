// Reading the older phone book, a Jet database file: every fixture file gives exactly its table or its
// error, leaves the file as it was, and puts nothing on the terminal.
#include "JetFixtures.h"
#include "data/Schema.h"
#include "jet/JetReader.h"

#include <glib.h>
#include <mdbtools.h>

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

using jetfixture::Fixture;

namespace {

// Builds the fixtures once, on first use, and every later call returns that same vector, so rows
// and tests share one copy.
const std::vector<Fixture> &allFixtures()
{
    static const std::vector<Fixture> fixtures = jetfixture::fixtures();
    return fixtures;
}

// Searches by exact name; an unknown name stops the whole run through qFatal instead of failing
// only one row.
const Fixture &fixtureNamed(const QString &name)
{
    for (const Fixture &fixture : allFixtures()) {
        if (fixture.name == name)
            return fixture;
    }
    qFatal("no fixture %s", qPrintable(name));
}

// Writes the bytes into the temporary directory and returns the full path; a failed open or a
// short write ends the run, so no test goes on with a partial file.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a missing stderr file compares equal to
    // silence.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Turns the fixed eight-column row into a list, so a failed QCOMPARE prints both rows.
QStringList texts(const std::array<QString, 8> &row)
{
    return QStringList(row.begin(), row.end());
}

// What this process writes to stderr (file descriptor 2) while it lives.
class StderrCapture {
public:
    explicit StderrCapture(const QString &path)
        : m_path(path)
    {
        // Flushes first so text already buffered for stderr goes to the terminal and not into the
        // capture file.
        std::fflush(stderr);
        // Keeps a copy of descriptor 2 for restore(); dup2 then points descriptor 2 at the file,
        // which also catches writes from C libraries such as libmdb and glib.
        m_saved = ::dup(STDERR_FILENO);
        const int file = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, STDERR_FILENO);
        ::close(file);
    }
    ~StderrCapture() { restore(); }
    // Restores stderr before reading, so the file holds everything written and later test messages
    // reach the terminal.
    QByteArray text()
    {
        restore();
        return readFile(m_path);
    }

private:
    void restore()
    {
        // A negative m_saved means stderr is already restored, so calling text() and then the
        // destructor restores it only once.
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QString m_path;
    int m_saved = -1;
};

} // namespace

class JetReading : public QObject {
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void recognize_data();
    void recognize();
    void libmdbFetchMisreadsSlotFlags_data();
    void libmdbFetchMisreadsSlotFlags();
};

void JetReading::read_data()
{
    QTest::addColumn<QString>("name");
    for (const Fixture &fixture : allFixtures())
        QTest::newRow(qPrintable(fixture.name)) << fixture.name;
}

void JetReading::read()
{
    QFETCH(QString, name);
    const Fixture &fixture = fixtureNamed(name);
    QTemporaryDir dir;
    const QString path = writeFile(dir, name + ".mdb", fixture.file);

    // Starts with a stale row to check that the reader replaces the vector's contents rather than
    // appending to them.
    std::vector<kestrum::jet::Row> rows(1, kestrum::jet::Row{"left over"});
    // Capture starts after writeFile, so only output from the reader is checked.
    StderrCapture terminal(dir.filePath("stderr"));
    const std::optional<QString> error = kestrum::jet::readJetPhoneBook(path, fixture.codePage, rows);
    QCOMPARE(terminal.text(), QByteArray());

    // No error becomes an empty string, so an empty fixture.error means the read is expected to
    // succeed.
    QCOMPARE(error.value_or(QString()), fixture.error);
    QCOMPARE(rows.size(), fixture.rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        QCOMPARE(texts(rows[i]), texts(fixture.rows[i]));
    // The reader must leave the file's bytes untouched.
    QCOMPARE(readFile(path), fixture.file);
}

void JetReading::recognize_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("jet");
    QTest::newRow("Jet 3") << fixtureNamed("jet3-plain").file << true;
    QTest::newRow("Jet 4") << fixtureNamed("jet4-plain").file << true;
    QTest::newRow("cut short, still a Jet file") << fixtureNamed("jet3-cut-short").file << true;
    QTest::newRow("SQLite phone book") << fixtureNamed("not-jet").file << false;
    QTest::newRow("empty") << QByteArray() << false;
    // The first 19 bytes end partway through the header name, which is too short to recognize.
    QTest::newRow("header cut inside the name") << fixtureNamed("jet3-plain").file.left(19) << false;
    // The name placed at offset 0, followed by zeros, must not be taken for a Jet header.
    QTest::newRow("name at the start") << QByteArray("Standard Jet DB\0\0\0\0\0", 20) << false;
}

void JetReading::recognize()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, jet);
    QTemporaryDir dir;
    QCOMPARE(kestrum::isJetFile(writeFile(dir, "Main.mdb", bytes)), jet);
    // A path that does not exist is never recognized.
    QVERIFY(!kestrum::isJetFile(dir.filePath("missing.mdb")));
}

// The fixtures catch the fault the reader works around: libmdb's own row fetch skips a moved row's slot
// (0x4000) and reads its data, and deleted rows (0x8000), as live rows; its catalog takes a deleted entry
// for a live one.
void JetReading::libmdbFetchMisreadsSlotFlags_data()
{
    QTest::addColumn<QString>("name");
    // Each entry is the Id and surname joined by a space, or "no table" when libmdb finds no
    // table.
    QTest::addColumn<QStringList>("fetched"); // Id and surname of each row libmdb fetches
    QTest::newRow("moved row, Jet 3") << "jet3-moved-row" << QStringList{"1 Adams", "3 Clark", "2 Baker", "4 Dixon"};
    QTest::newRow("moved row, Jet 4") << "jet4-moved-row" << QStringList{"1 Adams", "3 Clark", "2 Baker", "4 Dixon"};
    QTest::newRow("deleted rows") << "jet3-deleted-rows"
                                  << QStringList{"1 Adams", "2 Gone", "2 Baker", "3 Clark", "4 Left"};
    QTest::newRow("deleted catalog entry") << "jet4-deleted-rows-and-catalog-entry" << QStringList{"no table"};
}

void JetReading::libmdbFetchMisreadsSlotFlags()
{
    QFETCH(QString, name);
    QFETCH(QStringList, fetched);
    QTemporaryDir dir;
    const QString path = writeFile(dir, name + ".mdb", fixtureNamed(name).file);
    StderrCapture terminal(dir.filePath("stderr"));

    QStringList rows;
    MdbHandle *mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    QVERIFY(mdb);
    // Writable arrays, because these libmdb calls take non-const char pointers.
    char table[] = "TableT";
    if (MdbTableDef *def = mdb_read_table_by_name(mdb, table, MDB_TABLE)) {
        mdb_read_columns(def);
        // After binding, each mdb_fetch_row writes the column as text into these buffers.
        char id[MDB_BIND_SIZE];
        char surname[MDB_BIND_SIZE];
        char idName[] = "Id";
        char surnameName[] = "Surname";
        mdb_bind_column_by_name(def, idName, id, nullptr);
        mdb_bind_column_by_name(def, surnameName, surname, nullptr);
        // Rewinds so the fetch starts from the table's first page.
        mdb_rewind_table(def);
        while (mdb_fetch_row(def))
            rows << QStringLiteral("%1 %2").arg(QString::fromUtf8(id), QString::fromUtf8(surname));
        mdb_free_tabledef(def);
    } else {
        rows << "no table";
    }
    mdb_close(mdb);
    // Compares in fetch order: a moved row shows up where its data lies, and deleted rows are
    // counted as live.
    QCOMPARE(rows, fetched);
}

QTEST_GUILESS_MAIN(JetReading)
#include "tst_jet.moc"
