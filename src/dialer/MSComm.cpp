/*
 * Emulates a polled serial control on top of QSerialPort. SerialSettings::parse turns
 * "baud,parity,bits,stop" text into port settings, and devicePathForPort maps the port number to a
 * device path; setPortOpen uses both and then opens the port. Writes go through drain so that they
 * reach the device before the call returns, and reads take what is waiting, up to InputLen.
 * Setters return false rather than throwing, and a ResourceError on the open port closes it and
 * keeps its message in m_error.
 */
#include "dialer/MSComm.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace kestrum {

std::optional<SerialSettings> SerialSettings::parse(const QString &text)
{
    // There must be exactly four comma-separated parts, so "9600,N,8" and "9600,N,8,1,x" both
    // yield nothing.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    SerialSettings s;

    bool ok = false;
    const QString baud = parts[0].trimmed();
    s.baud = baud.toInt(&ok);
    // toInt accepts a leading "+", which is refused here, and zero and negative rates are refused
    // too. Surrounding spaces were trimmed, so " 19200 " gives 19200.
    if (!ok || s.baud <= 0 || baud.startsWith(QLatin1Char('+')))
        return std::nullopt;

    // Parity letters are matched case-insensitively, so "e" gives EvenParity.
    const QString parity = parts[1].trimmed().toUpper();
    if (parity == QLatin1String("N"))
        s.parity = QSerialPort::NoParity;
    else if (parity == QLatin1String("E"))
        s.parity = QSerialPort::EvenParity;
    else if (parity == QLatin1String("O"))
        s.parity = QSerialPort::OddParity;
    else if (parity == QLatin1String("M"))
        s.parity = QSerialPort::MarkParity;
    else if (parity == QLatin1String("S"))
        s.parity = QSerialPort::SpaceParity;
    else
        return std::nullopt;

    const QString bits = parts[2].trimmed();
    if (bits == QLatin1String("5"))
        s.dataBits = QSerialPort::Data5;
    else if (bits == QLatin1String("6"))
        s.dataBits = QSerialPort::Data6;
    else if (bits == QLatin1String("7"))
        s.dataBits = QSerialPort::Data7;
    else if (bits == QLatin1String("8"))
        s.dataBits = QSerialPort::Data8;
    else
        return std::nullopt;

    const QString stop = parts[3].trimmed();
    if (stop == QLatin1String("1"))
        s.stopBits = QSerialPort::OneStop;
    else if (stop == QLatin1String("1.5"))
        s.stopBits = QSerialPort::OneAndHalfStop;
    else if (stop == QLatin1String("2"))
        s.stopBits = QSerialPort::TwoStop;
    else
        return std::nullopt;
    return s;
}

QString devicePathForPort(int port, const QString &programFolder, const QString &devRoot)
{
    if (port < 1 || port > std::numeric_limits<qint16>::max())
        return QString();
    if (!programFolder.isEmpty()) {
        const QString link = QDir(programFolder).filePath(QStringLiteral("com%1").arg(port));
        const QFileInfo info(link);
        // A link that points nowhere still names the port; opening it then fails.
        if (info.isSymLink() || info.exists())
            return info.absoluteFilePath();
    }
    // seen counts devices across the families in order: with ttyS0, ttyS1 and ttyUSB0 present,
    // port 3 is ttyUSB0. A gap such as a missing ttyS1 hides ttyS2 and every later ttyS device
    // from the count.
    int seen = 0;
    for (const char *family : {"ttyS", "ttyUSB", "ttyACM"}) {
        for (int i = 0;; ++i) {
            const QString path = QDir(devRoot).filePath(QLatin1String(family) + QString::number(i));
            if (!QFileInfo::exists(path))
                break;
            if (++seen == port)
                return path;
        }
    }
    return QString();
}

MSComm::MSComm(const QString &programFolder, QObject *parent)
    : QObject(parent)
    , m_programFolder(programFolder)
{
    // The default settings text parses, so the optional holds a value here.
    m_settings = *SerialSettings::parse(m_settingsText);
    // A device that disappears (an unplugged USB modem) leaves the port closed.
    connect(&m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        // The isOpen check keeps a ResourceError on a closed port from overwriting m_error.
        if (error == QSerialPort::ResourceError && m_port.isOpen()) {
            m_error = m_port.errorString();
            m_port.close();
        }
    });
}

MSComm::~MSComm()
{
    closePort();
}

bool MSComm::setCommPort(int port)
{
    // The number must be set before opening: a change while the port is open is refused, not
    // deferred.
    if (m_port.isOpen() || port < 1 || port > std::numeric_limits<qint16>::max())
        return false;
    m_commPort = qint16(port);
    return true;
}

bool MSComm::setSettings(const QString &text)
{
    const std::optional<SerialSettings> parsed = SerialSettings::parse(text);
    if (!parsed)
        return false;
    // Stored before the port is touched, so when a setter fails on an open port, the call returns
    // false but the new settings remain the ones the next opening uses.
    m_settings = *parsed;
    m_settingsText = text;
    if (m_port.isOpen()) {
        // Applied at once to an open port, as the next opening would.
        return m_port.setBaudRate(m_settings.baud) && m_port.setParity(m_settings.parity)
               && m_port.setDataBits(m_settings.dataBits) && m_port.setStopBits(m_settings.stopBits);
    }
    return true;
}

bool MSComm::setPortOpen(bool open)
{
    if (!open) {
        closePort();
        return true;
    }
    if (m_port.isOpen()) {
        m_error = QStringLiteral("Port already open");
        return false;
    }
    // The default devRoot /dev is used, and setCommPort has already kept m_commPort within
    // 1..32767.
    const QString device = devicePathForPort(m_commPort, m_programFolder);
    if (device.isEmpty()) {
        m_error = QStringLiteral("No serial device for port %1").arg(m_commPort);
        return false;
    }
    m_port.setPortName(device);
    m_port.setBaudRate(m_settings.baud);
    m_port.setParity(m_settings.parity);
    m_port.setDataBits(m_settings.dataBits);
    m_port.setStopBits(m_settings.stopBits);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    m_port.setReadBufferSize(InBufferSize);
    if (!m_port.open(QIODevice::ReadWrite)) {
        m_error = m_port.errorString();
        // The port's error is reset so that the next call starts fresh; its message is kept in
        // m_error.
        m_port.clearError();
        return false;
    }
    // DTR up and RTS down; a line that the device lacks (a pseudo-terminal has
    // neither) is left as it is.
    if (!m_port.setDataTerminalReady(true))
        m_port.clearError();
    if (!m_port.setRequestToSend(false))
        m_port.clearError();
    m_error.clear();
    return true;
}

void MSComm::closePort()
{
    if (!m_port.isOpen())
        return;
    // Data still queued is pushed out before the close would discard it.
    drain();
    m_port.close();
    m_port.clearError();
}

std::optional<int> MSComm::InBufferCount() const
{
    if (!m_port.isOpen())
        return std::nullopt;
    // bytesAvailable is a qint64, and any count past INT_MAX is capped.
    return int(std::min<qint64>(m_port.bytesAvailable(), std::numeric_limits<int>::max()));
}

bool MSComm::setInBufferCount(int count)
{
    if (!m_port.isOpen() || count != 0)
        return false;
    return m_port.clear(QSerialPort::Input);
}

bool MSComm::setInputLen(int length)
{
    if (length < 0)
        return false;
    m_inputLen = length;
    return true;
}

bool MSComm::setOutput(const QString &text)
{
    if (!m_port.isOpen())
        return false;
    const QByteArray bytes = text.toLatin1();
    if (m_port.write(bytes) != bytes.size())
        return false;
    return drain();
}

std::optional<QString> MSComm::Input()
{
    if (!m_port.isOpen())
        return std::nullopt;
    const qint64 waiting = m_port.bytesAvailable();
    // With InputLen 4 and 10 bytes waiting, one call reads 4 and leaves 6; with InputLen 0 it
    // reads all 10.
    const qint64 take = m_inputLen == 0 ? waiting : std::min<qint64>(m_inputLen, waiting);
    return QString::fromLatin1(m_port.read(take));
}

bool MSComm::drain()
{
    // QSerialPort writes from the event loop and drops what is left when it
    // closes, so hand everything to the device now.
    m_port.flush();
    while (m_port.isOpen() && m_port.bytesToWrite() > 0) {
        // Each wait is limited to one second, and a device that accepts nothing in that time ends
        // the drain with false, leaving the bytes queued.
        if (!m_port.waitForBytesWritten(1000))
            return false;
    }
    // The result is also false when the port closed during the wait, for example after a
    // ResourceError.
    return m_port.isOpen();
}

} // namespace kestrum
