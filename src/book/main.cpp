// kestrum-book: contacts in and out of the phone book, and a check of it.
#include "book/Commands.h"
#include "book/Printable.h"
#include "book/TextInput.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cstdio>

using namespace kestrum::book;

namespace {

// Printed unchanged for -h or --help; the commands, options and checks it describes are the ones
// parse and main carry out, so a change to one of them belongs in both places.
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

// What parse makes of the arguments. book stays empty when --book is absent, and main then fills
// in Main.mdb beside the program; files holds the positional arguments after the command; options
// and dryRun are set only for import.
struct CommandLine {
    QString book;
    QString command;
    QStringList files;
    ReadOptions options;
    bool dryRun = false;
    bool help = false;
    bool version = false;
};

const QString Import = QStringLiteral("import");
// The first positional argument must be one of these. main picks the command by name and sends
// anything it does not name to checkBook, so a new command needs an entry here and a branch there.
const QStringList Commands{Import, QStringLiteral("export"), QStringLiteral("check"), QStringLiteral("backup"),
                           QStringLiteral("restore")};

// The options every command takes.
const QCommandLineOption BookOption(QStringLiteral("book"), QString(), QStringLiteral("FILE"));
// One option under both names, so isSet(HelpOption) is true for -h and for --help.
const QCommandLineOption HelpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")});
const QCommandLineOption VersionOption(QStringLiteral("version"));
// The options only import takes.
const QCommandLineOption DryRunOption(QStringLiteral("dry-run"));
const QCommandLineOption CharsetOption(QStringLiteral("charset"), QString(), QStringLiteral("NAME"));
const QCommandLineOption CodePageOption(QStringLiteral("code-page"), QString(), QStringLiteral("N"));
// The options that take a value: refusal uses this list to tell a value option with no value from
// a switch given one, and parse refuses an empty value for each.
const QList<QCommandLineOption> ValueOptions{BookOption, CharsetOption, CodePageOption};

// The parser of one command: its options, anywhere on the line. Import's parser knows every
// option, so it also finds the command among the arguments.
void setUp(QCommandLineParser &parser, const QString &command)
{
    // Options after the files still count, so "import a.vcf --dry-run" sets the switch rather than
    // naming a file "--dry-run".
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    // "-hx" is read as -h and -x, which is why refusal looks for an unknown letter inside a
    // single-dash argument.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.addOptions({BookOption, HelpOption, VersionOption});
    if (command == Import)
        parser.addOptions({DryRunOption, CharsetOption, CodePageOption});
}

// One letter gets one dash and longer names two: "h" gives "-h", "book" gives "--book".
QString dashed(const QString &name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// What is wrong when the parser refused the arguments, told as the argument was written.
QString refusal(const QCommandLineParser &parser, const QStringList &args)
{
    // The parser gives names without dashes and without values, so the argument as typed is looked
    // up to report it whole.
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        const QString &name = unknown.first();
        // Example: for "--chraset=x" the parser names "chraset", and this loop reports
        // "--chraset=x". Nothing after "--" is an option, so the search stops there.
        for (const QString &arg : args.mid(1)) {
            if (arg == QLatin1String("--"))
                break;
            const bool isLong = arg.startsWith(QLatin1String("--"));
            if (isLong ? arg == dashed(name) || arg.startsWith(QStringLiteral("--%1=").arg(name))
                       : name.size() == 1 && arg.size() > 1 && arg.startsWith(QLatin1Char('-'))
                             && arg.indexOf(name, 1) > 0)
                return QStringLiteral("unknown option %1").arg(printable(arg));
        }
        // No argument matched, so the name is shown with its dashes added.
        return QStringLiteral("unknown option %1").arg(printable(dashed(name)));
    }
    // A value option as the last argument has no value; otherwise a switch was given one.
    const auto takesValue = [](const QString &name) {
        return std::any_of(ValueOptions.begin(), ValueOptions.end(),
                           [&](const QCommandLineOption &option) { return option.names().contains(name); });
    };
    // Example: "import a.vcf --charset" ends in a value option with nothing after it, giving
    // "--charset needs a value".
    if (args.last().startsWith(QLatin1String("--")) && takesValue(args.last().mid(2)))
        return QStringLiteral("%1 needs a value").arg(args.last());
    // Example: "--dry-run=yes" gives a switch a value, and is reported as an unknown option, value
    // included.
    for (const QString &arg : args.mid(1)) {
        if (arg == QLatin1String("--"))
            break;
        if (arg.startsWith(QLatin1String("--")) && arg.contains(QLatin1Char('='))
            && !takesValue(arg.mid(2).section(QLatin1Char('='), 0, 0)))
            return QStringLiteral("unknown option %1").arg(printable(arg));
    }
    // Any other refusal is told in the parser's own words.
    return parser.errorText();
}

// Reads the arguments; problem says what is wrong with them.
bool parse(const QStringList &args, CommandLine &line, QString &problem)
{
    // Every option is known here, so that the values are told from the command and its files.
    QCommandLineParser all;
    // The import parser knows every option, so no option is taken for the command or a file here,
    // whatever the command.
    setUp(all, Import);
    if (!all.parse(args)) {
        problem = refusal(all, args);
        return false;
    }
    // Every value of every value option is checked, also when an option is given more than once.
    for (const QCommandLineOption &option : ValueOptions) {
        for (const QString &value : all.values(option)) {
            // An empty value is never the default: "--book=" must not open the book beside the program.
            if (value.isEmpty()) {
                problem = QStringLiteral("%1 needs a value").arg(dashed(option.names().first()));
                return false;
            }
        }
    }
    for (const QString &charset : all.values(CharsetOption)) {
        if (!knownCharset(charset)) {
            problem = QStringLiteral("unknown character set \"%1\"").arg(printable(charset));
            return false;
        }
    }
    // Example: "1253" passes; "0", "70000" and "greek" are refused with the same message.
    for (const QString &page : all.values(CodePageOption)) {
        bool ok = false;
        const int number = page.toInt(&ok);
        if (!ok || number < 1 || number > 65535) {
            problem = QStringLiteral("--code-page takes a code page number, such as 1253");
            return false;
        }
    }
    // Help and version end before the command is looked at, so "--help" alone succeeds; they still
    // come after the value checks, so "--help --charset=" fails.
    line.help = all.isSet(HelpOption);
    line.version = all.isSet(VersionOption);
    if (line.help || line.version)
        return true;

    const QStringList positional = all.positionalArguments();
    // value(0) is empty when there is no positional argument at all, which gives "no command
    // given".
    const QString c = positional.value(0);
    const QStringList files = positional.mid(1);
    // Only the first problem found is reported. Example: "export a.vcf b.vcf" gives "export needs
    // one file", and "check x" gives "check takes no file".
    if (c.isEmpty())
        problem = QStringLiteral("no command given");
    else if (!Commands.contains(c))
        problem = QStringLiteral("unknown command \"%1\"").arg(printable(c));
    else if (c == Import && files.isEmpty())
        problem = QStringLiteral("import needs one or more files");
    else if (c != Import && c != QLatin1String("check") && files.size() != 1)
        problem = QStringLiteral("%1 needs one file").arg(c);
    else if (c == QLatin1String("check") && !files.isEmpty())
        problem = QStringLiteral("check takes no file");
    if (!problem.isEmpty())
        return false;

    // The command's own parser refuses what the command does not take.
    QCommandLineParser parser;
    // The first parse accepted every option, so the only ones this narrower parser can refuse are
    // --dry-run, --charset and --code-page on a command other than import, which the fixed message
    // names.
    setUp(parser, c);
    if (!parser.parse(args)) {
        problem = QStringLiteral("--dry-run, --charset and --code-page go with import only");
        return false;
    }
    line.command = c;
    line.files = files;
    line.book = parser.value(BookOption);
    if (c == Import) {
        line.dryRun = parser.isSet(DryRunOption);
        line.options.charset = parser.value(CharsetOption);
        // codePage is set only when given, so ReadOptions otherwise keeps its own default; toInt
        // cannot fail here, since parse has already checked the number.
        if (parser.isSet(CodePageOption))
            line.options.codePage = parser.value(CodePageOption).toInt();
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // Must exist before arguments() and applicationDirPath() are used below.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrum-book"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTRUM_VERSION));
    QTextStream out(stdout);
    QTextStream err(stderr);

    CommandLine line;
    QString problem;
    // A wrong command line ends with the usage status before any file is touched.
    if (!parse(QCoreApplication::arguments(), line, problem)) {
        err << "kestrum-book: " << problem << "\nTry kestrum-book --help." << Qt::endl;
        return exitstatus::Usage;
    }
    // When both are given, help wins over version.
    if (line.help) {
        out << Help << Qt::flush;
        return exitstatus::Done;
    }
    if (line.version) {
        out << "kestrum-book " << QCoreApplication::applicationVersion() << Qt::endl;
        return exitstatus::Done;
    }
    // An empty book here means --book was not given, since parse refuses an empty value.
    if (line.book.isEmpty())
        line.book = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Main.mdb"));

    // Each command returns its own exit status, which main passes on unchanged.
    if (line.command == QLatin1String("import"))
        return importContacts({line.book, line.files, line.options, line.dryRun}, out, err);
    if (line.command == QLatin1String("export"))
        return exportContacts(line.book, line.files.first(), out, err);
    if (line.command == QLatin1String("backup"))
        return backupBook(line.book, line.files.first(), out, err);
    if (line.command == QLatin1String("restore"))
        return restoreBook(line.book, line.files.first(), out, err);
    // parse lets through no other command, so the only one left here is check.
    return checkBook(line.book, out, err);
}
