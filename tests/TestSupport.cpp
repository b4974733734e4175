#include "TestSupport.h"

#include "Main.h"
#include "Program.h"
#include "Schema.h"
#include "frmAbout.h"
#include "frmDIALER.h"
#include "frmMain.h"
#include "frmadd.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>
#include <QVariant>

#include <stdexcept>

namespace testing {

namespace {
// A connection of its own, removed when done.
template<typename F>
auto withConnection(const QString &path, F f)
{
    const QString name = QUuid::createUuid().toString();
    decltype(f(std::declval<QSqlDatabase &>())) result{};
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
        result = f(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

void check(QSqlQuery &q, bool ok)
{
    if (!ok)
        throw std::runtime_error(q.lastError().text().toStdString());
}
} // namespace

Row row(int id, const QString &surname, const QString &name, const QString &phone1, const QString &phone2,
        const QString &phone3, const QString &address, const QString &date)
{
    return Row{id, {surname, name, phone1, phone2, phone3, address, date}};
}

QList<Row> rowsOf(const kestrum::ContactList &list)
{
    QList<Row> rows;
    for (const kestrum::ContactItem &item : list.items()) {
        Row r{item.Text().toInt(), {}};
        for (int k = 1; k <= 7; ++k)
            r.texts << item.SubItems(k);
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
    QFile::remove(bookPath());
    withConnection(bookPath(), [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        check(q, q.exec(QString::fromLatin1(kestrum::CreateTableSql)));
        db.transaction();
        check(q, q.prepare(QStringLiteral("INSERT INTO TableT (Id, Surname, Name, Phone1, Phone2, Phone3, Address, "
                                          "Date) VALUES (?,?,?,?,?,?,?,?)")));
        for (const Row &r : rows) {
            q.addBindValue(r.Id);
            for (const QString &t : r.texts)
                q.addBindValue(t);
            check(q, q.exec());
        }
        db.commit();
        return 0;
    });
}

void ProgramFolder::execSql(const QString &sql)
{
    withConnection(bookPath(), [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        check(q, q.exec(sql));
        return 0;
    });
}

QList<Row> ProgramFolder::rows() const
{
    return withConnection(bookPath(), [](QSqlDatabase &db) {
        QList<Row> result;
        QSqlQuery q(db);
        check(q, q.exec(QStringLiteral("SELECT Id, Surname, Name, Phone1, Phone2, Phone3, Address, Date FROM TableT "
                                       "ORDER BY rowid")));
        while (q.next()) {
            Row r;
            r.Id = q.value(0).toInt();
            for (int c = 1; c <= 7; ++c)
                r.texts << q.value(c).toString();
            result << r;
        }
        return result;
    });
}

QByteArray ProgramFolder::bookBytes() const
{
    QFile f(bookPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString ProgramFolder::integrityCheck() const
{
    return withConnection(bookPath(), [](QSqlDatabase &db) {
        QSqlQuery q(db);
        check(q, q.exec(QStringLiteral("PRAGMA integrity_check")));
        return q.next() ? q.value(0).toString() : QString();
    });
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
const bool guardsInstalled = (installGuards(), true);
} // namespace

Seams::Seams()
{
    ui::setMsgBoxHandler([this](const QString &text, ui::Buttons buttons, const QString &title) {
        shown << Shown{text, buttons, title};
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
    QVERIFY(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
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

frmDIALER *openDialer(const QString &programFolder)
{
    if (Module::Main(programFolder) != 0)
        return nullptr;
    frmMain::instance()->cmd_dial->click();
    return frmDIALER::instance();
}

frmDIALER *openDialer(const ProgramFolder &folder)
{
    return openDialer(folder.path());
}

Script::Script()
{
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
    if (frmDIALER *dialer = m_dialer; dialer && m_elapsed.hasExpired(5000)) {
        timedOut = true;
        dialer->CancelRequested = true;
        return;
    }
    if (!finished() && m_steps[m_next].first()) {
        const Action action = m_steps[m_next++].second;
        action();
    }
}

} // namespace testing
