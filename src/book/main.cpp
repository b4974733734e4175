// kestrum-book: contacts in and out of the phone book, and a check of it.
#include "book/Commands.h"
#include "book/Printable.h"
#include "book/TextInput.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

using namespace kestrum::book;

namespace {

const char *const Help = R"(Usage: kestrum-book [--book FILE] COMMAND [ARGUMENTS]

Brings contacts into Kestrum's phone book, writes them out, and checks the book.

Commands:
  import [--dry-run] [--charset NAME] [--code-page N] FILE...
      Add the contacts of vCard files (2.1, 3.0, 4.0), CSV files exported
      by Google Contacts, Outlook, Thunderbird or Kestrum, and old phone books
      of the Jet engine (Main.mdb), after the last contact, all or nothing. Contacts whose name and surname are already in
      the book are skipped; numbers that fit none of the three number fields
      are reported.
  export FILE
      Write every contact in table order: vCard 3.0 when FILE ends in .vcf,
      CSV when it ends in .csv.
  check
      Report every problem of the phone book.
  backup FILE
      Copy the phone book to FILE, consistent also while Kestrum has it open.
  restore FILE
      Put the backup FILE in the phone book's place, once it passes SQLite's
      integrity check and every check Kestrum makes when it opens a phone book.
      Close Kestrum first. Never restore by copying a file over Main.mdb: a
      journal that an interrupted change left beside it would be applied to
      the copy.

Options:
  --book FILE       the phone book (default: Main.mdb beside this program)
  --dry-run         import: show what would be stored and skipped, write nothing
  --charset NAME    import: character set of files that name none (default
                    UTF-8), for example windows-1253 or ISO-8859-7
  --code-page N     import: code page of an old Jet 3 phone book whose header
                    names the wrong one, for example 1253 for Greek
  -h, --help        show this help and end
  --version         show the version and end

Exit status:
  0  done; for check, the phone book is sound
  1  check found problems
  2  wrong command line
  3  a file named on the command line could not be read, understood or written
  4  the phone book could not be opened or written, is open in Kestrum, or has
     no room for the contacts
The phone book is changed only when the exit status is 0.
)";

struct CommandLine {
    QString book;
    QString command;
    QStringList files;
    ReadOptions options;
    bool dryRun = false;
    bool help = false;
    bool version = false;
};

// Reads the arguments; problem says what is wrong with them.
bool parse(const QStringList &args, CommandLine &line, QString &problem)
{
    bool optionsEnd = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        auto value = [&](const QString &name, QString &into) {
            if (arg.startsWith(name + QLatin1Char('='))) {
                into = arg.mid(name.size() + 1);
                return true;
            }
            if (i + 1 >= args.size()) {
                problem = QStringLiteral("%1 needs a value").arg(name);
                return false;
            }
            into = args[++i];
            return true;
        };
        if (optionsEnd || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            if (line.command.isEmpty())
                line.command = arg;
            else
                line.files << arg;
        } else if (arg == QLatin1String("--")) {
            optionsEnd = true;
        } else if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            line.help = true;
        } else if (arg == QLatin1String("--version")) {
            line.version = true;
        } else if (arg == QLatin1String("--dry-run")) {
            line.dryRun = true;
        } else if (arg == QLatin1String("--book") || arg.startsWith(QLatin1String("--book="))) {
            if (!value(QStringLiteral("--book"), line.book))
                return false;
        } else if (arg == QLatin1String("--charset") || arg.startsWith(QLatin1String("--charset="))) {
            if (!value(QStringLiteral("--charset"), line.options.charset))
                return false;
            if (!knownCharset(line.options.charset)) {
                problem = QStringLiteral("unknown character set \"%1\"").arg(printable(line.options.charset));
                return false;
            }
        } else if (arg == QLatin1String("--code-page") || arg.startsWith(QLatin1String("--code-page="))) {
            QString page;
            if (!value(QStringLiteral("--code-page"), page))
                return false;
            bool ok = false;
            const int number = page.toInt(&ok);
            if (!ok || number < 1 || number > 65535) {
                problem = QStringLiteral("--code-page takes a code page number, such as 1253");
                return false;
            }
            line.options.codePage = number;
        } else {
            problem = QStringLiteral("unknown option %1").arg(printable(arg));
            return false;
        }
    }
    if (line.help || line.version)
        return true;
    const QString &c = line.command;
    if (c.isEmpty())
        problem = QStringLiteral("no command given");
    else if (c != QLatin1String("import") && c != QLatin1String("export") && c != QLatin1String("check")
             && c != QLatin1String("backup") && c != QLatin1String("restore"))
        problem = QStringLiteral("unknown command \"%1\"").arg(printable(c));
    else if (c == QLatin1String("import") && line.files.isEmpty())
        problem = QStringLiteral("import needs one or more files");
    else if ((c == QLatin1String("export") || c == QLatin1String("backup") || c == QLatin1String("restore"))
             && line.files.size() != 1)
        problem = QStringLiteral("%1 needs one file").arg(c);
    else if (c == QLatin1String("check") && !line.files.isEmpty())
        problem = QStringLiteral("check takes no file");
    else if (c != QLatin1String("import") && (line.dryRun || !line.options.charset.isEmpty() || line.options.codePage))
        problem = QStringLiteral("--dry-run, --charset and --code-page go with import only");
    return problem.isEmpty();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrum-book"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTRUM_VERSION));
    QTextStream out(stdout);
    QTextStream err(stderr);

    CommandLine line;
    QString problem;
    if (!parse(QCoreApplication::arguments(), line, problem)) {
        err << "kestrum-book: " << problem << "\nTry kestrum-book --help." << Qt::endl;
        return exitstatus::Usage;
    }
    if (line.help) {
        out << Help << Qt::flush;
        return exitstatus::Done;
    }
    if (line.version) {
        out << "kestrum-book " << QCoreApplication::applicationVersion() << Qt::endl;
        return exitstatus::Done;
    }
    if (line.book.isEmpty())
        line.book = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Main.mdb"));

    if (line.command == QLatin1String("import"))
        return importContacts({line.book, line.files, line.options, line.dryRun}, out, err);
    if (line.command == QLatin1String("export"))
        return exportContacts(line.book, line.files.first(), out, err);
    if (line.command == QLatin1String("backup"))
        return backupBook(line.book, line.files.first(), out, err);
    if (line.command == QLatin1String("restore"))
        return restoreBook(line.book, line.files.first(), out, err);
    return checkBook(line.book, out, err);
}
