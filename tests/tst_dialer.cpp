// The dialer: the serial control, the dial sequence against a modem played on
// a pseudo-terminal, and the dialer window driven from the main window.
#include "TestSupport.h"
#include "data/Module.h"
#include "data/PhoneRecord.h"
#include "dialer/MSComm.h"
#include "dialer/frmDIALER.h"
#include "windows/controls/Program.h"
#include "windows/frmMain.h"

#include <QClipboard>
#include <QtTest>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <functional>

using namespace testing;

namespace {

const QString NotAvailable =
    QStringLiteral("Specified COM Port: not available. Change the CommPort property to another port.");
const QString PickUp = QStringLiteral("Please pick up the phone and either press Enter or click OK");

// A modem played on a pseudo-terminal: the program opens the terminal's far
// side through a comN link; the test reads and writes the near side.
class FakeModem {
public:
    FakeModem()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
            qFatal("no pseudo-terminal");
        m_linePath = QString::fromLocal8Bit(ptsname(m_master));
        // Held open so that the line stays up between the program's openings.
        m_slave = ::open(ptsname(m_master), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_slave < 0)
            qFatal("cannot open the pseudo-terminal's line");
        for (int fd : {m_master, m_slave}) {
            termios t{};
            tcgetattr(fd, &t);
            cfmakeraw(&t);
            tcsetattr(fd, TCSANOW, &t);
        }
    }
    ~FakeModem()
    {
        ::close(m_slave);
        ::close(m_master);
    }
    FakeModem(const FakeModem &) = delete;
    FakeModem &operator=(const FakeModem &) = delete;

    // Makes port n of the program's folder lead here.
    void linkAs(const ProgramFolder &folder, int port) const
    {
        QVERIFY(QFile::link(m_linePath, QDir(folder.path()).filePath(QStringLiteral("com%1").arg(port))));
    }
    // Everything the program has sent so far.
    QByteArray received()
    {
        char buffer[256];
        for (;;) {
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            m_received.append(buffer, n);
        }
        return m_received;
    }
    void send(const QByteArray &bytes) const
    {
        QCOMPARE(::write(m_master, bytes.data(), size_t(bytes.size())), bytes.size());
    }
    // Characters sent to the program that no one has read from the line yet.
    int unread() const
    {
        int n = 0;
        ioctl(m_slave, FIONREAD, &n);
        return n;
    }
    termios line() const
    {
        termios t{};
        tcgetattr(m_slave, &t);
        return t;
    }
    // How many descriptors of this process other than the modem's own hold the line.
    int openedByProgram() const
    {
        int count = 0;
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QString &fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
            if (fd.toInt() != m_slave && QFileInfo(fds.filePath(fd)).symLinkTarget() == m_linePath)
                ++count;
        }
        return count;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_linePath;
    QByteArray m_received;
};

// Two contacts; the first one's job number is the blank marker.
QList<Row> contacts()
{
    return {row(1, "Adams", "Ann", "2101234567", kestrum::blankMarker(), "6971112222"),
            row(2, "Brown", "Bob", "2310000000", "2310999999", "6940000000")};
}

} // namespace

namespace {

// The usual start: the contacts, a modem on port 5, the seams, the dialer open.
struct OnModem {
    OnModem()
    {
        folder.makeBook(contacts());
        modem.linkAs(folder, 5);
        dialer = openDialer(folder);
    }
    ProgramFolder folder;
    FakeModem modem;
    Seams seams;
    frmDIALER *dialer = nullptr;
};

} // namespace

class Dialer : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void portNumbers_data();
    void portNumbers();
    void devicePaths();
    void settingsText_data();
    void settingsText();
    void serialControl();

    void dialSequence_data();
    void dialSequence();
    void unavailablePort_data();
    void unavailablePort();
    void staleCancelDoesNotHangUp();
    void answerFromBeforeTheDialIsDiscarded();
    void controlCharactersNeverReachTheModem();
    void emptyNumberRestoresButtons();
    void portChangeDuringWait();
    void closeBoxDuringWait();
    void programEndDuringWait();

    void numberChoices_data();
    void numberChoices();
    void mainDialRefillsFromCurrentContact();
    void noRecords();
    void portBoxKeys();
    void quitAndReopen();
};

void Dialer::cleanup()
{
    stop();
    // Let windows closed by their close box go.
    QTest::qWait(1);
}

// ---------------------------------------------------------------- the control

void Dialer::portNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("port"); // 0: no port number
    QTest::newRow("one") << "1" << 1;
    QTest::newRow("five") << "5" << 5;
    QTest::newRow("leading zero") << "05" << 5;
    QTest::newRow("largest") << "32767" << 32767;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("too large") << "32768" << 0;
    QTest::newRow("too many digits") << "123456789012345678901234" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("sign") << "+5" << 0;
    QTest::newRow("minus") << "-1" << 0;
    QTest::newRow("spaces") << " 5 " << 0;
    QTest::newRow("letters") << "5a" << 0;
    QTest::newRow("path") << "../../dev/ttyS0" << 0;
    QTest::newRow("other digits") << QString::fromUtf8("\u0665") << 0; // Arabic-Indic five
}

void Dialer::portNumbers()
{
    QFETCH(QString, text);
    QFETCH(int, port);
    const std::optional<qint16> n = kestrum::portNumberFromText(text);
    QCOMPARE(n.value_or(0), qint16(port));
}

void Dialer::devicePaths()
{
    QTemporaryDir dev;
    QTemporaryDir program;
    // ttyS2 is missing, so ttyS3 is never counted.
    for (const char *name : {"ttyS0", "ttyS1", "ttyS3", "ttyUSB0", "ttyACM0", "ttyACM1"}) {
        QFile f(dev.filePath(QLatin1String(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::link(dev.filePath("ttyACM1"), program.filePath("com2")));
    QVERIFY(QFile::link("/nonexistent/modem", program.filePath("com9")));
    QFile plain(program.filePath("COM3")); // upper case is not a port link
    QVERIFY(plain.open(QIODevice::WriteOnly));

    auto path = [&](int port) { return kestrum::devicePathForPort(port, program.path(), dev.path()); };
    QCOMPARE(path(1), dev.filePath("ttyS0"));
    QCOMPARE(path(2), program.filePath("com2"));
    QCOMPARE(path(3), dev.filePath("ttyUSB0"));
    QCOMPARE(path(4), dev.filePath("ttyACM0"));
    QCOMPARE(path(5), dev.filePath("ttyACM1"));
    QCOMPARE(path(6), QString());
    QCOMPARE(path(9), program.filePath("com9"));
    QCOMPARE(path(0), QString());
    QCOMPARE(path(32768), QString());
}

void Dialer::settingsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("the modem's") << "9600,N,8,1" << true;
    QTest::newRow("even, 7 bits, 2 stops") << "19200,e,7,2" << true;
    QTest::newRow("no baud") << ",N,8,1" << false;
    QTest::newRow("zero baud") << "0,N,8,1" << false;
    QTest::newRow("bad parity") << "9600,X,8,1" << false;
    QTest::newRow("nine bits") << "9600,N,9,1" << false;
    QTest::newRow("three stops") << "9600,N,8,3" << false;
    QTest::newRow("too few parts") << "9600,N,8" << false;
    QTest::newRow("too many parts") << "9600,N,8,1,1" << false;
}

void Dialer::settingsText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    kestrum::MSComm comm{QString()};
    QCOMPARE(comm.setSettings(text), valid);
    QCOMPARE(comm.Settings(), valid ? text : QStringLiteral("9600,N,8,1"));
}

void Dialer::serialControl()
{
    ProgramFolder folder;
    FakeModem modem;
    modem.linkAs(folder, 5);
    kestrum::MSComm comm(folder.path());
    QVERIFY(!comm.InBufferCount());
    QVERIFY(!comm.Input());
    QVERIFY(!comm.setOutput("AT\r"));
    QVERIFY(comm.setCommPort(5));
    QVERIFY(comm.setSettings("19200,E,7,2"));
    QVERIFY(comm.setPortOpen(true));
    QVERIFY(comm.PortOpen());
    QVERIFY(!comm.setCommPort(4)); // not while open
    QVERIFY(!comm.setPortOpen(true));

    // A pseudo-terminal keeps 8 bits without parity whatever it is told;
    // speed and stop bits show.
    const termios line = modem.line();
    QCOMPARE(cfgetospeed(&line), speed_t(B19200));
    QVERIFY(line.c_cflag & CSTOPB);
    QVERIFY(!(line.c_cflag & CRTSCTS));
    QVERIFY(!(line.c_iflag & (IXON | IXOFF)));

    QVERIFY(comm.setOutput(QStringLiteral("AT\xe9\r")));
    QCOMPARE(modem.received(), QByteArray("AT\xe9\r"));

    modem.send("HELLO\xff");
    QTRY_COMPARE(comm.InBufferCount().value_or(-1), 6);
    QVERIFY(comm.setInputLen(2));
    QCOMPARE(comm.Input().value_or("?"), QStringLiteral("HE"));
    QCOMPARE(comm.InBufferCount().value_or(-1), 4);
    QVERIFY(comm.setInputLen(0));
    QCOMPARE(comm.Input().value_or("?"), QStringLiteral("LLO\xff"));
    QCOMPARE(comm.Input().value_or("?"), QString());

    modem.send("stale");
    QTRY_COMPARE(comm.InBufferCount().value_or(-1), 5);
    QVERIFY(!comm.setInBufferCount(3));
    QVERIFY(comm.setInBufferCount(0));
    QCOMPARE(comm.InBufferCount().value_or(-1), 0);

    QVERIFY(comm.setPortOpen(false));
    QVERIFY(!comm.PortOpen());
    QCOMPARE(modem.openedByProgram(), 0);
    QVERIFY(!comm.InBufferCount());
    QVERIFY(QFile::link("/nonexistent/modem", QDir(folder.path()).filePath("com6")));
    QVERIFY(comm.setCommPort(6));
    QVERIFY(!comm.setPortOpen(true));
    QVERIFY(!comm.errorString().isEmpty());
}

// ---------------------------------------------------------------- the dial sequence

void Dialer::dialSequence_data()
{
    QTest::addColumn<QString>("portText");
    QTest::addColumn<int>("port");
    QTest::addColumn<QList<QByteArray>>("answer"); // sent one piece per pass of the wait
    QTest::addColumn<bool>("answered");
    using Pieces = QList<QByteArray>;
    QTest::newRow("OK at once") << "2" << 2 << Pieces{"\r\nOK\r\n"} << true;
    QTest::newRow("O then K") << "2" << 2 << Pieces{"O", "K"} << true;
    QTest::newRow("echo, then the answer") << "7" << 7 << Pieces{"ATDT123;\r", "\r\nOK\r\n"} << true;
    QTest::newRow("garbage, then O, then K") << "2" << 2 << Pieces{QByteArray("\xff\x00\x1bO", 4), "K"} << true;
    QTest::newRow("empty port box dials port 1") << "" << 1 << Pieces{"OK"} << true;
    QTest::newRow("silent modem") << "2" << 2 << Pieces{} << false;
    QTest::newRow("lower case ok") << "2" << 2 << Pieces{"ok\r\n"} << false;
    QTest::newRow("O, garbage, K") << "2" << 2 << Pieces{"O", "xK"} << false;
    QTest::newRow("NO CARRIER") << "2" << 2 << Pieces{"\r\nNO CARRIER\r\n"} << false;
}

void Dialer::dialSequence()
{
    QFETCH(QString, portText);
    QFETCH(int, port);
    QFETCH(QList<QByteArray>, answer);
    QFETCH(bool, answered);

    ProgramFolder folder;
    folder.makeBook(contacts());
    FakeModem modem;
    modem.linkAs(folder, port);
    Seams seams;
    frmDIALER *dialer = openDialer(folder);
    QVERIFY(dialer);
    dialer->txt_com->setText(portText);
    dialer->cmb_Dialer->setListIndex(3);
    QTest::keyClicks(dialer->txtDialer, "123");

    // What the line looked like when the pick-up message showed.
    int beepsAtMessage = -1;
    QByteArray sentAtMessage;
    bool openAtMessage = false;
    ui::setMsgBoxHandler([&](const QString &text, ui::Buttons buttons, const QString &title) {
        seams.shown << Shown{text, buttons, title};
        beepsAtMessage = seams.beeps;
        sentAtMessage = modem.received();
        openAtMessage = dialer->MSComm1->PortOpen();
        return ui::Answer::OK;
    });

    QByteArray sentBeforeAnswer;
    termios line{};
    bool buttonsDuringWait = false;
    Script script;
    script.step([&] { return modem.received().endsWith('\r'); },
                [&] {
                    sentBeforeAnswer = modem.received();
                    line = modem.line();
                    // Putting "1" into an empty port box enables Dial again.
                    buttonsDuringWait = dialer->DialButton->isEnabled() == portText.isEmpty()
                                        && !dialer->QuitButton->isEnabled() && dialer->CancelButton->isEnabled();
                });
    // Each piece goes once the wait has read everything before it.
    for (const QByteArray &piece : answer)
        script.step([&] { return modem.unread() == 0 && dialer->MSComm1->InBufferCount() == 0; },
                    [&, piece] { modem.send(piece); });
    QByteArray sentBeforeCancel;
    if (!answered) {
        script.step([&] { return modem.unread() == 0 && dialer->MSComm1->InBufferCount() == 0; },
                    [&] {
                        sentBeforeCancel = modem.received();
                        QTest::mouseClick(dialer->CancelButton, Qt::LeftButton);
                    });
    }
    script.startDuring(dialer);
    QTest::mouseClick(dialer->DialButton, Qt::LeftButton);

    QVERIFY(!script.timedOut);
    QVERIFY(script.finished());
    QCOMPARE(sentBeforeAnswer, QByteArray("ATDT123;\r"));
    QCOMPARE(cfgetospeed(&line), speed_t(B9600));
    QCOMPARE(line.c_cflag & CSIZE, tcflag_t(CS8));
    QVERIFY(!(line.c_cflag & (PARENB | CSTOPB | CRTSCTS)));
    QVERIFY(!(line.c_iflag & (IXON | IXOFF)));
    QVERIFY(buttonsDuringWait);

    QCOMPARE(modem.received(), QByteArray("ATDT123;\rATH\r"));
    QVERIFY(!dialer->MSComm1->PortOpen());
    QCOMPARE(modem.openedByProgram(), 0);
    QCOMPARE(dialer->txt_com->text(), portText.isEmpty() ? QStringLiteral("1") : portText);
    QVERIFY(!dialer->CancelRequested);
    if (answered) {
        QCOMPARE(seams.texts(), QStringList{PickUp});
        QCOMPARE(seams.shown[0].buttons, ui::Buttons::OK);
        QCOMPARE(seams.beeps, 1);
        QCOMPARE(beepsAtMessage, 1);
        QCOMPARE(sentAtMessage, QByteArray("ATDT123;\r"));
        QVERIFY(openAtMessage);
        QVERIFY(dialer->isVisible());
        QCOMPARE(dialer->txtDialer->text(), QStringLiteral("123"));
    } else {
        // Nothing more until Cancel, then the hang-up without beep or message.
        QCOMPARE(sentBeforeCancel, QByteArray("ATDT123;\r"));
        QVERIFY(seams.shown.isEmpty());
        QCOMPARE(seams.beeps, 0);
        QVERIFY(!dialer->isVisible());
        QCOMPARE(dialer->cmb_Dialer->currentText(), QStringLiteral("Other"));
        QCOMPARE(dialer->txtDialer->text(), QString());
    }
    QVERIFY(dialer->DialButton->isEnabled());
    QVERIFY(dialer->QuitButton->isEnabled());
    QVERIFY(!dialer->CancelButton->isEnabled());
}

void Dialer::unavailablePort_data()
{
    QTest::addColumn<QString>("portText");
    QTest::newRow("link to nothing") << "3";
    QTest::newRow("zero") << "0";
    QTest::newRow("too large") << "40000";
    QTest::newRow("too many digits") << "5555555555555555555555";
    QTest::newRow("pasted letters") << "5x";
    QTest::newRow("pasted spaces") << " 5";
    QTest::newRow("pasted path") << "5/../../../dev/tty";
}

void Dialer::unavailablePort()
{
    QFETCH(QString, portText);
    ProgramFolder folder;
    folder.makeBook(contacts());
    // Port 5 works: a text that reads loosely as 5 would reach it.
    FakeModem modem;
    modem.linkAs(folder, 5);
    QVERIFY(QFile::link("/nonexistent/modem", QDir(folder.path()).filePath("com3")));
    Seams seams;
    frmDIALER *dialer = openDialer(folder);
    QVERIFY(dialer);
    dialer->txt_com->setText(portText); // past the key filter, as pasting does
    dialer->DialButton->click();

    QCOMPARE(seams.texts(), QStringList{NotAvailable});
    QCOMPARE(seams.shown[0].buttons, ui::Buttons::OK);
    QCOMPARE(seams.shown[0].title, QStringLiteral("Kestrum"));
    QCOMPARE(seams.beeps, 0);
    QCOMPARE(modem.received(), QByteArray());
    QCOMPARE(modem.openedByProgram(), 0);
    QVERIFY(!dialer->MSComm1->PortOpen());
    QVERIFY(dialer->DialButton->isEnabled());
    QVERIFY(dialer->QuitButton->isEnabled());
    QVERIFY(!dialer->CancelButton->isEnabled());
}

void Dialer::staleCancelDoesNotHangUp()
{
    // Cancel pressed in the pass in which OK completed leaves the flag set.
    OnModem on;
    FakeModem &modem = on.modem;
    Seams &seams = on.seams;
    frmDIALER *dialer = on.dialer;
    QVERIFY(dialer);
    dialer->CancelRequested = true;
    Script script;
    script.step([&] { return modem.received() == "ATDT2101234567;\r"; }, [&] { modem.send("OK\r\n"); });
    script.startDuring(dialer);
    QTest::keyClick(dialer->txtDialer, Qt::Key_Return); // Dial is the default button
    QVERIFY(!script.timedOut);
    QCOMPARE(seams.texts(), QStringList{PickUp});
    QCOMPARE(modem.received(), QByteArray("ATDT2101234567;\rATH\r"));
}

void Dialer::answerFromBeforeTheDialIsDiscarded()
{
    ProgramFolder folder;
    folder.makeBook(contacts());
    FakeModem modem;
    modem.linkAs(folder, 5);
    modem.send("\r\nOK\r\n"); // waiting on the line before the port opens
    Seams seams;
    frmDIALER *dialer = openDialer(folder);
    QVERIFY(dialer);
    Script script;
    script.step([&] { return modem.received().endsWith('\r'); }, [&] { dialer->CancelButton->click(); });
    script.startDuring(dialer);
    dialer->DialButton->click();
    QVERIFY(!script.timedOut);
    QVERIFY(seams.shown.isEmpty());
    QCOMPARE(seams.beeps, 0);
    QCOMPARE(modem.received(), QByteArray("ATDT2101234567;\rATH\r"));
}

void Dialer::controlCharactersNeverReachTheModem()
{
    OnModem on;
    FakeModem &modem = on.modem;
    frmDIALER *dialer = on.dialer;
    QVERIFY(dialer);
    dialer->txtDialer->setText(QStringLiteral("12\r3\nATZ\x1b"));
    Script script;
    script.step([&] { return modem.received().endsWith('\r'); }, [&] { dialer->CancelButton->click(); });
    script.startDuring(dialer);
    dialer->DialButton->click();
    QVERIFY(!script.timedOut);
    QCOMPARE(modem.received(), QByteArray("ATDT123ATZ;\rATH\r"));
}

void Dialer::emptyNumberRestoresButtons()
{
    OnModem on;
    FakeModem &modem = on.modem;
    Seams &seams = on.seams;
    frmDIALER *dialer = on.dialer;
    QVERIFY(dialer);
    dialer->cmb_Dialer->setListIndex(1); // the blank job number
    QCOMPARE(dialer->txtDialer->text(), QString());
    dialer->DialButton->click();
    QVERIFY(seams.shown.isEmpty());
    QCOMPARE(modem.received(), QByteArray());
    QCOMPARE(modem.openedByProgram(), 0);
    QVERIFY(dialer->DialButton->isEnabled());
    QVERIFY(dialer->QuitButton->isEnabled());
    QVERIFY(!dialer->CancelButton->isEnabled());
    QVERIFY(!dialer->CancelRequested);
}

void Dialer::portChangeDuringWait()
{
    // Changing the port closes it at once; Dial comes back but a second
    // dialling does not start inside the first; Cancel still ends the wait.
    ProgramFolder folder;
    folder.makeBook(contacts());
    FakeModem modem;
    modem.linkAs(folder, 5);
    FakeModem other;
    other.linkAs(folder, 6);
    Seams seams;
    frmDIALER *dialer = openDialer(folder);
    QVERIFY(dialer);
    bool dialEnabled = false;
    int openAfterChange = -1;
    Script script;
    script.step([&] { return modem.received().endsWith('\r'); },
                [&] {
                    dialer->txt_com->setFocus();
                    dialer->txt_com->selectAll();
                    QTest::keyClick(dialer->txt_com, Qt::Key_6);
                    dialEnabled = dialer->DialButton->isEnabled();
                    openAfterChange = modem.openedByProgram();
                    dialer->DialButton->click();
                });
    script.step([] { return true; }, [&] { dialer->CancelButton->click(); });
    script.startDuring(dialer);
    dialer->DialButton->click();
    QVERIFY(!script.timedOut);
    QVERIFY(dialEnabled);
    QCOMPARE(openAfterChange, 0);
    QCOMPARE(modem.received(), QByteArray("ATDT2101234567;\r"));
    QCOMPARE(other.received(), QByteArray());
    QCOMPARE(other.openedByProgram(), 0);
    QVERIFY(seams.shown.isEmpty());
    QVERIFY(!dialer->dialling());
}

void Dialer::closeBoxDuringWait()
{
    ProgramFolder folder;
    folder.makeBook(contacts());
    FakeModem modem;
    modem.linkAs(folder, 5);
    Seams seams;
    QPointer<frmDIALER> dialer = openDialer(folder);
    QVERIFY(dialer);
    int openWhenClosed = -1;
    QByteArray sentWhenClosed;
    Script script;
    script.step([&] { return modem.received().endsWith('\r'); },
                [&] {
                    dialer->close();
                    openWhenClosed = modem.openedByProgram();
                    sentWhenClosed = modem.received();
                });
    script.startDuring(dialer);
    dialer->DialButton->click();
    QVERIFY(!script.timedOut);
    // Hung up and closed before the window went.
    QCOMPARE(sentWhenClosed, QByteArray("ATDT2101234567;\rATH\r"));
    QCOMPARE(openWhenClosed, 0);
    QVERIFY(!frmDIALER::instance());
    QTRY_VERIFY(!dialer);
    QCOMPARE(modem.received(), QByteArray("ATDT2101234567;\rATH\r"));
    QVERIFY(seams.shown.isEmpty());
    QCOMPARE(seams.beeps, 0);

    // The next Dial creates it afresh.
    frmMain::instance()->cmd_dial->click();
    QVERIFY(frmDIALER::instance());
    QCOMPARE(frmDIALER::instance()->txt_com->text(), QStringLiteral("5"));
}

void Dialer::programEndDuringWait()
{
    OnModem on;
    FakeModem &modem = on.modem;
    Seams &seams = on.seams;
    frmDIALER *dialer = on.dialer;
    QVERIFY(dialer);
    QByteArray sentAtEnd;
    Script script;
    script.step([&] { return modem.received().endsWith('\r'); },
                [&] {
                    frmMain::instance()->close(); // its close box ends the program
                    sentAtEnd = modem.received();
                });
    script.startDuring(dialer);
    dialer->DialButton->click();
    QVERIFY(!script.timedOut);
    QCOMPARE(seams.ends, QList<int>{0});
    QCOMPARE(sentAtEnd, QByteArray("ATDT2101234567;\rATH\r"));
    QCOMPARE(modem.openedByProgram(), 0);
    QVERIFY(seams.shown.isEmpty());

    // A later end has nothing to hang up.
    ui::program::end(0);
    QCOMPARE(modem.received(), QByteArray("ATDT2101234567;\rATH\r"));
}

// ---------------------------------------------------------------- the window

void Dialer::numberChoices_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("number");
    QTest::newRow("Home") << 0 << "2101234567";
    QTest::newRow("Job, the blank marker") << 1 << "";
    QTest::newRow("Mobile") << 2 << "6971112222";
    QTest::newRow("Other") << 3 << "";
}

void Dialer::numberChoices()
{
    QFETCH(int, choice);
    QFETCH(QString, number);
    ProgramFolder folder;
    folder.makeBook(contacts());
    Seams seams;
    frmDIALER *dialer = openDialer(folder);
    QVERIFY(dialer);
    QCOMPARE(dialer->cmb_Dialer->count(), 4);
    QCOMPARE(dialer->txtDialer->text(), QStringLiteral("2101234567"));
    dialer->txtDialer->setText("typed");
    dialer->cmb_Dialer->setListIndex(choice);
    QCOMPARE(dialer->txtDialer->text(), number);
}

void Dialer::mainDialRefillsFromCurrentContact()
{
    ProgramFolder folder;
    folder.makeBook(contacts());
    Seams seams;
    frmDIALER *dialer = openDialer(folder);
    QVERIFY(dialer);
    frmMain *main = frmMain::instance();
    main->setCurrentItem(2);
    main->cmd_dial->click();
    QCOMPARE(frmDIALER::instance(), dialer);
    QCOMPARE(dialer->txtDialer->text(), QStringLiteral("2310000000"));

    // The display list emptied meanwhile (Del all): no current contact, no number.
    main->cmd_Del_All->click();
    QCOMPARE(main->lst_Main(1).Count(), 0);
    dialer->cmb_Dialer->setListIndex(2);
    QCOMPARE(dialer->txtDialer->text(), QString());
    dialer->QuitButton->click();
    QCOMPARE(dialer->txtDialer->text(), QString());
}

void Dialer::noRecords()
{
    ProgramFolder folder;
    folder.makeBook();
    Seams seams;
    QCOMPARE(start(folder), 0);
    frmMain::instance()->cmd_dial->click();
    QCOMPARE(seams.texts(), QStringList{"No records"});
    QVERIFY(!frmDIALER::instance());
}

void Dialer::portBoxKeys()
{
    ProgramFolder folder;
    folder.makeBook(contacts());
    Seams seams;
    frmDIALER *dialer = openDialer(folder);
    QVERIFY(dialer);
    ui::TextBox *box = dialer->txt_com;
    box->setFocus();
    box->end(false);
    QTest::keyClicks(box, "a-7 ");
    QCOMPARE(box->text(), QStringLiteral("57"));
    QCOMPARE(seams.beeps, 3);
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(box->text(), QString());
    QTest::keyClicks(box, "12");
    QCOMPARE(box->text(), QStringLiteral("12"));
    QCOMPARE(seams.beeps, 3);

    // Keys held with Ctrl or Alt, and the keyboard's paste, cut and undo, are refused
    // like any other key: no letters pasted in, nothing cut or undone.
    QGuiApplication::clipboard()->setText(QStringLiteral("com7x"));
    const QList<QPair<Qt::Key, Qt::KeyboardModifiers>> refused{
        {Qt::Key_V, Qt::ControlModifier},    {Qt::Key_Insert, Qt::ShiftModifier}, {Qt::Key_X, Qt::ControlModifier},
        {Qt::Key_Delete, Qt::ShiftModifier}, {Qt::Key_Z, Qt::ControlModifier},    {Qt::Key_3, Qt::AltModifier}};
    box->selectAll();
    for (const auto &[key, modifiers] : refused)
        QTest::keyClick(box, key, modifiers);
    QCOMPARE(box->text(), QStringLiteral("12"));
    QCOMPARE(seams.beeps, 3 + int(refused.size()));
}

void Dialer::quitAndReopen()
{
    ProgramFolder folder;
    folder.makeBook(contacts());
    Seams seams;
    QPointer<frmDIALER> dialer = openDialer(folder);
    QVERIFY(dialer);
    QVERIFY(dialer->isVisible());
    QCOMPARE(dialer->windowTitle(), QStringLiteral("Phone Dialer"));
    QCOMPARE(dialer->MSComm1->InputLen(), 0);
    QVERIFY(!dialer->CancelButton->isEnabled());
    dialer->txt_com->setText("7");

    QTest::keyClick(dialer, Qt::Key_Escape); // Quit is the cancel button
    QVERIFY(!dialer->isVisible());
    QCOMPARE(dialer->txtDialer->text(), QString());
    frmMain::instance()->cmd_dial->click();
    QCOMPARE(frmDIALER::instance(), dialer.data());
    QVERIFY(dialer->isVisible());
    QCOMPARE(dialer->txtDialer->text(), QStringLiteral("2101234567"));
    QCOMPARE(dialer->txt_com->text(), QStringLiteral("7"));

    // The close box destroys it; the next opening starts over.
    dialer->close();
    QVERIFY(!frmDIALER::instance());
    QTRY_VERIFY(!dialer);
    frmMain::instance()->cmd_dial->click();
    frmDIALER *fresh = frmDIALER::instance();
    QVERIFY(fresh);
    QVERIFY(fresh->isVisible());
    QCOMPARE(fresh->txt_com->text(), QStringLiteral("5"));
    QCOMPARE(fresh->txtDialer->text(), QStringLiteral("2101234567"));
    QCOMPARE(fresh->cmb_Dialer->count(), 4);
    QVERIFY(!fresh->CancelButton->isEnabled());
}

QTEST_MAIN(Dialer)
#include "tst_dialer.moc"
