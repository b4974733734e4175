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

#include <termios.h>

using namespace testing;

namespace {

// Compared whole in each unavailablePort row, so any change to the dialer's wording must be made
// here too.
const QString NotAvailable =
    QStringLiteral("Specified COM Port: not available. Change the CommPort property to another port.");

// Builds the message shown after a refusal from the word the modem answered; "BUSY" gives "The
// modem answered BUSY: the number was not dialled.", which is also how dialSequence turns its
// ending column into the text it expects.
QString notDialled(const QString &answer)
{
    return QStringLiteral("The modem answered %1: the number was not dialled.").arg(answer);
}

// Two contacts; the first one's job number is the blank marker.
QList<Row> contacts()
{
    // Ann's home number, 2101234567, is the one the dialer shows when it opens. Her blank job
    // number lets choice 1 and emptyNumberRestoresButtons see an empty number box. Bob's home
    // number, 2310000000, is what mainDialRefillsFromCurrentContact expects after picking the
    // second contact.
    return {row(1, "Adams", "Ann", "2101234567", kestrum::blankMarker(), "6971112222"),
            row(2, "Brown", "Bob", "2310000000", "2310999999", "6940000000")};
}

} // namespace

namespace {

// The usual start: the contacts, a modem on a port (5 unless told), the seams, the
// dialer opened by the main window's Dial; dialer is null when the start failed.
struct OnModem : Started {
    // The modem is linked into the program's folder before on() starts the program, so it is
    // already there when the window opens. The port box of a newly made dialer reads "5", so port
    // 5 is the one it reaches without setting the box.
    explicit OnModem(int port = 5)
    {
        modem.linkAs(folder, port);
        if (on(contacts()))
            dialer = qobject_cast<frmDIALER *>(openWindow(QStringLiteral("dialer")));
    }
    // received() is every byte the program has written to it so far. openedByProgram() is 0
    // whenever the program holds the port closed, and each dial check ends by asking for that.
    FakeModem modem;
    // Each test verifies this first, so a failed start is reported there and not as a crash on a
    // null window.
    frmDIALER *dialer = nullptr;
};

} // namespace

// QtTest runs each private slot as a test; a slot with a _data partner runs once per row it adds,
// and cleanup runs after each of them.
class Dialer : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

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
    void keysOfTheWindow_data();
    void keysOfTheWindow();
    void quitAndReopen();
};

void Dialer::cleanup()
{
    stop();
    // Let windows closed by their close box go.
    QTest::qWait(1);
}

// ---------------------------------------------------------------- the dial sequence

void Dialer::dialSequence_data()
{
    // Set into the port box as it stands; port is where the modem is linked, and it differs from
    // the text only for the empty box, which dials port 1.
    QTest::addColumn<QString>("portText");
    QTest::addColumn<int>("port");
    QTest::addColumn<QList<QByteArray>>("answer"); // sent one piece per pass of the wait
    QTest::addColumn<QString>("ending");           // "OK", "Cancel" (the user's), or the modem's refusal
    using Pieces = QList<QByteArray>;
    // Answers that end as OK: whole, split over two reads, after the echoed command, or after
    // bytes of noise.
    QTest::newRow("OK at once") << "2" << 2 << Pieces{"\r\nOK\r\n"} << "OK";
    QTest::newRow("O then K") << "2" << 2 << Pieces{"O", "K"} << "OK";
    QTest::newRow("echo, then the answer") << "7" << 7 << Pieces{"ATDT123;\r", "\r\nOK\r\n"} << "OK";
    // The length 4 is given because a plain string literal would stop at the zero byte and drop
    // the O.
    QTest::newRow("garbage, then O, then K") << "2" << 2 << Pieces{QByteArray("\xff\x00\x1bO", 4), "K"} << "OK";
    // The box is not only dialled as 1 but also left showing "1" afterwards.
    QTest::newRow("empty port box dials port 1") << "" << 1 << Pieces{"OK"} << "OK";
    // With no pieces, or no whole OK, nothing ends the wait, and the Cancel step added for this
    // ending stops it.
    QTest::newRow("silent modem") << "2" << 2 << Pieces{} << "Cancel";
    // The match is case-sensitive, so "ok" does not count.
    QTest::newRow("lower case ok") << "2" << 2 << Pieces{"ok\r\n"} << "Cancel";
    // O and K must arrive side by side; a byte between them spoils the answer.
    QTest::newRow("O, garbage, K") << "2" << 2 << Pieces{"O", "xK"} << "Cancel";
    QTest::newRow("ERROR") << "2" << 2 << Pieces{"\r\nERROR\r\n"} << "ERROR";
    // The refusal is found even when it follows the echo and is split across two reads.
    QTest::newRow("echo, then ERROR in two reads") << "2" << 2 << Pieces{"ATDT123;\r\r\nERR", "OR\r\n"} << "ERROR";
    QTest::newRow("NO CARRIER") << "2" << 2 << Pieces{"\r\nNO CARRIER\r\n"} << "NO CARRIER";
    QTest::newRow("BUSY") << "2" << 2 << Pieces{"\r\nBUSY\r\n"} << "BUSY";
    QTest::newRow("NO DIALTONE") << "2" << 2 << Pieces{"\r\nNO DIALTONE\r\n"} << "NO DIALTONE";
    QTest::newRow("NO ANSWER") << "2" << 2 << Pieces{"\r\nNO ANSWER\r\n"} << "NO ANSWER";
    // BUSY inside the echoed command and ERRORS are not refusals: the word must stand as a line of
    // its own.
    QTest::newRow("a refusal inside a longer line") << "2" << 2 << Pieces{"ATDTBUSY;\r\nERRORS\r\n"} << "Cancel";
}

// The dial is started by a click whose handler does not return until the dial is over. The Script
// steps therefore run inside that wait, one after another as their conditions come true: first
// reading the line settings, then feeding the answer pieces, then, for the Cancel ending, clicking
// Cancel. Everything after the click checks the state the dial left behind.
void Dialer::dialSequence()
{
    QFETCH(QString, portText);
    QFETCH(int, port);
    QFETCH(QList<QByteArray>, answer);
    QFETCH(QString, ending);
    // Any ending that is neither OK nor Cancel is a refusal word from the modem.
    const bool answered = ending == QLatin1String("OK");
    const bool cancelled = ending == QLatin1String("Cancel");

    OnModem on(port);
    QVERIFY(on.dialer);
    on.dialer->txt_com->setText(portText);
    // Choice 3 is Other, which empties the number box, so the typed 123 is the whole number.
    on.dialer->cmb_Dialer->setListIndex(3);
    QTest::keyClicks(on.dialer->txtDialer, "123");

    // What the line and the buttons looked like when the message showed.
    int beepsAtMessage = -1;
    QByteArray sentAtMessage;
    bool openAtMessage = false;
    bool buttonsBackAtMessage = false;
    // Stands in for the message box. It records the message and, at the moment it shows, the beeps
    // so far, the bytes sent, whether the port is open and the buttons. It then answers OK as the
    // user would. This lets the checks below tell what happened before the message and what after.
    ui::setMsgBoxHandler([&](const QString &text, ui::Buttons buttons, const QString &title) {
        on.seams.shown << Shown{text, buttons, title};
        beepsAtMessage = on.seams.beeps;
        sentAtMessage = on.modem.received();
        openAtMessage = on.dialer->MSComm1->PortOpen();
        buttonsBackAtMessage = on.dialer->DialButton->isEnabled() && on.dialer->QuitButton->isEnabled()
                               && !on.dialer->CancelButton->isEnabled();
        return ui::Answer::OK;
    });

    QByteArray sentBeforeAnswer;
    // Zeroed, then filled from the pseudo-terminal while the program holds it open.
    termios line{};
    bool buttonsDuringWait = false;
    Script script;
    // The dial command's closing \r means the port is open and set up, so the line settings read
    // here are the ones the program chose.
    script.step([&] { return on.modem.received().endsWith('\r'); },
                [&] {
                    sentBeforeAnswer = on.modem.received();
                    line = on.modem.line();
                    // Putting "1" into an empty port box enables Dial again.
                    buttonsDuringWait = on.dialer->DialButton->isEnabled() == portText.isEmpty()
                                        && !on.dialer->QuitButton->isEnabled() && on.dialer->CancelButton->isEnabled();
                });
    // Each piece goes once the wait has read everything before it.
    for (const QByteArray &piece : answer)
        script.step([&] { return on.modem.unread() == 0 && on.dialer->MSComm1->InBufferCount() == 0; },
                    [&, piece] { on.modem.send(piece); });
    QByteArray sentBeforeCancel;
    if (cancelled) {
        // Cancel waits until the last piece has been read, so it comes only after the modem has
        // said all it will.
        script.step([&] { return on.modem.unread() == 0 && on.dialer->MSComm1->InBufferCount() == 0; },
                    [&] {
                        sentBeforeCancel = on.modem.received();
                        QTest::mouseClick(on.dialer->CancelButton, Qt::LeftButton);
                    });
    }
    // The steps must be armed before the click, since the click returns only once the dial has
    // ended.
    script.startDuring(on.dialer);
    QTest::mouseClick(on.dialer->DialButton, Qt::LeftButton);

    QVERIFY(!script.timedOut);
    QVERIFY(script.finished());
    // The exact dial command, and a line of 9600 baud, eight data bits, no parity, one stop bit
    // and no hardware or software flow control.
    QCOMPARE(sentBeforeAnswer, QByteArray("ATDT123;\r"));
    QCOMPARE(cfgetospeed(&line), speed_t(B9600));
    QCOMPARE(line.c_cflag & CSIZE, tcflag_t(CS8));
    QVERIFY(!(line.c_cflag & (PARENB | CSTOPB | CRTSCTS)));
    QVERIFY(!(line.c_iflag & (IXON | IXOFF)));
    QVERIFY(buttonsDuringWait);

    // Every ending, an answer included, sends the hang-up ATH\r after the dial and leaves the port
    // closed.
    QCOMPARE(on.modem.received(), QByteArray("ATDT123;\rATH\r"));
    QVERIFY(!on.dialer->MSComm1->PortOpen());
    QCOMPARE(on.modem.openedByProgram(), 0);
    QCOMPARE(on.dialer->txt_com->text(), portText.isEmpty() ? QStringLiteral("1") : portText);
    // The cancel flag is cleared at the end whatever the ending, so it cannot leak into the next
    // dial.
    QVERIFY(!on.dialer->CancelRequested);
    if (answered) {
        // On OK there is one beep before the message, and while it shows the port is still open
        // with nothing sent after the dial: the hang-up comes only after the user presses OK.
        QCOMPARE(on.seams.texts(), QStringList{PickUp});
        QCOMPARE(on.seams.shown[0].buttons, ui::Buttons::OK);
        QCOMPARE(on.seams.beeps, 1);
        QCOMPARE(beepsAtMessage, 1);
        QCOMPARE(sentAtMessage, QByteArray("ATDT123;\r"));
        QVERIFY(openAtMessage);
        QVERIFY(on.dialer->isVisible());
        QCOMPARE(on.dialer->txtDialer->text(), QStringLiteral("123"));
    } else if (!cancelled) {
        // Hung up at once, without beep, then told; the window stays for another try.
        QCOMPARE(on.seams.texts(), QStringList{notDialled(ending)});
        QCOMPARE(on.seams.shown[0].buttons, ui::Buttons::OK);
        QCOMPARE(on.seams.shown[0].title, QStringLiteral("Kestrum"));
        QCOMPARE(on.seams.beeps, 0);
        // On a refusal the hang-up is already sent and the port closed when the message shows, and
        // the buttons are back.
        QCOMPARE(sentAtMessage, QByteArray("ATDT123;\rATH\r"));
        QVERIFY(!openAtMessage);
        QVERIFY(buttonsBackAtMessage);
        QVERIFY(on.dialer->isVisible());
        QCOMPARE(on.dialer->txtDialer->text(), QStringLiteral("123"));
    } else {
        // Nothing more until Cancel, then the hang-up without beep or message.
        QCOMPARE(sentBeforeCancel, QByteArray("ATDT123;\r"));
        QVERIFY(on.seams.shown.isEmpty());
        QCOMPARE(on.seams.beeps, 0);
        // Cancel also hides the window and resets the choice to Other, which empties the number
        // box, as Quit does.
        QVERIFY(!on.dialer->isVisible());
        QCOMPARE(on.dialer->cmb_Dialer->currentText(), QStringLiteral("Other"));
        QCOMPARE(on.dialer->txtDialer->text(), QString());
    }
    // All endings restore the buttons: Dial and Quit on, Cancel off.
    QVERIFY(on.dialer->DialButton->isEnabled());
    QVERIFY(on.dialer->QuitButton->isEnabled());
    QVERIFY(!on.dialer->CancelButton->isEnabled());
}

// Every text is refused with the same message, even those that could read loosely as port 5 or a
// path while port 5 works: the box must hold nothing but a port number whose device can be opened.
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

// setText bypasses the key filter that portBoxKeys exercises, as pasting would.
void Dialer::unavailablePort()
{
    QFETCH(QString, portText);
    OnModem on;
    QVERIFY(on.dialer);
    // Port 5 works: a text that reads loosely as 5 would reach it.
    QVERIFY(QFile::link("/nonexistent/modem", QDir(on.folder.path()).filePath("com3")));
    on.dialer->txt_com->setText(portText); // past the key filter, as pasting does
    on.dialer->DialButton->click();

    // Refused before anything is sent or opened, without a beep, and with the buttons left ready
    // for another try.
    QCOMPARE(on.seams.texts(), QStringList{NotAvailable});
    QCOMPARE(on.seams.shown[0].buttons, ui::Buttons::OK);
    QCOMPARE(on.seams.shown[0].title, QStringLiteral("Kestrum"));
    QCOMPARE(on.seams.beeps, 0);
    QCOMPARE(on.modem.received(), QByteArray());
    QCOMPARE(on.modem.openedByProgram(), 0);
    QVERIFY(!on.dialer->MSComm1->PortOpen());
    QVERIFY(on.dialer->DialButton->isEnabled());
    QVERIFY(on.dialer->QuitButton->isEnabled());
    QVERIFY(!on.dialer->CancelButton->isEnabled());
}

void Dialer::staleCancelDoesNotHangUp()
{
    // Cancel pressed in the pass in which OK completed leaves the flag set.
    OnModem on;
    QVERIFY(on.dialer);
    // A flag left set before Dial does not end the new wait: the OK is still taken, PickUp shown
    // and the line hung up.
    on.dialer->CancelRequested = true;
    Script script;
    script.step([&] { return on.modem.received() == "ATDT2101234567;\r"; }, [&] { on.modem.send("OK\r\n"); });
    script.startDuring(on.dialer);
    QTest::keyClick(on.dialer->txtDialer, Qt::Key_Return); // Dial is the default button
    QVERIFY(!script.timedOut);
    QCOMPARE(on.seams.texts(), QStringList{PickUp});
    QCOMPARE(on.modem.received(), QByteArray("ATDT2101234567;\rATH\r"));
}

void Dialer::answerFromBeforeTheDialIsDiscarded()
{
    OnModem on;
    QVERIFY(on.dialer);
    on.modem.send("\r\nOK\r\n"); // waiting on the line before the port opens
    Script script;
    // No PickUp follows, so the OK already on the line before the port opened was discarded and
    // not taken as the answer.
    script.step([&] { return on.modem.received().endsWith('\r'); }, [&] { on.dialer->CancelButton->click(); });
    script.startDuring(on.dialer);
    on.dialer->DialButton->click();
    QVERIFY(!script.timedOut);
    QVERIFY(on.seams.shown.isEmpty());
    QCOMPARE(on.seams.beeps, 0);
    QCOMPARE(on.modem.received(), QByteArray("ATDT2101234567;\rATH\r"));
}

void Dialer::controlCharactersNeverReachTheModem()
{
    OnModem on;
    QVERIFY(on.dialer);
    // CR, LF and ESC are removed while the printable characters stay, so the \r in the text cannot
    // end the dial command after "12".
    on.dialer->txtDialer->setText(QStringLiteral("12\r3\nATZ\x1b"));
    Script script;
    script.step([&] { return on.modem.received().endsWith('\r'); }, [&] { on.dialer->CancelButton->click(); });
    script.startDuring(on.dialer);
    on.dialer->DialButton->click();
    QVERIFY(!script.timedOut);
    QCOMPARE(on.modem.received(), QByteArray("ATDT123ATZ;\rATH\r"));
}

void Dialer::emptyNumberRestoresButtons()
{
    OnModem on;
    QVERIFY(on.dialer);
    on.dialer->cmb_Dialer->setListIndex(1); // the blank job number
    QCOMPARE(on.dialer->txtDialer->text(), QString());
    // An empty number starts no dial: no message, no open, and the buttons and cancel flag as
    // before.
    on.dialer->DialButton->click();
    QVERIFY(on.seams.shown.isEmpty());
    QCOMPARE(on.modem.received(), QByteArray());
    QCOMPARE(on.modem.openedByProgram(), 0);
    QVERIFY(on.dialer->DialButton->isEnabled());
    QVERIFY(on.dialer->QuitButton->isEnabled());
    QVERIFY(!on.dialer->CancelButton->isEnabled());
    QVERIFY(!on.dialer->CancelRequested);
}

void Dialer::portChangeDuringWait()
{
    // Changing the port closes it at once; Dial comes back but a second
    // dialling does not start inside the first; Cancel still ends the wait.
    OnModem on;
    QVERIFY(on.dialer);
    // A second modem on port 6 shows whether anything reaches the newly chosen port.
    FakeModem other;
    other.linkAs(on.folder, 6);
    bool dialEnabled = false;
    int openAfterChange = -1;
    Script script;
    script.step([&] { return on.modem.received().endsWith('\r'); },
                [&] {
                    on.dialer->txt_com->setFocus();
                    on.dialer->txt_com->selectAll();
                    // Typing 6 over the selected "5" changes the port in the middle of the wait.
                    QTest::keyClick(on.dialer->txt_com, Qt::Key_6);
                    dialEnabled = on.dialer->DialButton->isEnabled();
                    openAfterChange = on.modem.openedByProgram();
                    // Pressed inside the wait, this second Dial sends nothing to either modem.
                    on.dialer->DialButton->click();
                });
    // Runs straight after the port change, ending the wait.
    script.step([] { return true; }, [&] { on.dialer->CancelButton->click(); });
    script.startDuring(on.dialer);
    on.dialer->DialButton->click();
    QVERIFY(!script.timedOut);
    QVERIFY(dialEnabled);
    QCOMPARE(openAfterChange, 0);
    // The bytes end at the dial command: the change closed port 5 without an ATH, and nothing was
    // sent afterwards.
    QCOMPARE(on.modem.received(), QByteArray("ATDT2101234567;\r"));
    QCOMPARE(other.received(), QByteArray());
    QCOMPARE(other.openedByProgram(), 0);
    QVERIFY(on.seams.shown.isEmpty());
    QVERIFY(!on.dialer->dialling());
}

void Dialer::closeBoxDuringWait()
{
    OnModem on;
    QVERIFY(on.dialer);
    // A QPointer, so the window's deletion after close() can be seen.
    QPointer<frmDIALER> dialer = on.dialer;
    int openWhenClosed = -1;
    QByteArray sentWhenClosed;
    Script script;
    script.step([&] { return on.modem.received().endsWith('\r'); },
                [&] {
                    dialer->close();
                    openWhenClosed = on.modem.openedByProgram();
                    sentWhenClosed = on.modem.received();
                });
    script.startDuring(dialer);
    dialer->DialButton->click();
    QVERIFY(!script.timedOut);
    // Hung up and closed before the window went.
    QCOMPARE(sentWhenClosed, QByteArray("ATDT2101234567;\rATH\r"));
    // By the time close() returned the port was closed, with the hang-up already sent.
    QCOMPARE(openWhenClosed, 0);
    // The instance is forgotten at once, while the object itself goes later, hence the QTRY.
    QVERIFY(!frmDIALER::instance());
    QTRY_VERIFY(!dialer);
    QCOMPARE(on.modem.received(), QByteArray("ATDT2101234567;\rATH\r"));
    QVERIFY(on.seams.shown.isEmpty());
    QCOMPARE(on.seams.beeps, 0);

    // The next Dial creates it afresh.
    frmMain::instance()->cmd_dial->click();
    QVERIFY(frmDIALER::instance());
    // A newly made dialer's port box reads "5" again.
    QCOMPARE(frmDIALER::instance()->txt_com->text(), QStringLiteral("5"));
}

void Dialer::programEndDuringWait()
{
    OnModem on;
    QVERIFY(on.dialer);
    QByteArray sentAtEnd;
    Script script;
    script.step([&] { return on.modem.received().endsWith('\r'); },
                [&] {
                    frmMain::instance()->close(); // its close box ends the program
                    sentAtEnd = on.modem.received();
                });
    script.startDuring(on.dialer);
    on.dialer->DialButton->click();
    QVERIFY(!script.timedOut);
    // The main window's close box ended the program through ui::program::end with code 0, which
    // the seams record.
    QCOMPARE(on.seams.ends, QList<int>{0});
    // The hang-up was sent before close() returned.
    QCOMPARE(sentAtEnd, QByteArray("ATDT2101234567;\rATH\r"));
    QCOMPARE(on.modem.openedByProgram(), 0);
    QVERIFY(on.seams.shown.isEmpty());

    // A later end has nothing to hang up.
    ui::program::end(0);
    QCOMPARE(on.modem.received(), QByteArray("ATDT2101234567;\rATH\r"));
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
    OnModem on;
    QVERIFY(on.dialer);
    QCOMPARE(on.dialer->cmb_Dialer->count(), 4);
    QCOMPARE(on.dialer->txtDialer->text(), QStringLiteral("2101234567"));
    // Every choice overwrites whatever was typed; Other empties the box.
    on.dialer->txtDialer->setText("typed");
    on.dialer->cmb_Dialer->setListIndex(choice);
    QCOMPARE(on.dialer->txtDialer->text(), number);
}

void Dialer::mainDialRefillsFromCurrentContact()
{
    OnModem on;
    QVERIFY(on.dialer);
    frmMain *main = frmMain::instance();
    // Item 2 is Bob, the second contact; Dial on the open dialer refills that same window from
    // him.
    main->setCurrentItem(2);
    main->cmd_dial->click();
    QCOMPARE(frmDIALER::instance(), on.dialer);
    QCOMPARE(on.dialer->txtDialer->text(), QStringLiteral("2310000000"));

    // The display list emptied meanwhile (Del all): no current contact, no number.
    main->cmd_Del_All->click();
    QCOMPARE(main->lst_Main(1).Count(), 0);
    // With no current contact, even the mobile choice gives an empty number.
    on.dialer->cmb_Dialer->setListIndex(2);
    QCOMPARE(on.dialer->txtDialer->text(), QString());
    // Quit empties the number box.
    on.dialer->QuitButton->click();
    QCOMPARE(on.dialer->txtDialer->text(), QString());
}

void Dialer::noRecords()
{
    Started run;
    // Started with no contacts, Dial shows "No records" and makes no dialer.
    QVERIFY(run.on());
    frmMain::instance()->cmd_dial->click();
    QCOMPARE(run.seams.texts(), QStringList{"No records"});
    QVERIFY(!frmDIALER::instance());
}

void Dialer::portBoxKeys()
{
    OnModem on;
    QVERIFY(on.dialer);
    ui::TextBox *box = on.dialer->txt_com;
    box->setFocus();
    // The box starts as "5"; the cursor goes to its end so typed digits append.
    box->end(false);
    // a, - and space are each refused with a beep, while 7 is kept, giving "57" and three beeps.
    QTest::keyClicks(box, "a-7 ");
    QCOMPARE(box->text(), QStringLiteral("57"));
    QCOMPARE(on.seams.beeps, 3);
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(box->text(), QString());
    QTest::keyClicks(box, "12");
    QCOMPARE(box->text(), QStringLiteral("12"));
    QCOMPARE(on.seams.beeps, 3);

    // Keys held with Ctrl or Alt, and the keyboard's paste, cut and undo, are refused
    // like any other key: no letters pasted in, nothing cut or undone.
    QGuiApplication::clipboard()->setText(QStringLiteral("com7x"));
    // Pairs of key and modifiers that must each be refused with one beep, the text staying "12".
    const QList<QPair<Qt::Key, Qt::KeyboardModifiers>> refused{
        {Qt::Key_V, Qt::ControlModifier},    {Qt::Key_Insert, Qt::ShiftModifier}, {Qt::Key_X, Qt::ControlModifier},
        {Qt::Key_Delete, Qt::ShiftModifier}, {Qt::Key_Z, Qt::ControlModifier},    {Qt::Key_3, Qt::AltModifier}};
    box->selectAll();
    for (const auto &[key, modifiers] : refused)
        QTest::keyClick(box, key, modifiers);
    QCOMPARE(box->text(), QStringLiteral("12"));
    QCOMPARE(on.seams.beeps, 3 + int(refused.size()));
}

void Dialer::keysOfTheWindow_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    // For the port box an edit empties its single "5"; for the number box it removes one digit of
    // 2101234567.
    QTest::addColumn<QString>("then"); // "dial", "quit", or the box's text after the key
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;
    // Each entry is a name, a key, its modifiers and the outcome in the port box and in the number
    // box; each adds one row per box.
    const QList<std::tuple<const char *, Qt::Key, Qt::KeyboardModifiers, QString, QString>> cases{
        {"Enter", Qt::Key_Return, none, "dial", "dial"},
        {"keypad Enter", Qt::Key_Enter, keypad, "dial", "dial"},
        {"Esc", Qt::Key_Escape, none, "quit", "quit"},
        {"Delete at the start", Qt::Key_Delete, none, "", "101234567"},
        {"keypad Delete at the start", Qt::Key_Delete, keypad, "", "101234567"},
        {"Backspace at the end", Qt::Key_Backspace, none, "", "210123456"},
    };
    for (const auto &[name, key, modifiers, inPortBox, inNumberBox] : cases) {
        QTest::addRow("port box, %s", name) << "txt_com" << key << modifiers << inPortBox;
        QTest::addRow("number box, %s", name) << "txtDialer" << key << modifiers << inNumberBox;
    }
    QTest::newRow("choice, Enter") << "cmb_Dialer" << Qt::Key_Return << none << "dial";
    QTest::newRow("choice, Esc") << "cmb_Dialer" << Qt::Key_Escape << none << "quit";
}

void Dialer::keysOfTheWindow()
{
    // Enter and Esc go to the default and cancel buttons from every control; Delete and
    // Backspace edit the boxes. None of them is refused with a beep.
    QFETCH(QString, control);
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, then);
    OnModem on;
    QVERIFY(on.dialer);
    QVERIFY(QTest::qWaitForWindowActive(on.dialer));
    auto *widget = on.dialer->findChild<QWidget *>(control);
    QVERIFY(widget);
    widget->setFocus();
    QCOMPARE(QApplication::focusWidget(), widget);
    // The cursor goes to the start before Delete and to the end otherwise, so each edit key
    // removes exactly one character.
    if (auto *box = qobject_cast<ui::TextBox *>(widget))
        QTest::keyClick(box, key == Qt::Key_Delete ? Qt::Key_Home : Qt::Key_End);

    Script script;
    // For Enter the modem answers OK, so the dial ends with PickUp and the click returns.
    if (then == QLatin1String("dial")) {
        script.step([&] { return on.modem.received().endsWith('\r'); }, [&] { on.modem.send("\r\nOK\r\n"); });
        script.startDuring(on.dialer);
    }
    // Each key with the character that the X11 keyboard gives with it.
    const QHash<Qt::Key, QChar> characters{{Qt::Key_Return, u'\r'},
                                           {Qt::Key_Enter, u'\r'},
                                           {Qt::Key_Escape, QChar(0x1b)},
                                           {Qt::Key_Delete, QChar(0x7f)},
                                           {Qt::Key_Backspace, QChar(8)}};
    QTest::sendKeyEvent(QTest::Click, widget, key, QString(characters.value(key)), modifiers);
    QVERIFY(!script.timedOut);

    // Only the answered dial beeps; Enter, Esc and the edit keys never bring a refusal beep.
    QCOMPARE(on.seams.beeps, then == QLatin1String("dial") ? 1 : 0);
    if (then == QLatin1String("dial")) {
        QCOMPARE(on.modem.received(), QByteArray("ATDT2101234567;\rATH\r"));
        QCOMPARE(on.seams.texts(), QStringList{PickUp});
        QVERIFY(on.dialer->isVisible());
    } else if (then == QLatin1String("quit")) {
        QVERIFY(!on.dialer->isVisible());
        QCOMPARE(on.dialer->cmb_Dialer->currentText(), QStringLiteral("Other"));
        QCOMPARE(on.modem.received(), QByteArray());
    } else {
        QCOMPARE(qobject_cast<ui::TextBox *>(widget)->text(), then);
        QVERIFY(on.dialer->isVisible());
        QCOMPARE(on.modem.received(), QByteArray());
        QVERIFY(on.seams.shown.isEmpty());
    }
}

void Dialer::quitAndReopen()
{
    OnModem on;
    QVERIFY(on.dialer);
    QPointer<frmDIALER> dialer = on.dialer;
    QVERIFY(dialer->isVisible());
    QCOMPARE(dialer->windowTitle(), QStringLiteral("Phone Dialer"));
    // The serial control is left reading all that is waiting.
    QCOMPARE(dialer->MSComm1->InputLen(), 0);
    QVERIFY(!dialer->CancelButton->isEnabled());
    // A port typed before Quit is kept while the window lives.
    dialer->txt_com->setText("7");

    QTest::keyClick(dialer, Qt::Key_Escape); // Quit is the cancel button
    QVERIFY(!dialer->isVisible());
    // Quit empties the number; reopening refills it from the current contact and keeps port 7.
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
    // The remade window starts over: port "5", Ann's home number, four choices and Cancel off.
    QCOMPARE(fresh->txt_com->text(), QStringLiteral("5"));
    QCOMPARE(fresh->txtDialer->text(), QStringLiteral("2101234567"));
    QCOMPARE(fresh->cmb_Dialer->count(), 4);
    QVERIFY(!fresh->CancelButton->isEnabled());
}

QTEST_MAIN(Dialer)
#include "tst_dialer.moc"
