#include "windows/Main.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void print(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
}

// The usage, with the phone book of this copy of the program.
int help()
{
    const QString folder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    print(QStringLiteral("Usage: kestrum [--help | --version]\n"
                         "Kestrum is a small phone book that dials your contacts on a modem. It is driven\n"
                         "through its windows and takes no other options.\n"
                         "\n"
                         "The phone book is the file Main.mdb in the program's folder:\n"
                         "  %1/Main.mdb\n"
                         "\n"
                         "Beside it: kestrum-book (contacts in and out of vCard and CSV files, the check)\n"
                         "and kestrum-tel (dialling through your phone or softphone).\n"
                         "More: man kestrum, man kestrum-book, man kestrum-tel.\n")
              .arg(folder));
    return 0;
}

int version()
{
    print(QStringLiteral("Kestrum " KESTRUM_VERSION " (" KESTRUM_RELEASE_DATE ")\n"
                         "Copyright (c) 2026 the Kestrum authors\n"
                         "MIT License: you may use, copy, change and pass it on; there is no warranty.\n"));
    return 0;
}

// What the window system says while it starts is held back: when it cannot open a
// display at all, Qt ends the program with a page of text about its plugins; the
// user is told in one line instead. Held messages are passed on once it started.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
QList<HeldMessage> held;
QtMessageHandler passOn = nullptr;

void whileStarting(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        const QByteArray display =
            qgetenv("WAYLAND_DISPLAY").isEmpty() ? qgetenv("DISPLAY") : qgetenv("WAYLAND_DISPLAY");
        std::fprintf(
            stderr, "kestrum: needs a graphical session (X11 or Wayland), and %s\n",
            display.isEmpty()
                ? "none was found"
                : qPrintable(
                    QStringLiteral("the display %1 could not be opened").arg(QString::fromLocal8Bit(display))));
        std::fflush(stderr);
        std::_Exit(1);
    }
    held.append({type, QByteArray(context.category ? context.category : ""), text});
}

void startedAfterAll()
{
    qInstallMessageHandler(passOn);
    for (const HeldMessage &m : std::as_const(held)) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.constData());
        qt_message_output(m.type, context, m.text);
    }
    held.clear();
}

} // namespace

int main(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const bool wantsHelp = !std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h");
        if (wantsHelp || !std::strcmp(argv[i], "--version")) {
            // Needs no display: only the program's own folder is asked for.
            QCoreApplication app(argc, argv);
            return wantsHelp ? help() : version();
        }
    }

    passOn = qInstallMessageHandler(whileStarting);
    QApplication app(argc, argv);
    startedAfterAll();
    QApplication::setApplicationName(QStringLiteral("Kestrum"));
    // Ties the windows to the menu entry (and its icon) on Wayland.
    QApplication::setDesktopFileName(QStringLiteral("org.example.kestrum"));
    if (const int code = Module::Main())
        return code;
    return QApplication::exec();
}
