// The serial control on its own: port numbers and the devices they lead to, the
// settings text, and the control driven against a modem played on a pseudo-terminal.
#include "TestSupport.h"
#include "dialer/MSComm.h"

#include <QtTest>

using namespace testing;

// Each private slot is run by QtTest in order, and a slot named with _data fills the table of rows
// that the slot of the same name then runs once per row.
class Serial : public QObject {
    Q_OBJECT
private slots:
    void portNumbers_data();
    void portNumbers();
    void devicePaths();
    void settingsText_data();
    void settingsText();
    void serialControl();
};

// Only plain ASCII decimal digits whose value lies from 1 to 32767 give a port. A leading zero is
// allowed, so "05" gives 5. Signs, blanks, letters, a path and digits from other scripts are all
// refused.
void Serial::portNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("port"); // 0: no port number
    QTest::newRow("one") << "1" << 1;
    QTest::newRow("five") << "5" << 5;
    QTest::newRow("leading zero") << "05" << 5;
    QTest::newRow("largest") << "32767" << 32767;
    QTest::newRow("zero") << "0" << 0;
    // 32768 is one past the largest qint16, so it is refused rather than wrapping round to a
    // negative port.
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

void Serial::portNumbers()
{
    QFETCH(QString, text);
    QFETCH(int, port);
    const std::optional<qint16> n = kestrum::portNumberFromText(text);
    // value_or(0) turns a refused text into 0, so a row's 0 stands for "no port number".
    QCOMPARE(n.value_or(0), qint16(port));
}

void Serial::devicePaths()
{
    // dev plays the part of the device folder and program the part of the program folder, so no
    // real device is looked at.
    QTemporaryDir dev;
    QTemporaryDir program;
    // ttyS2 is missing, so ttyS3 is never counted.
    for (const char *name : {"ttyS0", "ttyS1", "ttyS3", "ttyUSB0", "ttyACM0", "ttyACM1"}) {
        QFile f(dev.filePath(QLatin1String(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // com2 in the program folder wins over the device that would be port 2, which is ttyS1.
    QVERIFY(QFile::link(dev.filePath("ttyACM1"), program.filePath("com2")));
    // A link whose target does not exist still counts as a port: path(9) returns it as it is.
    QVERIFY(QFile::link("/nonexistent/modem", program.filePath("com9")));
    QFile plain(program.filePath("COM3")); // upper case is not a port link
    QVERIFY(plain.open(QIODevice::WriteOnly));

    auto path = [&](int port) { return kestrum::devicePathForPort(port, program.path(), dev.path()); };
    // Devices are counted ttyS first, then ttyUSB, then ttyACM: ttyS0=1 and ttyS1=2 (hidden behind
    // com2). ttyS3 is skipped because ttyS2 is missing, so ttyUSB0=3, ttyACM0=4 and ttyACM1=5.
    QCOMPARE(path(1), dev.filePath("ttyS0"));
    QCOMPARE(path(2), program.filePath("com2"));
    QCOMPARE(path(3), dev.filePath("ttyUSB0"));
    QCOMPARE(path(4), dev.filePath("ttyACM0"));
    QCOMPARE(path(5), dev.filePath("ttyACM1"));
    // Only five devices are counted, so port 6 has no device and no link, which gives an empty
    // path.
    QCOMPARE(path(6), QString());
    QCOMPARE(path(9), program.filePath("com9"));
    // 0 and 32768 lie outside the port range and give an empty path without any search.
    QCOMPARE(path(0), QString());
    QCOMPARE(path(32768), QString());
}

void Serial::settingsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // The text reads baud, parity letter, data bits and stop bits. The parity letter may be lower
    // case, as "e" in the next row shows.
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

void Serial::settingsText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    // An empty program folder is enough here, since only the settings text is checked and no port
    // is opened.
    kestrum::MSComm comm{QString()};
    QCOMPARE(comm.setSettings(text), valid);
    // A refused text leaves the settings as they were, which for a new control is 9600,N,8,1.
    QCOMPARE(comm.Settings(), valid ? text : QStringLiteral("9600,N,8,1"));
}

void Serial::serialControl()
{
    ProgramFolder folder;
    FakeModem modem;
    modem.linkAs(folder, 5);
    kestrum::MSComm comm(folder.path());
    // Before any port is open, the count and the input give no value and any output is refused.
    QVERIFY(!comm.InBufferCount());
    QVERIFY(!comm.Input());
    QVERIFY(!comm.setOutput("AT\r"));
    QVERIFY(comm.setCommPort(5));
    QVERIFY(comm.setSettings("19200,E,7,2"));
    QVERIFY(comm.setPortOpen(true));
    QVERIFY(comm.PortOpen());
    // The port number is fixed while the port is open, and opening an open port a second time
    // fails.
    QVERIFY(!comm.setCommPort(4)); // not while open
    QVERIFY(!comm.setPortOpen(true));

    // A pseudo-terminal keeps 8 bits without parity whatever it is told;
    // speed and stop bits show.
    const termios line = modem.line();
    QCOMPARE(cfgetospeed(&line), speed_t(B19200));
    QVERIFY(line.c_cflag & CSTOPB);
    QVERIFY(!(line.c_cflag & CRTSCTS));
    QVERIFY(!(line.c_iflag & (IXON | IXOFF)));

    // é is sent as the single byte 0xE9, so the text goes out one byte per character.
    QVERIFY(comm.setOutput(QStringLiteral("AT\xe9\r")));
    QCOMPARE(modem.received(), QByteArray("AT\xe9\r"));

    modem.send("HELLO\xff");
    // QTRY_COMPARE polls until all six bytes have arrived. The byte 0xFF comes back as the
    // character U+00FF.
    QTRY_COMPARE(comm.InBufferCount().value_or(-1), 6);
    // With InputLen 2, Input takes "HE" and leaves 4 bytes. With InputLen 0 it takes all that is
    // left, and on an empty buffer it still gives a value: an empty string.
    QVERIFY(comm.setInputLen(2));
    QCOMPARE(comm.Input().value_or("?"), QStringLiteral("HE"));
    QCOMPARE(comm.InBufferCount().value_or(-1), 4);
    QVERIFY(comm.setInputLen(0));
    QCOMPARE(comm.Input().value_or("?"), QStringLiteral("LLO\xff"));
    QCOMPARE(comm.Input().value_or("?"), QString());

    modem.send("stale");
    QTRY_COMPARE(comm.InBufferCount().value_or(-1), 5);
    // The input count can only be set to 0, which drops the bytes that are waiting.
    QVERIFY(!comm.setInBufferCount(3));
    QVERIFY(comm.setInBufferCount(0));
    QCOMPARE(comm.InBufferCount().value_or(-1), 0);

    QVERIFY(comm.setPortOpen(false));
    QVERIFY(!comm.PortOpen());
    QCOMPARE(modem.openedByProgram(), 0);
    QVERIFY(!comm.InBufferCount());
    // A link to a missing device is accepted as port 6, but opening it fails and fills
    // errorString.
    QVERIFY(QFile::link("/nonexistent/modem", QDir(folder.path()).filePath("com6")));
    QVERIFY(comm.setCommPort(6));
    QVERIFY(!comm.setPortOpen(true));
    QVERIFY(!comm.errorString().isEmpty());
}

QTEST_MAIN(Serial)
#include "tst_serial.moc"
