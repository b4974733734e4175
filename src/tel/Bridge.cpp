#include "tel/Bridge.h"

#include "tel/TelNumber.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace tel {

void log(const QString &text)
{
    // UTF-8 whatever the locale, like the texts the bridge is given.
    std::fprintf(stderr, "kestrum-tel: %s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

namespace {
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Bytes from the line as the log shows them: as UTF-8 when they are that, else
// one character each (as Kestrum sends them); control characters and
// bidirectional controls as '?', so that nothing sent to the bridge can move a
// terminal's cursor or turn a line around.
QString printable(const QByteArray &bytes)
{
    QString text = QUtf8StringView(bytes).isValidUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u < 0xa0) || (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069))
            c = u'?';
    }
    return text;
}

QString linkTarget(const QString &path)
{
    char target[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), target, sizeof target - 1);
    return n < 0 ? QString() : QFile::decodeName(QByteArray(target, n));
}
} // namespace

Bridge::Bridge(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    m_modem.send = [this](const QByteArray &bytes) { write(bytes); };
    m_modem.dial = [this](const QString &number) { runCommand(number); };
    m_modem.refused = [this](const QString &dialString) {
        m_called = true;
        // The modem holds the line's bytes one to a character.
        log(QStringLiteral("refused \"%1\": not a telephone number").arg(printable(dialString.toLatin1())));
    };
    m_modem.hungUp = [this] {
        log(QStringLiteral("hung up"));
        if (m_options.once && m_called)
            emit done();
    };
}

Bridge::~Bridge()
{
    removeLink();
    m_notifier.reset();
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
}

QString Bridge::linkPath() const
{
    return QDir(m_options.folder).filePath(QStringLiteral("com%1").arg(m_options.port));
}

bool Bridge::start()
{
    // Close-on-exec throughout: a command started for a call must not keep the line alive.
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[256];
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0
        || ptsname_r(m_master, name, sizeof name) != 0) {
        m_error = QStringLiteral("cannot open a pseudo-terminal: %1").arg(systemError());
        return false;
    }
    m_linePath = QString::fromLocal8Bit(name);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // Held open for the whole run, so that the line stays up between the
    // dialer's openings; raw, so that what passes is not changed on the way.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (m_slave < 0) {
        m_error = QStringLiteral("cannot open %1: %2").arg(m_linePath, systemError());
        return false;
    }
    termios line{};
    ::tcgetattr(m_slave, &line);
    ::cfmakeraw(&line);
    ::tcsetattr(m_slave, TCSANOW, &line);

    m_notifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &Bridge::readLine);

    // Made only where nothing is: a link or file of that name is never replaced.
    if (::symlink(name, QFile::encodeName(linkPath()).constData()) != 0) {
        if (errno == EEXIST) {
            m_error = QStringLiteral("%1 already exists and is not this bridge's; it is left as it is. If a bridge "
                                     "that was killed left it behind, remove it (rm '%1') and start again, or give "
                                     "another --port.")
                          .arg(linkPath());
        } else {
            m_error = QStringLiteral("cannot make the link %1: %2").arg(linkPath(), systemError());
        }
        return false;
    }
    m_linked = true;
    return true;
}

void Bridge::readLine()
{
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        m_modem.receive(QByteArray(buffer, n));
    }
}

void Bridge::write(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the line is full: no one reads it
        done += n;
    }
}

void Bridge::runCommand(const QString &number)
{
    m_called = true;
    const int call = ++m_calls;
    const QStringList command = fillCommand(m_options.command, number);
    log(QStringLiteral("call %1: %2").arg(number, command.join(u' ')));

    // A command may go on for as long as the call (a softphone it started):
    // it runs in a session of its own, so a Ctrl+C for the bridge leaves it
    // alone, and is not ended with the bridge.
    auto *process = new QProcess;
    process->setProgram(command.first());
    process->setArguments(command.mid(1));
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setChildProcessModifier([] {
        ::setsid();
        ::signal(SIGPIPE, SIG_DFL);
    });

    // Only the latest dialling, while the modem still waits for it, is answered.
    auto answer = [this, call, number](bool ok, const QString &how) {
        log(QStringLiteral("call %1: %2").arg(number, how));
        if (call == m_calls && m_modem.dialling())
            m_modem.dialled(ok);
    };
    auto *handOver = new QTimer(process);
    handOver->setSingleShot(true);
    connect(handOver, &QTimer::timeout, this,
            [answer] { answer(true, QStringLiteral("still running, taken as handed over")); });
    connect(process, &QProcess::errorOccurred, this, [process, answer](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            answer(false, QStringLiteral("cannot run it: %1").arg(process->errorString()));
            process->deleteLater();
        }
    });
    connect(process, &QProcess::finished, this, [process, handOver, answer](int code, QProcess::ExitStatus status) {
        handOver->stop();
        if (status == QProcess::NormalExit && code == 0)
            answer(true, QStringLiteral("handed over"));
        else if (status == QProcess::NormalExit)
            answer(false, QStringLiteral("the command failed with status %1").arg(code));
        else
            answer(false, QStringLiteral("the command crashed"));
        process->deleteLater();
    });
    handOver->start(HandOverMs);
    process->start();
}

void Bridge::removeLink()
{
    if (!m_linked)
        return;
    m_linked = false;
    // Someone may have put something else there meanwhile: that stays.
    if (linkTarget(linkPath()) == m_linePath)
        ::unlink(QFile::encodeName(linkPath()).constData());
    else
        log(QStringLiteral("%1 no longer leads to this bridge; it is left as it is").arg(linkPath()));
}

} // namespace tel
