// The program on the desktop: what a screen reader finds in every window (a name
// for every control it can reach, the list read as the fields it shows), the
// windows' icons, the built program's command line, and its main window in a real
// X11 and Wayland session, matched to the menu entry.
#include "TestSupport.h"
#include "data/PhoneRecord.h"
#include "dialer/frmDIALER.h"
#include "windows/frmMain.h"
#include "windows/frmadd.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace testing;
using kestrum::blankMarker;

namespace {

// The name a screen reader gives a control. On Linux Qt names a drop-down by its
// current item, as GTK does, and the reader takes the label tied to it instead.
QString readerName(QAccessibleInterface *control)
{
    if (control->role() != QAccessible::ComboBox)
        return control->text(QAccessible::Name).trimmed();
    const auto labels = control->relations(QAccessible::Label);
    return labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name).trimmed();
}

bool isFocusable(QAccessibleInterface *control)
{
    auto *widget = qobject_cast<QWidget *>(control->object());
    return control->state().focusable || (widget && widget->focusPolicy() != Qt::NoFocus);
}

// Walks the accessibility tree below a window: the focusable controls it meets, and
// those without a name. A control's own parts (a drop-down's list, a list's cells)
// are not walked into.
void walk(QAccessibleInterface *node, QList<QObject *> &reached, QStringList &nameless)
{
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface *child = node->child(i);
        QVERIFY(child);
        if (isFocusable(child)) {
            reached << child->object();
            if (readerName(child).isEmpty())
                nameless << (child->object() ? child->object()->objectName() : QStringLiteral("?"));
        }
        const QAccessible::Role role = child->role();
        if (role != QAccessible::ComboBox && role != QAccessible::List && role != QAccessible::Tree
            && role != QAccessible::Table)
            CHECKED(walk(child, reached, nameless));
    }
}

// A widget that belongs to a drop-down or a list rather than being a control itself.
bool isPartOfControl(const QWidget *w, const QWidget *window)
{
    for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QComboBox *>(p) || qobject_cast<const QAbstractItemView *>(p))
            return true;
    return false;
}

const QString Blank = blankMarker();

// The environment of a text console: no display of either kind, no platform chosen.
QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_SOCKET"})
        environment.remove(QLatin1String(name));
    return environment;
}

// The value of a key of the built menu entry.
QString entryValue(const QString &key)
{
    QFile entry(QStringLiteral(KESTRUM_DESKTOP_ENTRY));
    if (!entry.open(QIODevice::ReadOnly))
        return QString();
    for (const QString &line : QString::fromUtf8(entry.readAll()).split(u'\n'))
        if (line.startsWith(key + u'='))
            return line.mid(key.size() + 1);
    return QString();
}

// Runs a tool to its end; its standard output.
QString output(const QString &tool, const QStringList &arguments)
{
    QProcess p;
    p.start(tool, arguments);
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

} // namespace

class Desktop : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void everyFocusableControlHasAName_data();
    void everyFocusableControlHasAName();
    void controlsAreNamedByTheirLabels_data();
    void controlsAreNamedByTheirLabels();
    void listReadsTheFieldsWithoutIdOrBlanks();
    void windowIcons();
    void commandLine_data();
    void commandLine();
    void windowMatchesTheMenuEntry_data();
    void windowMatchesTheMenuEntry();

private:
    void startOn(const QList<Row> &rows);
    ProgramFolder *m_folder = nullptr;
    Seams *m_seams = nullptr;
};

void Desktop::init()
{
    m_folder = new ProgramFolder;
    m_seams = new Seams;
}

void Desktop::cleanup()
{
    stop();
    QTest::qWait(1);
    delete m_seams;
    delete m_folder;
}

void Desktop::startOn(const QList<Row> &rows)
{
    m_folder->makeBook(rows);
    QCOMPARE(start(*m_folder), 0);
}

void Desktop::everyFocusableControlHasAName_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("empty");
    QTest::newRow("main") << QStringLiteral("main") << false;
    // Nothing is chosen in the drop-downs of an empty phone book.
    QTest::newRow("main, empty book") << QStringLiteral("main") << true;
    QTest::newRow("entry, new record") << QStringLiteral("new") << false;
    QTest::newRow("entry, editing") << QStringLiteral("edit") << false;
    QTest::newRow("dialer") << QStringLiteral("dialer") << false;
    QTest::newRow("About") << QStringLiteral("about") << false;
}

void Desktop::everyFocusableControlHasAName()
{
    QFETCH(QString, window);
    QFETCH(bool, empty);
    startOn(empty ? QList<Row>{} : QList<Row>{row(1, "Adams", "Ann")});
    QWidget *shown = openWindow(window);
    QVERIFY(shown && shown->isVisible());

    QList<QObject *> reached;
    QStringList nameless;
    CHECKED(walk(QAccessible::queryAccessibleInterface(shown), reached, nameless));
    QVERIFY2(nameless.isEmpty(), qPrintable(QStringLiteral("without a name: ") + nameless.join(u' ')));
    // The walk reached every control that takes the focus.
    for (QWidget *w : shown->findChildren<QWidget *>()) {
        if (w->focusPolicy() != Qt::NoFocus && !isPartOfControl(w, shown))
            QVERIFY2(reached.contains(w), qPrintable(w->objectName() + " not reached"));
    }
}

void Desktop::controlsAreNamedByTheirLabels_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    const QString main = QStringLiteral("main");
    QTest::newRow("sort") << main << "cmb_Sort"
                          << "Sort by";
    QTest::newRow("search column") << main << "cmb_Search"
                                   << "Search by";
    QTest::newRow("search box") << main << "txt_Search"
                                << "Search for";
    QTest::newRow("font size") << main << "cmb_Font"
                               << "Font Size";
    QTest::newRow("list") << main << "lst_Main"
                          << "Contacts";
    // Each entry box is named by the caption shown beside it.
    const QStringList captions{"ID", "Name", "Surname", "Home Phone", "Job Phone", "Mobile Phone", "Address", "Date"};
    for (int i = 0; i < captions.size(); ++i)
        QTest::addRow("entry box %d", i) << QStringLiteral("new") << QStringLiteral("txt_infos%1").arg(i)
                                         << captions[i];
    const QString dialer = QStringLiteral("dialer");
    QTest::newRow("dial choice") << dialer << "cmb_Dialer"
                                 << "Dial him/her at";
    QTest::newRow("port") << dialer << "txt_com"
                          << "Com port";
    QTest::newRow("number") << dialer << "txtDialer"
                            << "Number";
}

void Desktop::controlsAreNamedByTheirLabels()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QString, name);
    startOn({row(1, "Adams", "Ann")});
    QWidget *shown = openWindow(window);
    auto *w = shown->findChild<QWidget *>(control);
    QVERIFY(w);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    if (iface->role() == QAccessible::ComboBox) {
        // Named for readers that take the name, and tied to the label shown beside it.
        QCOMPARE(w->accessibleName(), name);
        QVERIFY2(readerName(iface).startsWith(name), qPrintable(readerName(iface)));
    } else {
        QCOMPARE(readerName(iface), name);
    }
}

void Desktop::listReadsTheFieldsWithoutIdOrBlanks()
{
    startOn({row(1, "Brown", Blank, Blank, "555", Blank, "Leeds", "01/01/26"),
             row(2, "Adams", "Ann", "2310111222", Blank, "6944000111", Blank, "12/12/26")});
    frmMain *main = frmMain::instance();
    QAccessibleTableInterface *table = QAccessible::queryAccessibleInterface(main->lstView)->tableInterface();
    QVERIFY(table);
    auto spokenRow = [table](int r) {
        QStringList texts;
        for (int c = 0; c < table->columnCount(); ++c)
            texts << table->cellAt(r, c)->text(QAccessible::Name).trimmed();
        return texts;
    };
    // Sorted by surname, as shown; the Id and the blank markers read as nothing.
    QCOMPARE(spokenRow(0), QStringList({"", "Adams", "Ann", "2310111222", "", "6944000111", "", "12/12/26"}));
    QCOMPARE(spokenRow(1), QStringList({"", "Brown", "", "", "555", "", "Leeds", "01/01/26"}));
    QStringList headers;
    for (int c = 0; c < table->columnCount(); ++c)
        headers << QAccessible::queryAccessibleInterface(main->lstView)->child(c)->text(QAccessible::Name).trimmed();
    QCOMPARE(headers,
             QStringList({"", "Surname", "Name", "Home Phone", "Job Phone", "Mobile Phone", "Address", "Date"}));
    // What is shown is unchanged: the Id and the marker itself.
    const QAbstractItemModel *model = main->lstView->model();
    QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("1"));
    QCOMPARE(model->index(1, 2).data().toString(), Blank);
}

void Desktop::windowIcons()
{
    startOn({row(1, "Adams", "Ann")});
    auto hasProgramIcon = [](QWidget *w) {
        const QList<QSize> sizes = w->windowIcon().availableSizes();
        return sizes.contains(QSize(48, 48)) && sizes.contains(QSize(256, 256));
    };
    for (const char *window : {"main", "new", "about"})
        QVERIFY2(hasProgramIcon(openWindow(QLatin1String(window))), window);
    // The dialer keeps a blank icon of its own.
    QWidget *dialer = openWindow(QStringLiteral("dialer"));
    QVERIFY(!hasProgramIcon(dialer));
    const QImage picture = dialer->windowIcon().pixmap(16, 16).toImage();
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            QCOMPARE(qAlpha(picture.pixel(x, y)), 0);
}

void Desktop::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("display");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("out");
    QTest::addColumn<QString>("err");
    const QString book = QStringLiteral(BUILD_DIR "/Main.mdb");
    QTest::newRow("--help") << QStringList{"--help"} << QString() << 0
                            << QStringList{"Usage: kestrum", book, "kestrum-book", "kestrum-tel", "man kestrum"}
                            << QString();
    QTest::newRow("--version") << QStringList{"--version"} << QString() << 0
                               << QStringList{"Kestrum " KESTRUM_VERSION, "the Kestrum authors", "MIT License"}
                               << QString();
    QTest::newRow("no display") << QStringList() << QString() << 1 << QStringList() << "needs a graphical session";
    QTest::newRow("a display that is not there")
        << QStringList() << QStringLiteral(":4242") << 1 << QStringList() << "display :4242 could not be opened";
}

void Desktop::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, display);
    QFETCH(int, code);
    QFETCH(QStringList, out);
    QFETCH(QString, err);
    QProcessEnvironment environment = withoutDisplay();
    if (!display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), display);
    QProcess p;
    p.setProcessEnvironment(environment);
    p.start(QStringLiteral(KESTRUM), arguments);
    QVERIFY(p.waitForFinished(30000));
    const QString stdOut = QString::fromLocal8Bit(p.readAllStandardOutput());
    const QString stdErr = QString::fromLocal8Bit(p.readAllStandardError());
    // It ends by itself, with no crash and no page of the window system's text.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), code);
    for (const QString &text : out)
        QVERIFY2(stdOut.contains(text), qPrintable(text + " is not in: " + stdOut));
    if (err.isEmpty()) {
        QCOMPARE(stdErr, QString());
    } else {
        QVERIFY2(stdErr.startsWith(QStringLiteral("kestrum: ")) && stdErr.contains(err), qPrintable(stdErr));
        QCOMPARE(stdErr.count(u'\n'), 1);
    }
}

void Desktop::windowMatchesTheMenuEntry_data()
{
    QTest::addColumn<QString>("session");
    QTest::newRow("X11 (Xvfb)") << QStringLiteral("x11");
    QTest::newRow("Wayland (weston, headless)") << QStringLiteral("wayland");
}

void Desktop::windowMatchesTheMenuEntry()
{
    QFETCH(QString, session);
    const bool x11 = session == QLatin1String("x11");
    const QString server = QStandardPaths::findExecutable(x11 ? QStringLiteral("Xvfb") : QStringLiteral("weston"));
    QVERIFY2(!server.isEmpty(), x11 ? "Xvfb (Debian package xvfb) is missing" : "weston is missing");

    // The built program in a folder of its own, with a book no other copy holds.
    m_folder->makeBook({row(1, "Adams", "Ann")});
    const QString program = QDir(m_folder->path()).filePath(QStringLiteral("kestrum"));
    QVERIFY(QFile::copy(QStringLiteral(KESTRUM), program));
    QTemporaryDir runtime;
    QVERIFY(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment environment = withoutDisplay();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());

    QProcess display;
    display.setProcessEnvironment(environment);
    QString displayName;
    if (x11) {
        // Xvfb writes its display number once it takes connections; -noreset keeps it from
        // resetting (and refusing connections for a moment) when its last client leaves.
        display.start(server, {"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
        QTRY_VERIFY_WITH_TIMEOUT(display.canReadLine(), 20000);
        displayName = u':' + QString::fromLatin1(display.readLine()).trimmed();
        environment.insert(QStringLiteral("DISPLAY"), displayName);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The display answers a client before the program is started on it.
        const QStringList root{"-display", displayName, "-root"};
        QTRY_VERIFY_WITH_TIMEOUT(output(QStringLiteral("xwininfo"), root).contains(QStringLiteral("IsViewable")),
                                 20000);
    } else {
        displayName = QStringLiteral("kestrum-test");
        // The kiosk shell and no input method: no helper programs of the compositor's own.
        const QString config = QDir(runtime.path()).filePath(QStringLiteral("weston.ini"));
        QFile ini(config);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[input-method]\npath=\n");
        ini.close();
        display.start(server, {"--backend=headless-backend.so", "--shell=kiosk-shell.so", "--config=" + config,
                               "--socket=" + displayName, "--idle-time=0"});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QDir(runtime.path()).filePath(displayName)), 20000);
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), displayName);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        // The client's side of the conversation, on its standard error.
        environment.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    }
    QVERIFY2(display.state() == QProcess::Running, qPrintable(display.readAllStandardError()));

    // libxkbcommon-x11 strndup()s counted strings from the X server, which AddressSanitizer's
    // strict string checks (scripts/test --sanitize) take for a read past their end.
    QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), asan.replace(QStringLiteral("strict_string_checks=1"),
                                                                    QStringLiteral("strict_string_checks=0")));
    QProcess kestrum;
    kestrum.setProcessEnvironment(environment);
    kestrum.start(program, {});
    QVERIFY(kestrum.waitForStarted());
    QString seen;
    if (x11) {
        // The main window is mapped, and the dock groups it under the entry by its class.
        const QStringList where{"-display", displayName, "-name", "Kestrum"};
        auto shown = [&] {
            return kestrum.state() != QProcess::Running
                   || output(QStringLiteral("xwininfo"), where).contains(QStringLiteral("IsViewable"));
        };
        QTRY_VERIFY_WITH_TIMEOUT(shown(), 20000);
        QVERIFY2(kestrum.state() == QProcess::Running, qPrintable(kestrum.readAllStandardError().left(2000)));
        seen = output(QStringLiteral("xprop"), where + QStringList{"WM_CLASS"});
        QVERIFY2(seen.contains(QStringLiteral("\"%1\"\n").arg(entryValue(QStringLiteral("StartupWMClass")))),
                 qPrintable(seen));
    } else {
        // The main window asks for its title and the entry's name as its app id, is
        // configured by the compositor and puts a picture on the screen.
        auto shown = [&] {
            seen += QString::fromLocal8Bit(kestrum.readAllStandardError());
            if (kestrum.state() != QProcess::Running)
                return true;
            const qsizetype configured = seen.indexOf(QStringLiteral(".ack_configure("));
            return seen.contains(QStringLiteral(".set_title(\"Kestrum\")")) && configured >= 0
                   && seen.indexOf(QStringLiteral(".attach(wl_buffer@"), configured) >= 0;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(shown(), qPrintable(seen.right(2000)), 20000);
        QVERIFY2(kestrum.state() == QProcess::Running, qPrintable(seen.right(2000)));
        const QString entryName = QFileInfo(QStringLiteral(KESTRUM_DESKTOP_ENTRY)).completeBaseName();
        QVERIFY(seen.contains(QStringLiteral(".set_app_id(\"%1\")").arg(entryName)));
    }
    QCOMPARE(kestrum.state(), QProcess::Running);
    kestrum.kill();
    kestrum.waitForFinished();
    // Asked to end, the compositor ends its own helpers too.
    display.terminate();
    if (!display.waitForFinished(10000))
        display.kill();
}

QTEST_MAIN(Desktop)
#include "tst_desktop.moc"
