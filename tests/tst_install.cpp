// The per-user install as a user makes it (cmake --install into a prefix, or
// staged under DESTDIR): the program folder with the phone book beside the
// programs, the links in bin, the desktop files; the installed program started
// through its link; the first install taking the quick-start book along, a second
// install that keeps the book; the uninstall, with the bridge's autostart entry;
// the set-up that stops, saying what to install, when it cannot install packages.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

namespace {

const QString ProgramFolder = QStringLiteral("lib/kestrum");
const QString InstalledList = QStringLiteral("share/kestrum/installed-files");

// The programs this build made; the companions are installed when they are built.
QStringList builtPrograms()
{
    QStringList built;
    for (const char *name : {"kestrum", "kestrum-book", "kestrum-tel"})
        if (QFileInfo(QDir(QStringLiteral(BUILD_DIR)).filePath(QLatin1String(name))).isExecutable())
            built << QLatin1String(name);
    return built;
}

struct Run {
    int code = -1;
    QString output;
};

Run run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess p;
    p.setProcessEnvironment(environment);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    Run result;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
    } else if (p.exitStatus() == QProcess::NormalExit) {
        result.code = p.exitCode();
    }
    result.output = QString::fromLocal8Bit(p.readAll());
    return result;
}

QByteArray bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList lines(const QString &path)
{
    return QString::fromUtf8(bytes(path)).split(u'\n', Qt::SkipEmptyParts);
}

// Runs SQL on a phone book; the count of contacts after it, or -1 when the book cannot be read.
int contactsAfter(const QString &book, const char *sql = "")
{
    sqlite3 *db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(QFile::encodeName(book).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
        && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) {
        sqlite3_stmt *q = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM TableT", -1, &q, nullptr) == SQLITE_OK
            && sqlite3_step(q) == SQLITE_ROW)
            count = sqlite3_column_int(q, 0);
        sqlite3_finalize(q);
    }
    sqlite3_close(db);
    return count;
}

// The contacts of a phone book in table order, a line each.
QStringList contacts(const QString &book)
{
    QStringList rows;
    sqlite3 *db = nullptr;
    sqlite3_stmt *q = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(book).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db,
                              "SELECT Id || '|' || Surname || '|' || Name || '|' || Phone1 FROM TableT ORDER BY rowid",
                              -1, &q, nullptr)
               == SQLITE_OK)
        while (sqlite3_step(q) == SQLITE_ROW)
            rows << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q, 0)));
    sqlite3_finalize(q);
    sqlite3_close(db);
    return rows;
}

const char *const AddContact = "INSERT INTO TableT VALUES (1, 'Adams', 'Ann', '2310111222', '-', '-', '-', '01/01/26')";

} // namespace

class Install : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void installsTheTree_data();
    void installsTheTree();
    void programStartedThroughItsLinkOpensTheBookBesideIt();
    void secondInstallUpgradesAndKeepsTheBook_data();
    void secondInstallUpgradesAndKeepsTheBook();
    void uninstallLeavesTheBook();
    void firstInstallTakesTheQuickStartBook_data();
    void firstInstallTakesTheQuickStartBook();
    void uninstallRemovesTheBridgesAutostartEntry_data();
    void uninstallRemovesTheBridgesAutostartEntry();
    void setupWithoutRootOrSudoSaysWhatToInstall();

private:
    // Installs the build into the prefix, staged under destdir when one is given, with
    // quickStart as the built program's book (by default one that is not there);
    // returns where the tree lies, or an empty text when the install failed.
    QString install(const QString &prefix, const QString &destdir = QString(), const QString &quickStart = QString());
    QString path(const QString &relative) const { return QDir(m_dir->path()).filePath(relative); }

    QTemporaryDir *m_dir = nullptr;
};

void Install::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
}

void Install::cleanup()
{
    delete m_dir;
}

QString Install::install(const QString &prefix, const QString &destdir, const QString &quickStart)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DESTDIR"));
    if (!destdir.isEmpty())
        environment.insert(QStringLiteral("DESTDIR"), destdir);
    // The install script itself, as cmake --install runs it, told which book the quick start left.
    const QString book = quickStart.isEmpty() ? path(QStringLiteral("no-quick-start/Main.mdb")) : quickStart;
    const Run r =
        run(QStringLiteral(CMAKE_COMMAND),
            {QStringLiteral("-DCMAKE_INSTALL_PREFIX=") + prefix, QStringLiteral("-DKESTRUM_QUICK_START_BOOK=") + book,
             QStringLiteral("-P"), QStringLiteral(BUILD_DIR "/cmake_install.cmake")},
            environment);
    if (r.code != 0) {
        qWarning("%s", qPrintable(r.output));
        return QString();
    }
    return destdir + prefix;
}

void Install::installsTheTree_data()
{
    QTest::addColumn<bool>("staged");
    QTest::newRow("into the prefix") << false;
    QTest::newRow("staged under DESTDIR") << true;
}

void Install::installsTheTree()
{
    QFETCH(bool, staged);
    const QString prefix = staged ? QStringLiteral("/home/someone/.local") : path(QStringLiteral("home/.local"));
    const QString root = install(prefix, staged ? path(QStringLiteral("stage")) : QString());
    QVERIFY(!root.isEmpty());
    const QDir tree(root);

    const QStringList programs = builtPrograms();
    QVERIFY(programs.contains(QStringLiteral("kestrum")));
    for (const QString &program : programs) {
        const QFileInfo installed(tree.filePath(ProgramFolder + u'/' + program));
        QVERIFY2(installed.isExecutable() && !installed.isSymLink(), qPrintable(program));
        // bin holds a link that leads to the program in its folder, also in a staged tree.
        const QFileInfo link(tree.filePath(QStringLiteral("bin/") + program));
        QVERIFY2(link.isSymLink(), qPrintable(program));
        QCOMPARE(link.canonicalFilePath(), installed.canonicalFilePath());
    }
    // A new, empty phone book beside the programs.
    QCOMPARE(contactsAfter(tree.filePath(ProgramFolder + QStringLiteral("/Main.mdb"))), 0);

    // The menu entry names the program by its installed path (without the staging folder).
    const QStringList entry = lines(tree.filePath(QStringLiteral("share/applications/org.example.kestrum.desktop")));
    QVERIFY(entry.contains(QStringLiteral("Exec=\"%1/bin/kestrum\"").arg(prefix)));
    QVERIFY(entry.contains(QStringLiteral("Icon=org.example.kestrum")));
    QVERIFY(QFileInfo(tree.filePath(QStringLiteral("share/metainfo/org.example.kestrum.metainfo.xml"))).isFile());
    const QString icons = tree.filePath(QStringLiteral("share/icons/hicolor/"));
    QVERIFY(QFileInfo(icons + QStringLiteral("scalable/apps/org.example.kestrum.svg")).isFile());
    for (int size : {48, 256}) {
        const QImage icon(icons + QStringLiteral("%1x%1/apps/org.example.kestrum.png").arg(size));
        QCOMPARE(icon.size(), QSize(size, size));
    }
    for (const QString &page : QDir(QStringLiteral(SOURCE_DIR "/docs/man")).entryList({QStringLiteral("*.1")}))
        QVERIFY2(QFileInfo(tree.filePath(QStringLiteral("share/man/man1/") + page)).isFile(), qPrintable(page));

    // The list for the uninstall names what is there, and never the phone book.
    const QStringList listed = lines(tree.filePath(InstalledList));
    QVERIFY(listed.contains(QStringLiteral("bin/kestrum")));
    QVERIFY(!listed.contains(ProgramFolder + QStringLiteral("/Main.mdb")));
    for (const QString &file : listed)
        QVERIFY2(QFileInfo(tree.filePath(file)).isFile(), qPrintable(file));
}

void Install::programStartedThroughItsLinkOpensTheBookBesideIt()
{
    const QString root = install(path(QStringLiteral("home/.local")));
    QVERIFY(!root.isEmpty());
    const QString book = QFileInfo(root + u'/' + ProgramFolder + QStringLiteral("/Main.mdb")).canonicalFilePath();
    QVERIFY(!book.isEmpty());

    // Started by its link from an unrelated folder, as the menu or a shell starts it.
    QDir(m_dir->path()).mkdir(QStringLiteral("work"));
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(path(QStringLiteral("work")));
    program.start(root + QStringLiteral("/bin/kestrum"), {});
    QVERIFY(program.waitForStarted());

    // The running program holds the book of its own folder open.
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(program.processId()));
    auto holdsBook = [&] {
        for (const QFileInfo &fd : descriptors.entryInfoList(QDir::Files | QDir::System))
            if (fd.symLinkTarget() == book)
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(holdsBook(), 30000);
    QCOMPARE(program.state(), QProcess::Running);
    program.kill();
    program.waitForFinished();

    QVERIFY(!QFile::exists(root + QStringLiteral("/bin/Main.mdb")));
    QVERIFY(!QFile::exists(path(QStringLiteral("work/Main.mdb"))));
}

void Install::secondInstallUpgradesAndKeepsTheBook_data()
{
    QTest::addColumn<QString>("book");
    QTest::newRow("the book with a contact") << QStringLiteral("file");
    QTest::newRow("a link to a book elsewhere") << QStringLiteral("link");
    QTest::newRow("a link that leads nowhere") << QStringLiteral("dangling");
}

void Install::secondInstallUpgradesAndKeepsTheBook()
{
    QFETCH(QString, book);
    const QString prefix = path(QStringLiteral("home/.local"));
    const QString root = install(prefix);
    QVERIFY(!root.isEmpty());
    const QDir folder(root + u'/' + ProgramFolder);
    const QString bookPath = folder.filePath(QStringLiteral("Main.mdb"));

    const QString elsewhere = path(QStringLiteral("Main-elsewhere.mdb"));
    if (book == QLatin1String("file")) {
        QCOMPARE(contactsAfter(bookPath, AddContact), 1);
    } else if (book == QLatin1String("link")) {
        QVERIFY(QFile::rename(bookPath, elsewhere));
        QCOMPARE(contactsAfter(elsewhere, AddContact), 1);
        QVERIFY(QFile::link(elsewhere, bookPath));
    } else {
        QVERIFY(QFile::remove(bookPath));
        QVERIFY(QFile::link(elsewhere, bookPath));
    }
    const QByteArray bookBefore = bytes(bookPath);
    const QString linkBefore = QFileInfo(bookPath).symLinkTarget();

    // Programs from an older install: changed files in the program folder.
    QMap<QString, QByteArray> current;
    for (const QString &program : builtPrograms()) {
        QFile f(folder.filePath(program));
        current[program] = bytes(f.fileName());
        QVERIFY(f.open(QIODevice::Append));
        f.write("an older version");
    }

    QCOMPARE(install(prefix), root);
    for (const QString &program : builtPrograms())
        QVERIFY2(bytes(folder.filePath(program)) == current[program], qPrintable(program + " was not upgraded"));
    QCOMPARE(bytes(bookPath), bookBefore);
    QCOMPARE(QFileInfo(bookPath).symLinkTarget(), linkBefore);
    // A link that led nowhere still does: no book is made behind it.
    QCOMPARE(QFile::exists(elsewhere), book == QLatin1String("link"));
}

void Install::uninstallLeavesTheBook()
{
    const QString prefix = path(QStringLiteral("home/.local"));
    const QString root = install(prefix);
    QVERIFY(!root.isEmpty());
    const QDir folder(root + u'/' + ProgramFolder);
    const QString book = folder.filePath(QStringLiteral("Main.mdb"));
    QCOMPARE(contactsAfter(book, AddContact), 1);
    const QByteArray bookBefore = bytes(book);
    // The user's own link to a modem, kept with the book.
    QVERIFY(QFile::link(QStringLiteral("/dev/ttyACM0"), folder.filePath(QStringLiteral("com5"))));
    const QStringList installed = lines(root + u'/' + InstalledList);
    QVERIFY(!installed.isEmpty());

    const Run r = run(QStringLiteral("/bin/bash"), {QStringLiteral(SOURCE_DIR "/scripts/uninstall"), prefix},
                      QProcessEnvironment::systemEnvironment());
    QCOMPARE(r.code, 0);
    QVERIFY2(r.output.contains(book), qPrintable(r.output));
    for (const QString &file : installed)
        QVERIFY2(!QFileInfo(root + u'/' + file).exists() && !QFileInfo(root + u'/' + file).isSymLink(),
                 qPrintable(file));
    QCOMPARE(bytes(book), bookBefore);
    QVERIFY(QFileInfo(folder.filePath(QStringLiteral("com5"))).isSymLink());

    // Nothing is left to remove: the script says so and fails.
    const Run again = run(QStringLiteral("/bin/bash"), {QStringLiteral(SOURCE_DIR "/scripts/uninstall"), prefix},
                          QProcessEnvironment::systemEnvironment());
    QVERIFY(again.code != 0);
    QCOMPARE(bytes(book), bookBefore);
}

void Install::firstInstallTakesTheQuickStartBook_data()
{
    QTest::addColumn<QString>("quickStart");
    QTest::addColumn<bool>("installedBefore");
    QTest::addColumn<bool>("staged");
    QTest::addColumn<int>("contacts");
    QTest::newRow("contacts: taken along") << QStringLiteral("contacts") << false << false << 2;
    QTest::newRow("empty: a new book") << QStringLiteral("empty") << false << false << 0;
    QTest::newRow("none: a new book") << QString() << false << false << 0;
    QTest::newRow("not a phone book: a new book") << QStringLiteral("garbage") << false << false << 0;
    QTest::newRow("a later install keeps the installed book") << QStringLiteral("contacts") << true << false << 1;
    QTest::newRow("staged under DESTDIR: a new book") << QStringLiteral("contacts") << false << true << 0;
}

void Install::firstInstallTakesTheQuickStartBook()
{
    QFETCH(QString, quickStart);
    QFETCH(bool, installedBefore);
    QFETCH(bool, staged);
    QFETCH(int, contacts);
    const QString prefix = path(QStringLiteral("home/.local"));
    const QString destdir = staged ? path(QStringLiteral("stage")) : QString();
    const QString book = destdir + prefix + u'/' + ProgramFolder + QStringLiteral("/Main.mdb");
    if (installedBefore) {
        QVERIFY(!install(prefix).isEmpty());
        QCOMPARE(contactsAfter(book, AddContact), 1);
    }

    // The book the built program used in the quick start.
    QDir(m_dir->path()).mkdir(QStringLiteral("build"));
    const QString built = path(QStringLiteral("build/Main.mdb"));
    if (quickStart == QLatin1String("garbage")) {
        QFile f(built);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a phone book");
    } else if (!quickStart.isEmpty()) {
        QVERIFY(QFile::copy(QStringLiteral(BUILD_DIR "/Main.mdb"), built));
        QVERIFY(QFile::setPermissions(built, QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(contactsAfter(built, "DELETE FROM TableT"), 0);
        if (quickStart == QLatin1String("contacts"))
            QCOMPARE(contactsAfter(built,
                                   "INSERT INTO TableT VALUES (1, 'Adams', 'Ann', '1', '-', '-', '-', '01/01/26');"
                                   "INSERT INTO TableT VALUES (2, 'Brown', 'Bob', '2', '-', '-', '-', '02/01/26')"),
                     2);
    }
    const QByteArray builtBefore = bytes(built);

    QCOMPARE(install(prefix, destdir, built), destdir + prefix);
    QCOMPARE(contactsAfter(book), contacts);
    if (contacts == 2)
        QCOMPARE(::contacts(book), QStringList({"1|Adams|Ann|1", "2|Brown|Bob|2"}));
    // The quick-start book itself stays as it was.
    QCOMPARE(bytes(built), builtBefore);
    QVERIFY(!lines(destdir + prefix + u'/' + InstalledList).contains(ProgramFolder + QStringLiteral("/Main.mdb")));
}

void Install::uninstallRemovesTheBridgesAutostartEntry_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("bridgeHere");
    QTest::newRow("the bridge installed here") << QStringLiteral("home/.local") << true;
    QTest::newRow("installed where the path needs quotes") << QStringLiteral("home/my $files & 100%/.local") << true;
    QTest::newRow("a bridge elsewhere: kept") << QStringLiteral("home/.local") << false;
}

void Install::uninstallRemovesTheBridgesAutostartEntry()
{
    QFETCH(QString, prefix);
    QFETCH(bool, bridgeHere);
    if (!builtPrograms().contains(QStringLiteral("kestrum-tel")))
        QSKIP("kestrum-tel is not built");
    const QString root = install(path(prefix));
    QVERIFY(!root.isEmpty());
    const QString book = root + u'/' + ProgramFolder + QStringLiteral("/Main.mdb");
    const QByteArray bookBefore = bytes(book);

    // The entry as the bridge writes it, started through its link in bin or from the build.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    const QString bridge =
        bridgeHere ? root + QStringLiteral("/bin/kestrum-tel") : QStringLiteral(BUILD_DIR "/kestrum-tel");
    const Run wrote = run(bridge, {QStringLiteral("--install-autostart")}, environment);
    QCOMPARE(wrote.code, 0);
    const QString entry = path(QStringLiteral("config/autostart/kestrum-tel.desktop"));
    QVERIFY(QFileInfo(entry).isFile());
    const QByteArray entryBefore = bytes(entry);

    const Run r =
        run(QStringLiteral("/bin/bash"), {QStringLiteral(SOURCE_DIR "/scripts/uninstall"), path(prefix)}, environment);
    QCOMPARE(r.code, 0);
    QCOMPARE(QFileInfo::exists(entry), !bridgeHere);
    if (!bridgeHere)
        QCOMPARE(bytes(entry), entryBefore);
    QCOMPARE(bytes(book), bookBefore);
}

void Install::setupWithoutRootOrSudoSaysWhatToInstall()
{
    // A user's machine where every package is missing, the user is not root and sudo refuses;
    // cmake only notes that it ran.
    const QDir bin(path(QStringLiteral("bin")));
    QVERIFY(QDir().mkpath(bin.path()));
    const QString ran = path(QStringLiteral("ran"));
    const QList<std::pair<QString, QByteArray>> tools{
        {QStringLiteral("dpkg-query"), "exit 1\n"},
        {QStringLiteral("id"), "echo 1000\n"},
        {QStringLiteral("sudo"), "echo 'someone is not in the sudoers file.' >&2; exit 1\n"},
        {QStringLiteral("cmake"), "echo cmake >> '" + QFile::encodeName(ran) + "'\n"},
        {QStringLiteral("apt-get"), "echo apt-get >> '" + QFile::encodeName(ran) + "'\n"},
    };
    for (const auto &[name, body] : tools) {
        QFile tool(bin.filePath(name));
        QVERIFY(tool.open(QIODevice::WriteOnly));
        tool.write("#!/bin/sh\n" + body);
        tool.close();
        QVERIFY(tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), bin.path() + u':' + environment.value(QStringLiteral("PATH")));

    for (const char *script : {"run", "test"}) {
        QProcess p;
        p.setProcessEnvironment(environment);
        p.start(QStringLiteral("/bin/bash"), {QStringLiteral(SOURCE_DIR "/scripts/") + QLatin1String(script)});
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(p.exitCode() != 0, qPrintable(err));
        // One line to run as root, then the script again.
        const QStringList install = err.split(u'\n').filter(QStringLiteral("apt-get install"));
        QCOMPARE(install.size(), 1);
        QVERIFY2(install[0].contains(QStringLiteral(" qt6-base-dev"))
                     && install[0].contains(QStringLiteral(" qt6-wayland")),
                 qPrintable(install[0]));
        // The tests' own packages only where the tests are built.
        QCOMPARE(install[0].contains(QStringLiteral(" fonts-urw-base35")), QLatin1String(script) == "test");
        QVERIFY2(
            err.contains(QStringLiteral("run scripts/") + QLatin1String(script) + QStringLiteral(" again as yourself")),
            qPrintable(err));
    }
    // Nothing was built and nothing installed.
    QVERIFY(!QFile::exists(ran));
}

QTEST_GUILESS_MAIN(Install)
#include "tst_install.moc"
