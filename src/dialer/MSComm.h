#pragma once

#include "common/PortNumber.h"

#include <QObject>
#include <QSerialPort>
#include <QString>

#include <optional>

namespace kestrum {

// Settings text of a serial port, "baud,parity,data bits,stop bits" (e.g. "9600,N,8,1").
struct SerialSettings {
    qint32 baud = 9600;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;

    // Nothing when the text is not a valid settings text.
    static std::optional<SerialSettings> parse(const QString &text);
};

// The device that port n opens: the link comN in the program's folder when it
// is there, otherwise the n-th of /dev/ttyS0.., /dev/ttyUSB0.., /dev/ttyACM0..
// (each family counted up from 0 to its first missing device). Empty when there
// is no such device. devRoot stands in for /dev in tests.
QString devicePathForPort(int port, const QString &programFolder, const QString &devRoot = QStringLiteral("/dev"));

// The serial communications control: a port polled through a few properties.
// A property that cannot be used returns false or nothing, so the caller can
// skip the step. Received characters are text (one byte, one character).
class MSComm : public QObject {
    Q_OBJECT
public:
    // programFolder is where comN links are looked for.
    explicit MSComm(const QString &programFolder, QObject *parent = nullptr);
    ~MSComm() override;

    // Port number 1..32767; refused while the port is open.
    qint16 CommPort() const { return m_commPort; }
    bool setCommPort(int port);

    QString Settings() const { return m_settingsText; }
    bool setSettings(const QString &text);

    bool PortOpen() const { return m_port.isOpen(); }
    // Opening resolves CommPort to a device; errorString() tells why it failed.
    bool setPortOpen(bool open);
    QString errorString() const { return m_error; }

    // Characters received and waiting; nothing while the port is closed.
    std::optional<int> InBufferCount() const;
    // Only 0 is accepted: it discards everything received.
    bool setInBufferCount(int count);

    // How many characters one read of Input takes; 0 takes all that wait.
    int InputLen() const { return m_inputLen; }
    bool setInputLen(int length);

    // Sends the text; fails while the port is closed.
    bool setOutput(const QString &text);
    // Takes the waiting characters; nothing while the port is closed.
    std::optional<QString> Input();

    // Size of the input buffer, in characters.
    static constexpr int InBufferSize = 1024;

private:
    void closePort();
    // Hands what Output wrote to the device before going on.
    bool drain();

    QSerialPort m_port;
    QString m_programFolder;
    qint16 m_commPort = 1;
    QString m_settingsText = QStringLiteral("9600,N,8,1");
    SerialSettings m_settings;
    int m_inputLen = 0;
    QString m_error;
};

} // namespace kestrum
