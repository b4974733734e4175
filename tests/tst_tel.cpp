// kestrum-tel: which numbers and command templates it takes, the modem it
// plays, and the built program driven through the real dialer window.
#include "TestSupport.h"
#include "data/PhoneRecord.h"
#include "dialer/frmDIALER.h"
#include "tel/HayesModem.h"
#include "tel/TelNumber.h"

#include <QtTest>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <stdexcept>

using namespace testing;

namespace {

// The phone book holds one contact. The dialling tests expect 2101234567 to be dialled when
// nothing is typed.
QList<Row> contacts()
{
    return {row(1, "Adams", "Ann", "2101234567", kestrum::blankMarker(), "6971112222")};
}

// Whether anything, even a link that leads nowhere, has this name.
bool present(const QString &path)
{
    // isSymLink is checked first because exists() follows the link, so it is false for a link that
    // leads nowhere.
    return QFileInfo(path).isSymLink() || QFileInfo::exists(path);
}

// Running processes whose program is this file.
QList<qint64> processesOf(const QString &program)
{
    // /proc/<pid>/exe leads to the resolved file, so the program's path is made canonical before
    // the targets are compared.
    const QString target = QFileInfo(program).canonicalFilePath();
    QList<qint64> pids;
    const QDir proc(QStringLiteral("/proc"));
    // Only the folders in /proc whose names are numbers are processes; every other entry is
    // skipped.
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (numeric && QFileInfo(proc.filePath(entry + QStringLiteral("/exe"))).symLinkTarget() == target)
            pids << pid;
    }
    return pids;
}

// A program folder, with a space in its name, holding the phone book and a
// copy of kestrum-tel; beside it a folder of stand-in commands, first on the
// bridge's PATH, that record their arguments.
class BridgeFolder {
public:
    // A constructor cannot use QVERIFY, so any failing step throws instead. The phone book is
    // moved into a folder whose name holds a space, beside a copy of the built bridge.
    BridgeFolder()
    {
        m_path = QDir(m_base.path()).filePath(QStringLiteral("Kestrum phone"));
        m_base.makeBook(contacts());
        if (!QDir().mkpath(m_path) || !QDir().mkpath(bin())
            || !QFile::rename(m_base.bookPath(), QDir(m_path).filePath(QStringLiteral("Main.mdb")))
            || !QFile::copy(QStringLiteral(KESTRUM_TEL), program()))
            throw std::runtime_error("cannot make the bridge's folder");
        // Error output is kept in m_log as it arrives, so each later call to log() still holds
        // everything logged before.
        QObject::connect(&bridge, &QProcess::readyReadStandardError,
                         [this] { m_log += bridge.readAllStandardError(); });
        bridge.setWorkingDirectory(m_path);
    }
    ~BridgeFolder()
    {
        // The bridge this object started is ended first, and then SIGTERM goes to any other
        // process running this same copy. The wait for them all to go is at most five seconds.
        if (bridge.state() != QProcess::NotRunning) {
            bridge.terminate();
            bridge.waitForFinished(5000);
        }
        // Bridges started by others (the desktop's launcher) end too.
        for (qint64 pid : processesOf(program()))
            ::kill(pid_t(pid), SIGTERM);
        if (!QTest::qWaitFor([this] { return processesOf(program()).isEmpty(); }, 5000))
            qWarning("a bridge of %s did not end", qPrintable(program()));
    }
    BridgeFolder(const BridgeFolder &) = delete;
    BridgeFolder &operator=(const BridgeFolder &) = delete;

    QString path() const { return m_path; }
    QString bin() const { return QDir(m_base.path()).filePath(QStringLiteral("stand ins")); }
    QString program() const { return QDir(m_path).filePath(QStringLiteral("kestrum-tel")); }
    // Links are named com<N> in the program folder. Port 5 is the default because that is where
    // most tests expect the bridge.
    QString link(int port = 5) const { return QDir(m_path).filePath(QStringLiteral("com%1").arg(port)); }

    // A stand-in command: it adds a line "[first][second]…" of its arguments
    // to the calls file, then runs the body.
    void standIn(const QString &name, const QString &body = QString()) const
    {
        QFile script(QDir(bin()).filePath(name));
        // The script writes each argument in brackets on one line of "calls" beside itself, so the
        // arguments "a b" and "c" are recorded as "[a b][c]". Then it runs the body.
        const QByteArray text = "#!/bin/sh\n"
                                "here=$(dirname \"$0\")\n"
                                "printf '[%s]' \"$@\" >> \"$here/calls\"\n"
                                "printf '\\n' >> \"$here/calls\"\n"
                                + body.toUtf8() + '\n';
        // The owner's execute bit has to be set, or a PATH lookup would not run the script.
        if (!script.open(QIODevice::WriteOnly) || script.write(text) != text.size()
            || !script.setPermissions(script.permissions() | QFile::ExeOwner))
            throw std::runtime_error("cannot write a stand-in command");
    }
    QStringList calls() const
    {
        QFile f(QDir(bin()).filePath(QStringLiteral("calls")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // SkipEmptyParts drops the empty piece after the last newline. A missing calls file means
        // no call was made.
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // Files that an injected shell command would have made.
    bool anythingMade() const
    {
        // "pwned" is the file that the numbersRefused payloads would make with touch, so looking
        // in all three folders covers wherever such a command could run.
        for (const QString &dir : {m_path, bin(), m_base.path()}) {
            if (QFileInfo::exists(QDir(dir).filePath(QStringLiteral("pwned"))))
                return true;
        }
        return false;
    }

    // Starts the bridge; the stand-ins come first on its PATH.
    void start(const QStringList &arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), bin() + u':' + env.value(QStringLiteral("PATH")));
        bridge.setProcessEnvironment(env);
        bridge.start(program(), arguments);
    }
    // Runs it to its end; false when it has not ended within a few seconds.
    bool run(const QStringList &arguments)
    {
        start(arguments);
        return bridge.waitForFinished(5000);
    }
    // Whether the bridge made its link (rather than ending, or taking too long).
    bool linked(int port = 5)
    {
        // The wait also stops when the bridge ends, so a bridge that exits early fails at once
        // instead of after five seconds. Only a symbolic link counts as made.
        return QTest::qWaitFor([&] { return present(link(port)) || bridge.state() == QProcess::NotRunning; }, 5000)
               && QFileInfo(link(port)).isSymLink();
    }
    // Ended by itself within a few seconds, without a fault, its link gone.
    bool endedCleanly(int port = 5)
    {
        // All four must hold: the bridge ended in time, did not crash, exited with 0, and removed
        // its link.
        return bridge.waitForFinished(5000) && bridge.exitStatus() == QProcess::NormalExit && bridge.exitCode() == 0
               && !present(link(port));
    }
    QString log()
    {
        // Whatever error output is still buffered is drained first, so a bridge that has just
        // ended is fully logged.
        m_log += bridge.readAllStandardError();
        return QString::fromLocal8Bit(m_log);
    }
    QStringList comEntries() const
    {
        // The pattern com* also lists com entries that are files or folders, not only links.
        return QDir(m_path).entryList({QStringLiteral("com*")}, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    }

    // The process is public so that tests can read its exit state and pid, or signal it directly.
    QProcess bridge;

private:
    ProgramFolder m_base;
    QString m_path;
    QByteArray m_log;
};

// Dials what the dialer shows, or the typed number with Other chosen; the
// script's steps run during the wait.
void dial(frmDIALER *dialer, const QString &typed, Script &script)
{
    if (!typed.isEmpty()) {
        // Entry 3 of the list is Other, which lets the number be typed in. keyClicks types it one
        // character at a time.
        dialer->cmb_Dialer->setListIndex(3);
        QTest::keyClicks(dialer->txtDialer, typed);
    }
    script.startDuring(dialer);
    CHECKED(click(dialer->DialButton));
}

// After a dialling the bridge answered ERROR: hung up at once without the pick-up
// message or a beep, the user told, the window kept with its number for another try.
void checkNotDialled(frmDIALER *dialer, const Seams &seams, const QString &number)
{
    QCOMPARE(seams.texts(), QStringList{"The modem answered ERROR: the number was not dialled."});
    QCOMPARE(seams.beeps, 0);
    // A closed port shows the dialer has hung up.
    QVERIFY(!dialer->MSComm1->PortOpen());
    QVERIFY(dialer->isVisible());
    QCOMPARE(dialer->txtDialer->text(), number);
    QVERIFY(dialer->DialButton->isEnabled() && dialer->QuitButton->isEnabled());
    QVERIFY(!dialer->CancelButton->isEnabled());
}

} // namespace

// These tests cover the number and template checks, the played modem alone, and the built bridge
// as a separate process driven through the dialer window.
class Tel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void numbers_data();
    void numbers();
    void commandTemplates_data();
    void commandTemplates();
    void modemConversation_data();
    void modemConversation();

    void dialThroughTheBridge_data();
    void dialThroughTheBridge();
    void failedCallReported_data();
    void failedCallReported();
    void numbersRefused_data();
    void numbersRefused();
    void refusalLoggedReadably_data();
    void refusalLoggedReadably();
    void linkRemovedAtTheEnd_data();
    void linkRemovedAtTheEnd();
    void existingPortNeverReplaced_data();
    void existingPortNeverReplaced();
    void options_data();
    void options();
    void autostart();
    void autostartNeverOverTheBook();

private:
    // This folder serves as HOME for the whole run, so the autostart entries land inside it.
    QTemporaryDir m_home;
};

void Tel::initTestCase()
{
    // Neither this program nor a bridge it starts may touch the real home.
    QVERIFY(m_home.isValid());
    // The variables are set before any bridge starts, and each bridge takes them through
    // systemEnvironment().
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
}

void Tel::cleanup()
{
    stop();
    // A one-millisecond wait lets queued events run before the next test.
    QTest::qWait(1);
}

// ---------------------------------------------------------------- numbers and templates

void Tel::numbers_data()
{
    // Digits, one leading plus, star and hash are kept. Blanks, brackets, hyphens, dots and
    // slashes are dropped, and the hash is written %23 in the link. For example, "+30 (210)
    // 123-45.67/8" becomes "tel:+3021012345678".
    QTest::addColumn<QString>("dialString");
    QTest::addColumn<QString>("link"); // empty: refused
    QTest::newRow("plain") << "2101234567"
                           << "tel:2101234567";
    QTest::newRow("separators left out") << "+30 (210) 123-45.67/8"
                                         << "tel:+3021012345678";
    QTest::newRow("star and hash") << "*31#6971112222"
                                   << "tel:*31%236971112222";
    QTest::newRow("a code in hashes") << "#31#69"
                                      << "tel:%2331%2369";
    QTest::newRow("longest") << QString(tel::MaxNumberLength, u'9') << "tel:" + QString(tel::MaxNumberLength, u'9');
    // The limit counts the characters of the number: exactly MaxNumberLength nines is accepted,
    // and one more is refused.
    QTest::newRow("too long") << QString(tel::MaxNumberLength + 1, u'9') << "";
    // A plus is taken only once, and only as the first character.
    QTest::newRow("plus inside") << "30+210"
                                 << "";
    QTest::newRow("two pluses") << "++30"
                                << "";
    QTest::newRow("letters") << "210 BOOK"
                             << "";
    // A comma pause is refused rather than dropped like the other separators.
    QTest::newRow("a pause") << "9,2101234567"
                             << "";
    // Shell characters and terminal escapes make the whole number refused; none of them is
    // stripped out.
    QTest::newRow("semicolon") << "210;ls"
                               << "";
    QTest::newRow("command substitution") << "$(id)210"
                                          << "";
    QTest::newRow("back quotes") << "`id`210"
                                 << "";
    QTest::newRow("quotes") << "'210'"
                            << "";
    QTest::newRow("pipe") << "210|id"
                          << "";
    QTest::newRow("escape character") << "210\x1b[2J"
                                      << "";
    // Only ASCII digits count, so Arabic-Indic digits are refused.
    QTest::newRow("other scripts' digits") << QString::fromUtf8("\u0662\u0661\u0660") << "";
    // At least one digit is needed, so symbols or separators alone are refused.
    QTest::newRow("no digit") << "*#+"
                              << "";
    QTest::newRow("only separators") << " (-) "
                                     << "";
    QTest::newRow("empty") << ""
                           << "";
}

void Tel::numbers()
{
    QFETCH(QString, dialString);
    QFETCH(QString, link);
    const std::optional<QString> number = tel::checkedNumber(dialString);
    // A refused number is compared as an empty string, matching the empty link in the table.
    QCOMPARE(number ? tel::telLink(*number) : QString(), link);
}

void Tel::commandTemplates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("command"); // for the number +302101234567; empty: refused
    const QString n = QStringLiteral("+302101234567");
    // %n is filled with the number and %u with its tel: link. Only words after the first are
    // filled.
    QTest::newRow("ModemManager") << "mmcli -m 0 --voice-create-call=number=%n"
                                  << QStringList{"mmcli", "-m", "0", "--voice-create-call=number=" + n};
    QTest::newRow("the link") << "xdg-open %u" << QStringList{"xdg-open", "tel:" + n};
    QTest::newRow("blanks and tabs") << "  phone \t %n  " << QStringList{"phone", n};
    // Inside single quotes everything is kept as written, including backslashes and dollar signs.
    QTest::newRow("single quotes") << "phone 'a \"b\" \\ $c' %n" << QStringList{"phone", "a \"b\" \\ $c", n};
    QTest::newRow("double quotes") << "phone \"say \\\"hi\\\" \\$5 \\\\ \\n %n\""
                                   << QStringList{"phone", "say \"hi\" $5 \\ \\n " + n};
    QTest::newRow("backslash") << "phone a\\ b %n" << QStringList{"phone", "a b", n};
    QTest::newRow("quoted parts make one word")
        << "phone --to='my phone':%n" << QStringList{"phone", "--to=my phone:" + n};
    QTest::newRow("empty word") << "phone '' %n" << QStringList{"phone", "", n};
    // %% gives %, %n%n fills the number twice, and %x or a lone % is kept as it is.
    QTest::newRow("percent signs") << "phone 100%% %n%n %x %" << QStringList{"phone", "100%", n + n, "%x", "%"};
    QTest::newRow("program word is not filled") << "%n-dialer %n" << QStringList{"%n-dialer", n};
    QTest::newRow("no number") << "phone --call" << QStringList{};
    // The program word is never filled, so %n there does not count and the template has no number.
    QTest::newRow("only in the program") << "%n" << QStringList{};
    // %%n gives a literal %n rather than the number, so this template holds no number either.
    QTest::newRow("a percent sign and n") << "phone %%n" << QStringList{};
    QTest::newRow("open quote") << "phone 'a %n" << QStringList{};
    QTest::newRow("open double quote") << "phone \"a %n" << QStringList{};
    QTest::newRow("trailing backslash") << "phone %n \\" << QStringList{};
    QTest::newRow("line break") << "phone\n%n" << QStringList{};
    QTest::newRow("blank") << "   " << QStringList{};
}

void Tel::commandTemplates()
{
    QFETCH(QString, text);
    QFETCH(QStringList, command);
    const std::optional<QStringList> words = tel::splitWords(text);
    // A template is taken only when it splits cleanly into words and holds %n or %u after its
    // program word.
    const bool taken = words && tel::takesNumber(*words);
    QCOMPARE(taken, !command.isEmpty());
    if (taken)
        QCOMPARE(tel::fillCommand(*words, QStringLiteral("+302101234567")), command);
}

// ---------------------------------------------------------------- the modem

void Tel::modemConversation_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces"); // received one after another
    QTest::addColumn<int>("result");               // of the dialling, given after all pieces: -1 none
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QStringList>("dialled");
    QTest::addColumn<int>("hangUps");
    using Pieces = QList<QByteArray>;
    // Word answers are framed by CR LF, while digit answers (after ATV0) end with CR alone.
    const QByteArray ok = "\r\nOK\r\n";
    const QByteArray error = "\r\nERROR\r\n";
    QTest::newRow("AT") << Pieces{"AT\r"} << -1 << ok << QStringList{} << 0;
    // A command line ends at CR. Case does not matter, and a line split over several reads is
    // joined.
    QTest::newRow("lower case, in two reads") << Pieces{"a", "t\r"} << -1 << ok << QStringList{} << 0;
    // The line feed and the text before AT are skipped, so the command is still found.
    QTest::newRow("line feeds and text before AT") << Pieces{"\n~~AT\r\n"} << -1 << ok << QStringList{} << 0;
    // A line without AT gets no answer at all.
    QTest::newRow("no AT, no answer") << Pieces{"hello\r", "\r"} << -1 << QByteArray() << QStringList{} << 0;
    // Well-formed commands other than dialling are all answered OK.
    QTest::newRow("other commands") << Pieces{"ATZ&F&C1S0=0S7?X4M1L2Q0\r", "AT+CGMI\r", "ATA\r"} << -1 << ok + ok + ok
                                    << QStringList{} << 0;
    // AT followed by a character that starts no command is answered ERROR.
    QTest::newRow("no command there") << Pieces{"AT!\r", "AT&\r"} << -1 << error + error << QStringList{} << 0;
    // ATE1 turns echo on after its own line. So only the next line, AT, is echoed before its OK.
    QTest::newRow("echo") << Pieces{"ATE1\r", "AT\r"} << -1 << ok + "AT\r" + ok << QStringList{} << 0;
    // After ATV0, OK is sent as "0\r" and ERROR as "4\r".
    QTest::newRow("digit answers") << Pieces{"ATV0\r", "AT!\r"} << -1 << QByteArray("0\r4\r") << QStringList{} << 0;
    // ATE1V0 is answered "0\r". ATZ is still echoed, then it restores word answers and echo off,
    // so both later answers are a plain OK.
    QTest::newRow("Z restores") << Pieces{"ATE1V0\r", "ATZ\r", "AT\r"} << -1 << "0\rATZ\r" + ok + ok << QStringList{}
                                << 0;
    // A backspace drops the character before it, so "ATX\bDT12\b3;" reads as "ATDT13;" and 13 is
    // dialled.
    QTest::newRow("backspace") << Pieces{"ATX\bDT12\b3;\r"} << 1 << ok << QStringList{"13"} << 0;
    QTest::newRow("tone dial") << Pieces{"ATDT2101234567;\r"} << 1 << ok << QStringList{"2101234567"} << 0;
    // A plain D dials like DT, and blanks inside the number are dropped.
    QTest::newRow("plain D with blanks") << Pieces{"ATD 210 123;\r"} << 1 << ok << QStringList{"210123"} << 0;
    // Pulse dialling works too, and a missing semicolon does not stop the dial.
    QTest::newRow("pulse, no semicolon") << Pieces{"atdp+30210\r"} << 1 << ok << QStringList{"+30210"} << 0;
    // The OK or ERROR for a dial waits until dialled() reports whether the call was handed over.
    QTest::newRow("handing over failed") << Pieces{"ATDT210;\r"} << 0 << error << QStringList{"210"} << 0;
    QTest::newRow("not answered yet") << Pieces{"ATDT210;\r"} << -1 << QByteArray() << QStringList{"210"} << 0;
    // A refused number never reaches dial and is answered ERROR at once. The later dialled(true)
    // adds nothing.
    QTest::newRow("refused") << Pieces{"ATDT210;ls;\r"} << 1 << error << QStringList{} << 0;
    QTest::newRow("letters refused") << Pieces{"ATDTBOOK;\r"} << 1 << error << QStringList{} << 0;
    QTest::newRow("hang up") << Pieces{"ATH\r", "ATH0\r"} << -1 << ok + ok << QStringList{} << 2;
    // The ATH that comes before the result is answered OK and hangs up. The dial's own answer is
    // then dropped, so dialled(true) sends nothing.
    QTest::newRow("a later command drops the answer")
        << Pieces{"ATDT210;\r", "ATH\r"} << 1 << ok << QStringList{"210"} << 1;
    // Four characters plus MaxLine digits are more than a line may hold, so the line is answered
    // ERROR without a dial. The next AT is handled as usual.
    QTest::newRow("a line too long") << Pieces{"ATDT" + QByteArray(tel::HayesModem::MaxLine, '1') + "\r", "AT\r"} << -1
                                     << error + ok << QStringList{} << 0;
}

void Tel::modemConversation()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(int, result);
    QFETCH(QByteArray, sent);
    QFETCH(QStringList, dialled);
    QFETCH(int, hangUps);
    tel::HayesModem modem;
    QByteArray out;
    QStringList numbers;
    int hungUp = 0;
    modem.send = [&](const QByteArray &bytes) { out += bytes; };
    modem.dial = [&](const QString &number) { numbers << number; };
    modem.hungUp = [&] { ++hungUp; };
    for (const QByteArray &piece : pieces)
        modem.receive(piece);
    // A result of -1 means dialled() is never called, as if the handover never ended.
    if (result >= 0)
        modem.dialled(result == 1);
    QCOMPARE(out, sent);
    QCOMPARE(numbers, dialled);
    QCOMPARE(hungUp, hangUps);
}

// ---------------------------------------------------------------- the program

void Tel::dialThroughTheBridge_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("standIn");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("typed"); // empty: the contact's home number
    QTest::addColumn<QString>("call");  // what the stand-in got
    QTest::addColumn<bool>("staysRunning");
    // With no arguments the bridge runs xdg-open with the tel: link.
    const QStringList byDefault;
    QTest::newRow("xdg-open, the home number") << byDefault << "xdg-open"
                                               << ""
                                               << ""
                                               << "[tel:2101234567]" << false;
    QTest::newRow("punctuation left out") << byDefault << "xdg-open"
                                          << ""
                                          << "+30 (210) 123-4567"
                                          << "[tel:+302101234567]" << false;
    QTest::newRow("star and hash") << byDefault << "xdg-open"
                                   << ""
                                   << "*31#6971112222"
                                   << "[tel:*31%236971112222]" << false;
    // %n and %u are both filled, the quoted words stay one argument, and 100%% reaches the command
    // as 100%.
    QTest::newRow("a command of one's own")
        << QStringList{"--command", "phone --call=number=%n 'two words' %u 100%%"} << "phone"
        << ""
        << ""
        << "[--call=number=2101234567][two words][tel:2101234567][100%]" << false;
    // A softphone started for the call may run on; the bridge neither waits for it nor ends it.
    QTest::newRow("a command that stays running") << QStringList{"-c", "phone %n"} << "phone"
                                                  << "echo $$ > \"$here/pid\"; exec sleep 30"
                                                  << ""
                                                  << "[2101234567]" << true;
}

void Tel::dialThroughTheBridge()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, standIn);
    QFETCH(QString, body);
    QFETCH(QString, typed);
    QFETCH(QString, call);
    QFETCH(bool, staysRunning);
    Seams seams;
    BridgeFolder f;
    f.standIn(standIn, body);
    // --once makes the bridge end after the first hang-up, which endedCleanly then checks.
    f.start(QStringList{"--once"} + arguments);
    // The bridge's log is shown as the failure message if no link appears.
    QVERIFY2(f.linked(), qPrintable(f.log()));
    frmDIALER *dialer = openDialer(f.path());
    QVERIFY(dialer);
    Script script;
    CHECKED(dial(dialer, typed, script));

    QVERIFY(!script.timedOut);
    QCOMPARE(f.calls(), QStringList{call});
    // A handed-over call gives the pick-up message and exactly one beep.
    QCOMPARE(seams.texts(), QStringList{PickUp});
    QCOMPARE(seams.beeps, 1);
    // The hang-up after the message ends a --once bridge, and its link goes with it.
    QVERIFY2(f.endedCleanly(), qPrintable(f.log()));
    QVERIFY(f.log().contains(QStringLiteral("hung up")));
    QVERIFY(dialer->isVisible());
    QVERIFY(dialer->DialButton->isEnabled());
    // The softphone must still be alive after the bridge has ended; signal 0 only tests that it
    // exists. It is then ended so that it does not outlast the test.
    if (staysRunning) {
        QFile pidFile(QDir(f.bin()).filePath(QStringLiteral("pid")));
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        const pid_t pid = pid_t(pidFile.readAll().trimmed().toInt());
        QVERIFY(pid > 0);
        QCOMPARE(::kill(pid, 0), 0);
        ::kill(pid, SIGTERM);
    }
}

void Tel::failedCallReported_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("body"); // of the stand-in xdg-open
    QTest::addColumn<QString>("logged");
    QTest::addColumn<QStringList>("calls");
    const QStringList tried{"[tel:2101234567]"};
    QTest::newRow("ends with an error") << QStringList{} << "exit 4"
                                        << "failed with status 4" << tried;
    QTest::newRow("crashes") << QStringList{} << "kill -SEGV $$"
                             << "crashed" << tried;
    QTest::newRow("cannot be started") << QStringList{"--command", "no-such-phone %u"} << ""
                                       << "cannot run it" << QStringList{};
}

void Tel::failedCallReported()
{
    // A call that was not handed over is answered ERROR: the dialer hangs up and says so.
    QFETCH(QStringList, arguments);
    QFETCH(QString, body);
    QFETCH(QString, logged);
    QFETCH(QStringList, calls);
    Seams seams;
    BridgeFolder f;
    f.standIn(QStringLiteral("xdg-open"), body);
    f.start(QStringList{"--once"} + arguments);
    QVERIFY2(f.linked(), qPrintable(f.log()));
    frmDIALER *dialer = openDialer(f.path());
    QVERIFY(dialer);
    Script script;
    CHECKED(dial(dialer, QString(), script));

    QVERIFY2(!script.timedOut, qPrintable(f.log()));
    // Nothing was typed, so the window must still show the contact's number.
    CHECKED(checkNotDialled(dialer, seams, QStringLiteral("2101234567")));
    QVERIFY2(f.endedCleanly(), qPrintable(f.log()));
    QVERIFY(f.log().contains(logged));
    QCOMPARE(f.calls(), calls);
}

void Tel::numbersRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("letters") << "555-CALL";
    // Each of these would make "pwned" if it reached a shell. --help is refused as letters, so it
    // never reaches the command as an option.
    QTest::newRow("semicolon") << "2101234567; touch pwned";
    QTest::newRow("command substitution") << "$(touch pwned)";
    QTest::newRow("back quotes") << "`touch pwned`";
    QTest::newRow("and") << "210 && touch pwned";
    QTest::newRow("redirection") << "210 > pwned";
    QTest::newRow("quotes") << "210' 'pwned";
    QTest::newRow("an option") << "--help";
}

void Tel::numbersRefused()
{
    // Nothing runs for a number that is none; the dialer is told ERROR and says so.
    QFETCH(QString, typed);
    Seams seams;
    BridgeFolder f;
    f.standIn(QStringLiteral("phone"), QStringLiteral("touch \"$here/pwned\""));
    f.start({QStringLiteral("--once"), QStringLiteral("--command"), QStringLiteral("phone %n")});
    QVERIFY2(f.linked(), qPrintable(f.log()));
    frmDIALER *dialer = openDialer(f.path());
    QVERIFY(dialer);
    Script script;
    CHECKED(dial(dialer, typed, script));

    QVERIFY(!script.timedOut);
    CHECKED(checkNotDialled(dialer, seams, typed));
    QVERIFY2(f.endedCleanly(), qPrintable(f.log()));
    QVERIFY(f.calls().isEmpty());
    QVERIFY(!f.anythingMade());
    // The log quotes the refused text exactly as it was typed.
    QVERIFY(f.log().contains(QStringLiteral("refused \"%1\"").arg(typed)));
}

// Whatever a program on the line sends, the refusal is logged as readable UTF-8: the
// bytes as UTF-8 when they are that, else one character each as Kestrum sends them,
// and nothing that could steer a terminal.
void Tel::refusalLoggedReadably_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("logged");
    // Valid UTF-8 is logged as the text it encodes.
    QTest::newRow("UTF-8") << QStringLiteral("ATDTΝίκος;\r").toUtf8() << QStringLiteral("refused \"Νίκος\"");
    // 0xE9 alone is not valid UTF-8, so each byte is read as one character, and 0xE9 shows as é.
    QTest::newRow("one byte a character") << QByteArray("ATDTCaf\xe9;\r") << QStringLiteral("refused \"Café\"");
    // Everything from the digits' start to the last semicolon is logged. ESC, BEL and U+202E each
    // become "?", while "]0;x" and the inner semicolon are kept.
    QTest::newRow("terminal controls") << QStringLiteral("ATDT\x1b]0;x\x07\u202e1;\r").toUtf8()
                                       << QStringLiteral("refused \"?]0;x??1\"");
}

void Tel::refusalLoggedReadably()
{
    QFETCH(QByteArray, sent);
    QFETCH(QString, logged);
    BridgeFolder f;
    // This bridge has no --once and keeps running; the folder's destructor ends it.
    f.start({});
    QVERIFY2(f.linked(), qPrintable(f.log()));
    // The link is opened as a program would open a serial port. O_NOCTTY keeps the terminal from
    // becoming the test's controlling terminal.
    const int line = ::open(QFile::encodeName(f.link()).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    QVERIFY(line >= 0);
    QCOMPARE(::write(line, sent.constData(), size_t(sent.size())), ssize_t(sent.size()));
    const bool seen = QTest::qWaitFor([&] { return f.log().contains(QStringLiteral("refused")); }, 5000);
    ::close(line);
    QVERIFY(seen);
    QVERIFY2(f.log().contains(logged), qPrintable(f.log()));
}

void Tel::linkRemovedAtTheEnd_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("replaced"); // someone put another link there meanwhile
    QTest::newRow("Ctrl+C") << int(SIGINT) << false;
    QTest::newRow("terminated") << int(SIGTERM) << false;
    QTest::newRow("terminal closed") << int(SIGHUP) << false;
    QTest::newRow("replaced meanwhile") << int(SIGTERM) << true;
}

void Tel::linkRemovedAtTheEnd()
{
    QFETCH(int, signal);
    QFETCH(bool, replaced);
    BridgeFolder f;
    f.start({QStringLiteral("--port"), QStringLiteral("12")});
    QVERIFY2(f.linked(12), qPrintable(f.log()));
    // The bridge's link leads to a pseudo-terminal and is the only com entry in the folder.
    QVERIFY(QFileInfo(f.link(12)).symLinkTarget().startsWith(QStringLiteral("/dev/pts/")));
    QCOMPARE(f.comEntries(), QStringList{"com12"});
    if (replaced) {
        // Another link is put in its place. The bridge must not remove it, since it no longer
        // leads to the bridge's terminal.
        QVERIFY(QFile::remove(f.link(12)));
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), f.link(12)));
    }
    // Each of these signals must end the bridge normally with status 0.
    QCOMPARE(::kill(pid_t(f.bridge.processId()), signal), 0);
    QVERIFY(f.bridge.waitForFinished(5000));
    QCOMPARE(f.bridge.exitStatus(), QProcess::NormalExit);
    QCOMPARE(f.bridge.exitCode(), 0);
    if (replaced)
        QCOMPARE(QFileInfo(f.link(12)).symLinkTarget(), QStringLiteral("/dev/null"));
    else
        QVERIFY(f.comEntries().isEmpty());
}

void Tel::existingPortNeverReplaced_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a link to a modem") << "link";
    QTest::newRow("a link that leads nowhere") << "dangling";
    QTest::newRow("a file") << "file";
    QTest::newRow("a folder") << "folder";
}

void Tel::existingPortNeverReplaced()
{
    QFETCH(QString, kind);
    BridgeFolder f;
    const QString com5 = f.link(5);
    // com5 is made beforehand as a link to a device, a link that leads nowhere, a folder, or a
    // file of four bytes.
    if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(QStringLiteral("/dev/ttyS0"), com5));
    else if (kind == QLatin1String("dangling"))
        QVERIFY(QFile::link(QStringLiteral("/dev/pts/999999"), com5));
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(com5));
    else {
        QFile file(com5);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("mine");
    }
    const QFileInfo before(com5);

    QVERIFY(f.run({}));
    // The bridge ends with status 1 and names the path. Type, link target and size must all be
    // unchanged, and no other com entry may appear.
    QCOMPARE(f.bridge.exitCode(), 1);
    QVERIFY(f.log().contains(com5 + QStringLiteral(" already exists")));
    const QFileInfo after(com5);
    QCOMPARE(after.isSymLink(), before.isSymLink());
    QCOMPARE(after.symLinkTarget(), before.symLinkTarget());
    QCOMPARE(after.isDir(), before.isDir());
    QCOMPARE(after.size(), before.size());
    QCOMPARE(f.comEntries(), QStringList{"com5"});
}

void Tel::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("shown"); // on its output or its error output
    QTest::newRow("help") << QStringList{"--help"} << 0
                          << QStringList{"--port <N>", "--command <TEMPLATE>", "--once", "--install-autostart", "%n"};
    QTest::newRow("version") << QStringList{"--version"} << 0 << QStringList{"kestrum-tel 1.0"};
    const QString port = QStringLiteral("whole number from 1 to 32767");
    // A bad port ends with status 2 and the range message. This covers 0, one past the largest,
    // letters after digits, and a path; -p is the short form of --port.
    QTest::newRow("port 0") << QStringList{"--port", "0"} << 2 << QStringList{port};
    QTest::newRow("port too large") << QStringList{"--port", "32768"} << 2 << QStringList{port};
    QTest::newRow("port with letters") << QStringList{"-p", "5x"} << 2 << QStringList{port};
    QTest::newRow("port as a path") << QStringList{"--port", "../com5"} << 2 << QStringList{port};
    const QString command = QStringLiteral("must name a program and hold %n or %u");
    QTest::newRow("command without the number")
        << QStringList{"--command", "phone --call"} << 2 << QStringList{command};
    QTest::newRow("command with an open quote") << QStringList{"--command", "phone '%n"} << 2 << QStringList{command};
    QTest::newRow("unknown option") << QStringList{"--modem"} << 2 << QStringList{"Unknown option 'modem'"};
    QTest::newRow("a stray word") << QStringList{"com5"} << 2 << QStringList{"unexpected argument 'com5'"};
    // --once cannot be combined with --install-autostart, and the message names --once.
    QTest::newRow("once with autostart") << QStringList{"--once", "--install-autostart"} << 2 << QStringList{"--once"};
}

void Tel::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, shown);
    BridgeFolder f;
    QVERIFY(f.run(arguments));
    QCOMPARE(f.bridge.exitStatus(), QProcess::NormalExit);
    QCOMPARE(f.bridge.exitCode(), exitCode);
    const QString output = QString::fromLocal8Bit(f.bridge.readAllStandardOutput()) + f.log();
    for (const QString &text : shown)
        QVERIFY2(output.contains(text), qPrintable(output));
    // An option error must leave behind neither a link nor an autostart folder.
    QVERIFY(f.comEntries().isEmpty());
    QVERIFY(!QFileInfo::exists(m_home.filePath(QStringLiteral("config/autostart"))));
}

void Tel::autostart()
{
    Seams seams;
    BridgeFolder f;
    f.standIn(QStringLiteral("phone"));
    // Quotes, a space in the program's path, a '$', a '%', a backslash and tabs
    // (between words and in one) all reach the command as they were given.
    const QString command = QStringLiteral("'%1/phone' --name=\"Ann \\\"A\\\" \\$HOME\" 'semi;colon' back\\\\slash "
                                           "100%% 'a\tb'\t%n")
                                .arg(f.bin());
    QVERIFY(f.run({QStringLiteral("--install-autostart"), QStringLiteral("--port"), QStringLiteral("7"),
                   QStringLiteral("--command"), command}));
    // Installing only writes the entry and exits 0; no link is made.
    QCOMPARE(f.bridge.exitCode(), 0);
    QVERIFY(f.comEntries().isEmpty());
    const QString entry = m_home.filePath(QStringLiteral("config/autostart/kestrum-tel.desktop"));
    QVERIFY(QFileInfo::exists(entry));
    // The bridge's log names the path of the entry it wrote.
    QVERIFY(f.log().contains(entry));

    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    QVERIFY2(!validator.isEmpty(), "desktop-file-validate (desktop-file-utils) is missing");
    QProcess validate;
    validate.start(validator, {entry});
    QVERIFY(validate.waitForFinished(10000));
    // The validator's output is shown if the entry does not pass.
    QVERIFY2(validate.exitCode() == 0, validate.readAllStandardOutput().constData());

    // Started the way a desktop session starts it.
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("gio"));
    QVERIFY2(!launcher.isEmpty(), "gio (libglib2.0-bin) is missing");
    QProcess launch;
    launch.start(launcher, {QStringLiteral("launch"), entry});
    QVERIFY(launch.waitForFinished(10000));
    // The autostarted bridge was given --port 7, so its link is com7, and the dialer is set to
    // port 7 to match.
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(f.link(7)).isSymLink(); }, 5000));
    frmDIALER *dialer = openDialer(f.path());
    QVERIFY(dialer);
    dialer->txt_com->setText(QStringLiteral("7"));
    Script script;
    CHECKED(dial(dialer, QString(), script));
    QVERIFY(!script.timedOut);
    QCOMPARE(f.calls(), QStringList{"[--name=Ann \"A\" $HOME][semi;colon][back\\slash][100%][a\tb][2101234567]"});
    QCOMPARE(seams.texts(), QStringList{PickUp});

    // The folder's own process was never started here, so the one bridge found is the one the
    // launcher started.
    const QList<qint64> bridges = processesOf(f.program());
    QCOMPARE(bridges.size(), 1);
    ::kill(pid_t(bridges.first()), SIGTERM);
    QVERIFY(QTest::qWaitFor([&] { return processesOf(f.program()).isEmpty(); }, 5000));
    QVERIFY(f.comEntries().isEmpty());

    // Without XDG_CONFIG_HOME the entry goes into ~/.config/autostart.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HOME is still the test's folder from initTestCase, so without XDG_CONFIG_HOME the entry
    // lands in m_home/.config/autostart.
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    f.bridge.setProcessEnvironment(env);
    f.bridge.start(f.program(), {QStringLiteral("--install-autostart")});
    QVERIFY(f.bridge.waitForFinished(5000));
    QCOMPARE(f.bridge.exitCode(), 0);
    QVERIFY(QFileInfo::exists(m_home.filePath(QStringLiteral(".config/autostart/kestrum-tel.desktop"))));
}

// The entry is never written over the phone book, not even when a link leads there.
void Tel::autostartNeverOverTheBook()
{
    BridgeFolder f;
    const QString book = QDir(f.path()).filePath(QStringLiteral("Main.mdb"));
    const QString folder = m_home.filePath(QStringLiteral("config/autostart"));
    QVERIFY(QDir().mkpath(folder));
    const QString entry = QDir(folder).filePath(QStringLiteral("kestrum-tel.desktop"));
    QFile::remove(entry); // from an earlier test
    // The entry's path is made a link to the phone book, and the book's bytes are kept so they can
    // be compared afterwards.
    QVERIFY(QFile::link(book, entry));
    QFile file(book);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    QVERIFY(f.run({QStringLiteral("--install-autostart")}));
    // The bridge refuses with status 1 and a message naming the entry. The book's bytes are
    // unchanged and the link is left in place, so the test removes it itself.
    QCOMPARE(f.bridge.exitCode(), 1);
    QVERIFY2(f.log().contains(QStringLiteral("%1 leads to the phone book or its journal").arg(entry)),
             qPrintable(f.log()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QVERIFY(QFileInfo(entry).isSymLink());
    QVERIFY(QFile::remove(entry));
}

QTEST_MAIN(Tel)
#include "tst_tel.moc"
