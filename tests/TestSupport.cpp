/*
 * Test fixtures that start the program on a temporary folder and look at what it did.
 * ProgramFolder builds and reads the Main.mdb phone book through its own SQLite connections,
 * separate from the program's. FakeModem plays a modem on a pseudo-terminal that the folder's comN
 * link leads to. Seams replaces message boxes, beeps and program endings with scripted answers and
 * counters for as long as it lives. Script runs timed steps while the dialer waits. The remaining
 * helpers drive the windows as a user would.
 */
#include "TestSupport.h"

#include "data/PhoneRecord.h"
#include "data/Schema.h"
#include "dialer/frmDIALER.h"
#include "windows/Main.h"
#include "windows/controls/Program.h"
#include "windows/frmAbout.h"
#include "windows/frmMain.h"
#include "windows/frmadd.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QVariant>

#include <sqlite3.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>

namespace testing {

namespace {
// A connection of its own (the file made when missing), closed when done.
class Connection {
public:
    explicit Connection(const QString &path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr)
            != SQLITE_OK)
            fail();
        // A lock held by another connection is waited on for up to 5 seconds before a statement
        // fails with busy.
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~Connection() { sqlite3_close_v2(m_db); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Runs every statement of a script.
    void exec(const QString &sql)
    {
        // The script may hold several statements separated by semicolons, and all of them run. The
        // first error throws.
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail();
    }
    // Runs one statement, with its values bound in order, calling row for each row it gives.
    void query(const QString &sql, const QVariantList &values, const std::function<void(sqlite3_stmt *)> &row = {})
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
            fail();
        // SQLite parameters count from 1, so value i goes to parameter i + 1. Int and LongLong
        // values are bound as integers and every other value as UTF-8 text, so makeBook's Id is
        // stored as an integer.
        for (int i = 0; i < int(values.size()); ++i) {
            const QVariant &v = values[i];
            if (v.metaType().id() == QMetaType::Int || v.metaType().id() == QMetaType::LongLong) {
                sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
            } else {
                const QByteArray text = v.toString().toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the bytes, since text is destroyed at the end
                // of each pass of the loop.
                sqlite3_bind_text64(stmt, i + 1, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                    SQLITE_UTF8);
            }
        }
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            if (row)
                row(stmt);
        // The statement is finalized before fail throws, so an error does not leak it. The loop
        // stops at SQLITE_DONE or at the first error code.
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE)
            fail();
    }

private:
    // m_db stays null only when the open could not allocate the connection, so sqlite3_errmsg has
    // nothing to report.
    [[noreturn]] void fail() { throw std::runtime_error(m_db ? sqlite3_errmsg(m_db) : "out of memory"); }
    sqlite3 *m_db = nullptr;
};

QString text(sqlite3_stmt *stmt, int column)
{
    // The text is fetched before its byte count, the order SQLite asks for. A NULL column gives a
    // null QString.
    const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return t ? QString::fromUtf8(t, sqlite3_column_bytes(stmt, column)) : QString();
}
} // namespace

void fixToday()
{
    kestrum::setTodayForTests(FixedToday);
    // The child process reads the date from the environment in ISO form, for example "2024-02-29".
    qputenv("FAULT_CHILD_TODAY", FixedToday.toString(Qt::ISODate).toLatin1());
}

Row row(int id, const QString &surname, const QString &name, const QString &phone1, const QString &phone2,
        const QString &phone3, const QString &address, const QString &date)
{
    return Row{id, {surname, name, phone1, phone2, phone3, address, date}};
}

QList<Row> rowsOf(const kestrum::ContactList &list)
{
    QList<Row> rows;
    for (const kestrum::ContactItem &item : list) {
        // Column 0 is the Id, and columns 1 to 7 give the seven texts in Surname to Date order.
        Row r{item.column(0).toInt(), {}};
        for (int k = 1; k <= 7; ++k)
            r.texts << item.column(k).toString();
        rows << r;
    }
    return rows;
}

ProgramFolder::ProgramFolder()
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
}

QString ProgramFolder::bookPath() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("Main.mdb"));
}

void ProgramFolder::makeBook(const QList<Row> &rows)
{
    // An earlier book is deleted, so the new file holds only the table and these rows.
    QFile::remove(bookPath());
    Connection db(bookPath());
    db.exec(QString::fromLatin1(kestrum::CreateTableSql));
    // All inserts share one transaction, so the book has either all the rows or, after a throw,
    // none of them.
    db.exec(QStringLiteral("BEGIN"));
    for (const Row &r : rows) {
        // The values are the Id first, then the seven texts, in the order of the INSERT's columns.
        QVariantList values{r.Id};
        for (const QString &t : r.texts)
            values << t;
        db.query(QStringLiteral("INSERT INTO TableT (Id, Surname, Name, Phone1, Phone2, Phone3, Address, Date) "
                                "VALUES (?,?,?,?,?,?,?,?)"),
                 values);
    }
    db.exec(QStringLiteral("COMMIT"));
}

void ProgramFolder::execSql(const QString &sql)
{
    Connection(bookPath()).exec(sql);
}

QList<Row> ProgramFolder::rows() const
{
    QList<Row> result;
    // ORDER BY rowid returns the rows in the order they were inserted.
    Connection(bookPath())
        .query(QStringLiteral("SELECT Id, Surname, Name, Phone1, Phone2, Phone3, Address, Date "
                              "FROM TableT ORDER BY rowid"),
               {}, [&](sqlite3_stmt *stmt) {
                   Row r;
                   r.Id = sqlite3_column_int(stmt, 0);
                   for (int c = 1; c <= 7; ++c)
                       r.texts << text(stmt, c);
                   result << r;
               });
    return result;
}

QByteArray ProgramFolder::bookBytes() const
{
    QFile f(bookPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString ProgramFolder::value(const QString &sql) const
{
    QString result;
    bool first = true;
    Connection(bookPath()).query(sql, {}, [&](sqlite3_stmt *stmt) {
        // std::exchange returns true only on the first call, so later rows are still stepped but
        // ignored. A query with no rows gives an empty string.
        if (std::exchange(first, false))
            result = text(stmt, 0);
    });
    return result;
}

QString ProgramFolder::integrityCheck() const
{
    QString result;
    Connection(bookPath()).query(QStringLiteral("PRAGMA integrity_check"), {}, [&](sqlite3_stmt *stmt) {
        result += text(stmt, 0);
    });
    return result;
}

FakeModem::FakeModem()
{
    // O_NONBLOCK lets received() drain the near side without waiting when nothing was sent.
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
        throw std::runtime_error("no pseudo-terminal");
    m_linePath = QString::fromLocal8Bit(ptsname(m_master));
    // Held open so that the line stays up between the program's openings.
    m_slave = ::open(ptsname(m_master), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_slave < 0) {
        ::close(m_master);
        throw std::runtime_error("cannot open the pseudo-terminal's line");
    }
    // Both sides are set to raw mode, so bytes pass unchanged, with no echo, line buffering or
    // CR/LF translation.
    for (int fd : {m_master, m_slave}) {
        termios t{};
        tcgetattr(fd, &t);
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
}

FakeModem::~FakeModem()
{
    ::close(m_slave);
    ::close(m_master);
}

void FakeModem::linkAs(const ProgramFolder &folder, int port) const
{
    // For example, port 2 makes "com2" in the folder a symbolic link to the pseudo-terminal's
    // line.
    if (!QFile::link(m_linePath, QDir(folder.path()).filePath(QStringLiteral("com%1").arg(port))))
        throw std::runtime_error("cannot link the port to the modem");
}

QByteArray FakeModem::received()
{
    char buffer[256];
    for (;;) {
        // Reading stops when read returns 0, or -1 once nothing is waiting on the non-blocking
        // side. Bytes build up across calls, so the result holds everything received since
        // construction.
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        m_received.append(buffer, n);
    }
    return m_received;
}

void FakeModem::send(const QByteArray &bytes) const
{
    // A short or failed write throws rather than letting a test go on with half a reply.
    if (::write(m_master, bytes.data(), size_t(bytes.size())) != bytes.size())
        throw std::runtime_error("the modem could not send");
}

int FakeModem::unread() const
{
    int n = 0;
    // FIONREAD on the far side counts the bytes waiting in its input queue.
    ioctl(m_slave, FIONREAD, &n);
    return n;
}

termios FakeModem::line() const
{
    termios t{};
    tcgetattr(m_slave, &t);
    return t;
}

int FakeModem::openedByProgram() const
{
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // Each entry in /proc/self/fd is a link to what that descriptor holds. The modem's own
    // held-open line is skipped, so only other openings of the line are counted.
    for (const QString &fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (fd.toInt() != m_slave && QFileInfo(fds.filePath(fd)).symLinkTarget() == m_linePath)
            ++count;
    }
    return count;
}

namespace {
// Outside a test's Seams, a message box or an ending would block or silently end the
// test program: fail loudly instead.
void installGuards()
{
    ui::setMsgBoxHandler([](const QString &text, ui::Buttons, const QString &) -> ui::Answer {
        qFatal("message box shown outside a test's Seams: %s", qPrintable(text));
    });
    ui::setBeepHandler([] {});
    ui::program::setEndHandler([](int code) { qFatal("program ended (code %d) outside a test's Seams", code); });
}
// Initializing this constant runs installGuards when the test program loads, before any test runs.
const bool guardsInstalled = (installGuards(), true);
} // namespace

Seams::Seams()
{
    ui::setMsgBoxHandler([this](const QString &text, ui::Buttons buttons, const QString &title) {
        shown << Shown{text, buttons, title};
        // Scripted answers are used in the order they were queued. With none left, a Yes/No box
        // gets Yes and any other box gets OK.
        if (!m_answers.empty()) {
            const ui::Answer a = m_answers.front();
            m_answers.pop_front();
            return a;
        }
        return buttons == ui::Buttons::YesNo ? ui::Answer::Yes : ui::Answer::OK;
    });
    ui::setBeepHandler([this] { ++beeps; });
    ui::program::setEndHandler([this](int code) { ends << code; });
}

Seams::~Seams()
{
    // Putting the guards back makes any box or ending after this Seams fail loudly again.
    installGuards();
}

QStringList Seams::texts() const
{
    QStringList t;
    for (const Shown &s : shown)
        t << s.text;
    return t;
}

void click(QPushButton *button)
{
    // A failed QVERIFY returns only from this helper, which is why callers wrap it in CHECKED.
    QVERIFY(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
}

frmMain *mainWindow()
{
    return frmMain::instance();
}

frmadd *entry()
{
    return frmadd::instance();
}

QString box(int index)
{
    return entry()->txt_infos(index)->text();
}

void addEditingRows()
{
    QTest::addColumn<bool>("editing");
    QTest::newRow("new record") << false;
    QTest::newRow("changed record") << true;
}

void makeCurrent(int id)
{
    frmMain *main = mainWindow();
    const auto &items = main->lst_Main(1);
    // The item is matched by the Id text in column 0. SelectedItem counts from 1, so the item at
    // row 2 must report 3.
    const auto it = std::find_if(items.begin(), items.end(),
                                 [&](const kestrum::ContactItem &i) { return i.column(0) == QString::number(id); });
    QVERIFY(it != items.end());
    const int row = int(it - items.begin());
    main->lstView->setCurrentIndex(main->lstView->model()->index(row, 1));
    QCOMPARE(main->lst_Main(1).SelectedItem(), row + 1);
}

void type(int box, const QString &text)
{
    ui::TextBox *b = entry()->txt_infos(box);
    // Focus is taken first so that the box's got-focus handling runs before any key arrives.
    b->takeFocus();
    QTest::keyClicks(b, text);
}

void typeKeys(QWidget *widget, const QString &text)
{
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

QWidget *openWindow(const QString &which)
{
    frmMain *main = frmMain::instance();
    if (which == QLatin1String("new")) {
        main->cmd_New->click();
        return frmadd::instance();
    }
    if (which == QLatin1String("edit")) {
        main->cmd_Edit->click();
        return frmadd::instance();
    }
    if (which == QLatin1String("dialer")) {
        main->cmd_dial->click();
        return frmDIALER::instance();
    }
    if (which == QLatin1String("about")) {
        main->cmd_About->click();
        return frmAbout::instance();
    }
    // Any other name, "main" included, opens nothing and returns the main window.
    return main;
}

int start(const ProgramFolder &folder)
{
    return Module::Main(folder.path());
}

void stop()
{
    Module::Unload();
}

Started::~Started()
{
    stop();
}

bool Started::on(const QList<Row> &rows)
{
    folder.makeBook(rows);
    return start();
}

bool Started::start()
{
    const int code = testing::start(folder);
    if (code != 0)
        qWarning("the program did not start (code %d): %s", code, qPrintable(seams.texts().join(QLatin1Char('|'))));
    return code == 0;
}

frmDIALER *openDialer(const QString &programFolder)
{
    if (Module::Main(programFolder) != 0)
        return nullptr;
    frmMain::instance()->cmd_dial->click();
    return frmDIALER::instance();
}

Script::Script()
{
    // The 5-second limit counts from construction, not from startDuring.
    m_elapsed.start();
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
}

void Script::startDuring(frmDIALER *dialer)
{
    m_dialer = dialer;
    m_timer.start();
}

void Script::tick()
{
    // QPointer becomes null once the dialer is destroyed, so a dialer that is gone is never
    // cancelled. A timeout only sets flags and runs no step.
    if (frmDIALER *dialer = m_dialer; dialer && m_elapsed.hasExpired(5000)) {
        timedOut = true;
        dialer->CancelRequested = true;
        return;
    }
    // Only the next step's condition is tested, and at most one action runs per 5 ms tick, so the
    // steps stay in order.
    if (!finished() && m_steps[m_next].first()) {
        const Action action = m_steps[m_next++].second;
        action();
    }
}

} // namespace testing
