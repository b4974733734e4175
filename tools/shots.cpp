// Renders each window of Kestrum to a PNG, for a look at the layout:
//   main-empty.png  the main window on an empty phone book
//   main.png        the main window on a phone book of made-up contacts
//   entry-new.png   the entry window after New
//   entry-edit.png  the entry window after Edit
//   dialer.png      the dialer window
//   about.png       the About window
//   main-search.png the main window searching by surname
//   message.png     a message box (the question of Del)
// On a real screen (not the offscreen platform) it also saves main-screen.png,
// the main window as the screen shows it, to compare with main.png.
// Usage: kestrum_shots [OUTPUT_FOLDER]   (default: shots)
#include "data/Module.h"
#include "data/Schema.h"
#include "dialer/frmDIALER.h"
#include "windows/Main.h"
#include "windows/controls/MessageBox.h"
#include "windows/frmAbout.h"
#include "windows/frmMain.h"
#include "windows/frmadd.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariant>

#include <cstdio>

#include <sqlite3.h>

namespace {

struct Contact {
    const char *surname, *name, *home, *job, *mobile, *address, *date;
};

// Made-up people; an empty text is stored as the blank marker, as a save would.
const Contact People[] = {
    {"Taylor", "Tom", "2101234567", "2107654321", "6971234567", "12 Ermou St, Athens", "11/12/26"},
    {"Adams", "Ann", "2310111222", "", "6944000111", "4 Tsimiski St, Thessaloniki", "12/12/26"},
    {"Papadopoulou", "Eleni", "2610999888", "2610777666", "", "Patras", "01/12/26"},
    {"Smith", "John", "02079460000", "", "07700900123", "London", "30/11/26"},
    {"Nikolaou", "Kostas", "2810222333", "2810444555", "6977888999", "Heraklion", "28/11/26"},
    {"Ιωάννου", "Μαρία", "2106543210", "", "6932123456", "Πλάκα, Αθήνα", "05/12/26"},
    {"Brown", "Lucy", "01614960321", "01614960999", "", "Manchester", "02/11/26"},
    {"Georgiou", "Petros", "2421055667", "", "6945556677", "Volos", "19/10/26"},
    {"Miller", "Sam", "", "5550142", "5550199", "", "07/09/26"},
    {"Dimitriou", "Anna", "2651022334", "2651099887", "6981122334", "Ioannina", "15/08/26"},
    {"Clark", "Ben", "01174960555", "", "07700900456", "Bristol", "22/07/26"},
    {"Vlachou", "Sofia", "2831077889", "", "6955443322", "Rethymno", "30/06/26"},
    {"Evans", "Rhys", "02920180111", "02920180222", "", "Cardiff", "14/05/26"},
    {"Karalis", "Nikos", "2510233445", "", "6974433221", "Kavala", "03/04/26"},
    {"Wilson", "Kate", "01314960777", "", "07700900789", "Edinburgh", "21/03/26"},
    {"Angelou", "Dora", "2741066778", "2741066000", "6990011223", "Corinth", "09/02/26"},
    {"Hughes", "Owen", "", "", "07700900321", "", "27/01/26"},
    {"Stavrou", "Yannis", "2231044556", "", "", "Lamia", "16/01/26"},
};

void makeBook(const QString &path, int count)
{
    const QByteArray blank = QByteArray(22, ' ') + '-';
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_exec(db, kestrum::CreateTableSql, nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO TableT VALUES (?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
    for (int i = 0; i < count; ++i) {
        const Contact &c = People[i];
        sqlite3_reset(insert);
        sqlite3_bind_int(insert, 1, i + 1);
        int column = 2;
        for (const char *t : {c.surname, c.name, c.home, c.job, c.mobile, c.address, c.date})
            sqlite3_bind_text(insert, column++, *t ? t : blank.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

class Shots {
public:
    explicit Shots(QString folder)
        : m_folder(std::move(folder))
    { }

    // Saves the window as it draws itself, and on a real screen also as the screen shows it.
    void save(QWidget *window, const QString &name, bool fromScreen = false)
    {
        // Let the window be mapped and painted before it is taken.
        QEventLoop settle;
        QTimer::singleShot(200, &settle, &QEventLoop::quit);
        settle.exec();
        write(window->grab(), name);
        if (fromScreen && QGuiApplication::platformName() != QLatin1String("offscreen")) {
            QScreen *screen = window->screen();
            const QRect inner(window->mapToGlobal(QPoint(0, 0)), window->size());
            write(screen->grabWindow(0, inner.x(), inner.y(), inner.width(), inner.height()),
                  QString(name).replace(QLatin1String(".png"), QLatin1String("-screen.png")));
        }
    }

    bool ok() const { return m_ok; }

private:
    void write(const QPixmap &picture, const QString &name)
    {
        const QString file = QDir(m_folder).filePath(name);
        if (picture.save(file)) {
            std::printf("%s\n", qPrintable(file));
        } else {
            std::fprintf(stderr, "could not write %s\n", qPrintable(file));
            m_ok = false;
        }
    }

    QString m_folder;
    bool m_ok = true;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots");
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "could not make %s\n", qPrintable(out));
        return 1;
    }
    // Every question is answered OK; nothing here asks one.
    ui::setMsgBoxHandler([](const QString &, ui::Buttons, const QString &) { return ui::Answer::OK; });
    Shots shots(out);

    {
        QTemporaryDir dir;
        makeBook(QDir(dir.path()).filePath(QStringLiteral("Main.mdb")), 0);
        if (Module::Main(dir.path()) != 0)
            return 1;
        shots.save(frmMain::instance(), QStringLiteral("main-empty.png"));
        Module::Unload();
    }

    QTemporaryDir dir;
    makeBook(QDir(dir.path()).filePath(QStringLiteral("Main.mdb")), int(std::size(People)));
    if (Module::Main(dir.path()) != 0)
        return 1;
    frmMain *main = frmMain::instance();
    shots.save(main, QStringLiteral("main.png"), true);

    main->cmd_New->press();
    shots.save(frmadd::instance(), QStringLiteral("entry-new.png"));
    frmadd::instance()->cmd_Main->press();

    main->setCurrentItem(2);
    main->cmd_Edit->press();
    shots.save(frmadd::instance(), QStringLiteral("entry-edit.png"));
    frmadd::instance()->cmd_cancel->press();

    main->cmd_dial->press();
    shots.save(frmDIALER::instance(), QStringLiteral("dialer.png"));
    frmDIALER::instance()->QuitButton->press();

    main->cmd_About->press();
    shots.save(frmAbout::instance(), QStringLiteral("about.png"));
    frmAbout::instance()->cmd_OK->press();

    main->cmb_Search->setListIndex(0);
    for (QChar ch : QStringLiteral("Ni"))
        main->txt_Search->insert(QString(ch));
    shots.save(main, QStringLiteral("main-search.png"));

    // The real box, taken once it is up, then answered Cancel.
    ui::setMsgBoxHandler({});
    QTimer::singleShot(300, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shots.save(box, QStringLiteral("message.png"));
            box->buttons().value(1)->click();
        }
    });
    main->cmd_Delete->press();

    Module::Unload();
    return shots.ok() ? 0 : 1;
}
