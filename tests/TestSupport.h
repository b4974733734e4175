#pragma once

#include "data/ContactList.h"
#include "data/Engine.h"
#include "dialer/frmDIALER.h"
#include "windows/controls/MessageBox.h"

#include <QDate>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <termios.h>

#include <deque>
#include <functional>
#include <optional>

// Fails the test unless the engine call gave no error, naming the call and the error's number and
// description.
#define QVERIFY_OK(call)                                                                                               \
    do {                                                                                                               \
        if (const kestrum::Status failedCall_ = (call))                                                                \
            QFAIL(qPrintable(QStringLiteral("%1 gave error %2: %3")                                                    \
                                 .arg(QStringLiteral(#call))                                                           \
                                 .arg(failedCall_->number)                                                             \
                                 .arg(failedCall_->description)));                                                     \
    } while (false)

// Runs a helper that checks with QVERIFY or QCOMPARE, and ends the test when one of its checks
// failed (a failed check only ends the helper itself).
#define CHECKED(call)                                                                                                  \
    do {                                                                                                               \
        call;                                                                                                          \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

class frmMain;
class frmadd;

// Shared fixtures: a program folder with a phone book, and the seams answered.
namespace testing {

// The day the program takes for today in the tests that compare with it, so that they cannot fail
// at midnight; fixToday() sets it, for this process and the fault child it starts.
inline const QDate FixedToday{2024, 2, 29};
void fixToday();

// One row as the tests write and read it: Id then the seven texts.
struct Row {
    int Id = 0;
    QStringList texts; // Surname, Name, Phone1, Phone2, Phone3, Address, Date
    bool operator==(const Row &) const = default;
};
// A row with the given Id, surname and name; the other fields are short texts.
Row row(int id, const QString &surname, const QString &name = QStringLiteral("n"),
        const QString &phone1 = QStringLiteral("1"), const QString &phone2 = QStringLiteral("2"),
        const QString &phone3 = QStringLiteral("3"), const QString &address = QStringLiteral("a"),
        const QString &date = QStringLiteral("01/01/00"));

// A contact list's items as rows: Id then the seven texts.
QList<Row> rowsOf(const kestrum::ContactList &list);

// A temporary program folder; Main.mdb in it is made on request.
class ProgramFolder {
public:
    ProgramFolder();
    QString path() const { return m_dir.path(); }
    QString bookPath() const;
    // Makes Main.mdb with TableT and the rows, in table order.
    void makeBook(const QList<Row> &rows = {});
    // Runs SQL (one statement or several) on the book through a separate connection.
    void execSql(const QString &sql);
    // The first value of the first row a query on the book gives, as text.
    QString value(const QString &sql) const;
    // The table as it is on disk, in table order.
    QList<Row> rows() const;
    QByteArray bookBytes() const;
    QString integrityCheck() const;

private:
    QTemporaryDir m_dir;
};

// A modem played on a pseudo-terminal: the program opens the terminal's far
// side through a comN link; the test reads and writes the near side.
class FakeModem {
public:
    FakeModem();
    ~FakeModem();
    FakeModem(const FakeModem &) = delete;
    FakeModem &operator=(const FakeModem &) = delete;

    // Makes port n of the program's folder lead here.
    void linkAs(const ProgramFolder &folder, int port) const;
    // Everything the program has sent so far.
    QByteArray received();
    void send(const QByteArray &bytes) const;
    // Characters sent to the program that no one has read from the line yet.
    int unread() const;
    termios line() const;
    // How many descriptors of this process other than the modem's own hold the line.
    int openedByProgram() const;

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_linePath;
    QByteArray m_received;
};

struct Shown {
    QString text;
    ui::Buttons buttons;
    QString title;
};

// Answers message boxes from a script (the first button when the script is
// empty), and counts beeps and program ends, for as long as it lives.
class Seams {
public:
    Seams();
    ~Seams();
    Seams(const Seams &) = delete;
    Seams &operator=(const Seams &) = delete;

    void answer(ui::Answer a) { m_answers.push_back(a); }
    QList<Shown> shown;
    QStringList texts() const;
    int beeps = 0;
    QList<int> ends;

private:
    std::deque<ui::Answer> m_answers;
};

// The program's own texts that tests of several windows look for.
inline const QString AskDelete = QStringLiteral(" Are you sure you want to delete this record?");
inline const QString AskDelAll1 = QStringLiteral(" Are you sure you want to delete all records?");
inline const QString AskDelAll2 = QStringLiteral("You are about to delete all records. Are you sure?");
inline const QString PickUp = QStringLiteral("Please pick up the phone and either press Enter or click OK");

// Clicks a visible button as the user does. Checks: run it under CHECKED.
void click(QPushButton *button);

// The windows of the running program (null when not made).
frmMain *mainWindow();
frmadd *entry();

// A table of cases run once for a new record and once for a changed one: the column "editing".
void addEditingRows();

// The text in one of the entry window's boxes.
QString box(int index);

// Makes the main window's shown item of a record current, as a click on it does. Checks: run it
// under CHECKED.
void makeCurrent(int id);
// Enters an entry box as the user does (its got-focus handling runs) and types.
void type(int box, const QString &text);
// Types any text into a widget, Greek included, one key at a time.
void typeKeys(QWidget *widget, const QString &text);
// Opens one of the program's windows from the running main window, as its button
// does: "main", "new" and "edit" (the entry window), "dialer", "about".
QWidget *openWindow(const QString &which);

// Starts the program on a folder (Main, the load, the main window shown).
int start(const ProgramFolder &folder);
// Ends that run without ending the process.
void stop();

// The program started on a phone book in a folder of its own, with the seams answered; the run
// ends with it.
struct Started {
    Started() = default;
    ~Started();
    Started(const Started &) = delete;
    Started &operator=(const Started &) = delete;

    // Makes the book of these rows and starts on it; false when the main window is not up (what
    // was shown is printed).
    [[nodiscard]] bool on(const QList<Row> &rows = {});
    // Starts on the folder as it is.
    [[nodiscard]] bool start();

    ProgramFolder folder;
    Seams seams;
};

// Starts on the phone book in a folder and opens the dialer through the main
// window's Dial; null when the start failed.
frmDIALER *openDialer(const QString &programFolder);

// Steps run in order while a dialling waits: each runs once its condition
// holds. A dialling that has not ended after a few seconds is cancelled.
class Script : public QObject {
public:
    using Condition = std::function<bool()>;
    using Action = std::function<void()>;

    Script();
    void step(Condition when, Action then) { m_steps.push_back({std::move(when), std::move(then)}); }
    void startDuring(frmDIALER *dialer);
    bool finished() const { return m_next == m_steps.size(); }
    bool timedOut = false;

private:
    void tick();

    std::vector<std::pair<Condition, Action>> m_steps;
    size_t m_next = 0;
    QTimer m_timer;
    QElapsedTimer m_elapsed;
    QPointer<frmDIALER> m_dialer;
};

} // namespace testing
