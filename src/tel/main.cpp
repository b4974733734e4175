// kestrum-tel: a stand-in modem beside Kestrum that hands each dialled number
// to the user's phone or softphone.
#include "common/BookFiles.h"
#include "common/PortNumber.h"
#include "tel/Autostart.h"
#include "tel/Bridge.h"
#include "tel/TelNumber.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// onSignal() writes one byte to the second end, and the notifier reads it from the first end and
// quits inside the event loop.
int signalPipe[2] = {-1, -1};

void onSignal(int number)
{
    // Only the byte holding the signal number is written. On the non-blocking socket, a write that
    // fails because bytes are already waiting is ignored, since those bytes already end the loop.
    const char byte = char(number);
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// SIGINT, SIGTERM and SIGHUP end the event loop, so that the bridge removes its link.
// SIGPIPE is ignored.
bool catchEndingSignals()
{
    // SOCK_CLOEXEC keeps a command the bridge runs from inheriting either end, and SOCK_NONBLOCK
    // keeps the handler's write from blocking.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
        return false;
    // Parented to the application, so the notifier lives as long as the event loop.
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char byte = 0;
        // The byte read back is the signal number that onSignal() wrote.
        if (::read(signalPipe[0], &byte, 1) == 1)
            tel::log(QStringLiteral("ending on signal %1").arg(int(byte)));
        QCoreApplication::quit();
    });
    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls that a signal interrupts instead of letting them fail with
    // EINTR.
    action.sa_flags = SA_RESTART;
    // The pair exists before any handler is set, so onSignal() never writes to -1.
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        if (::sigaction(s, &action, nullptr) != 0)
            return false;
    }
    // A log that no one reads any more (the launcher that started the bridge
    // has gone) must not end it.
    ::signal(SIGPIPE, SIG_IGN);
    return true;
}

int usageError(const QString &text)
{
    // Usage errors end with status 2, and failures at run time end with 1.
    std::fprintf(stderr, "kestrum-tel: %s\nTry 'kestrum-tel --help'.\n", text.toLocal8Bit().constData());
    return 2;
}

int installAutostart(const QStringList &arguments)
{
    const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                               .filePath(QStringLiteral("autostart"));
    const QString path = QDir(folder).filePath(QStringLiteral("kestrum-tel.desktop"));
    const QString book = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Main.mdb"));
    // When bookFileAt() reports that the entry's path leads to the book beside the program,
    // nothing is written.
    if (kestrum::bookFileAt(path, book)) {
        tel::log(QStringLiteral("%1 leads to the phone book or its journal; it is left as it is").arg(path));
        return 1;
    }
    // QSaveFile writes to a temporary file and replaces the entry only on commit(), so a failed
    // write leaves an earlier entry whole.
    QSaveFile file(path);
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly)
        || file.write(tel::autostartEntry(QStringList{QCoreApplication::applicationFilePath()} + arguments).toUtf8())
               < 0
        || !file.commit()) {
        tel::log(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return 1;
    }
    tel::log(QStringLiteral("wrote %1: the bridge starts with your next desktop session").arg(path));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrum-tel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTRUM_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Plays a modem for Kestrum on a pseudo-terminal linked as comN in the program's folder, and "
                       "hands each number dialled on it to your phone or softphone. Runs until Ctrl+C."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption port(QStringList{QStringLiteral("p"), QStringLiteral("port")},
                                  QStringLiteral("The port number N that Kestrum's dialer is given: the line is "
                                                 "linked as comN (default 5)."),
                                  QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption command(
        QStringList{QStringLiteral("c"), QStringLiteral("command")},
        QStringLiteral("Run TEMPLATE for each call, without a shell: %n stands for the number, %u for its tel: "
                       "link, %% for a percent sign (default: xdg-open %u)."),
        QStringLiteral("TEMPLATE"));
    const QCommandLineOption once(QStringLiteral("once"), QStringLiteral("End at the hang-up after one call."));
    const QCommandLineOption install(QStringLiteral("install-autostart"),
                                     QStringLiteral("Start the bridge with these options with your desktop session "
                                                    "(an entry in ~/.config/autostart), and end."));
    parser.addOptions({port, command, once, install});
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all")))
        parser.showHelp(0);
    // showHelp() and showVersion() end the program themselves.
    if (parser.isSet(version))
        parser.showVersion();
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));

    tel::Bridge::Options options;
    // The link to the line goes into the executable's own folder.
    options.folder = QCoreApplication::applicationDirPath();
    const std::optional<qint16> portNumber = kestrum::portNumberFromText(parser.value(port));
    if (!portNumber)
        return usageError(QStringLiteral("the port must be a whole number from 1 to 32767"));
    options.port = *portNumber;
    // The port always goes into the autostart arguments, even at its default, and a command only
    // when one was given. --once never does.
    QStringList autostartArguments{QStringLiteral("--port"), QString::number(options.port)};
    if (parser.isSet(command)) {
        const std::optional<QStringList> words = tel::splitWords(parser.value(command));
        // A template without %n or %u would start the program without the number, so it is
        // refused.
        if (!words || !tel::takesNumber(*words))
            return usageError(QStringLiteral("the command must name a program and hold %n or %u in an argument, "
                                             "with every quote closed"));
        options.command = *words;
        // The template is stored as it was typed, so it is split again at the next start.
        autostartArguments << QStringLiteral("--command") << parser.value(command);
    }
    options.once = parser.isSet(once);
    if (parser.isSet(install)) {
        if (options.once)
            return usageError(QStringLiteral("--once does not go with --install-autostart"));
        return installAutostart(autostartArguments);
    }

    // Signals are caught before the bridge links the line, so an ending signal at any later point
    // leaves exec() and lets the destructor remove the link.
    if (!catchEndingSignals()) {
        tel::log(QStringLiteral("cannot catch the ending signals"));
        return 1;
    }
    // The bridge lives on main's stack, so returning from exec() destroys it.
    tel::Bridge bridge(options);
    if (!bridge.start()) {
        tel::log(bridge.errorString());
        return 1;
    }
    // Queued, so quit() runs only after the code that emitted done() has returned.
    QObject::connect(&bridge, &tel::Bridge::done, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    tel::log(QStringLiteral("%1 leads to %2; dialling on port %3 runs: %4")
                 .arg(bridge.linkPath(), bridge.linePath(), QString::number(options.port), options.command.join(u' ')));
    return QCoreApplication::exec();
}
