// Renders each window of Kestrum to a PNG, offscreen, for a look at the layout.
// Usage: kestrum_shots OUTPUT_FOLDER
#include "Main.h"
#include "MessageBox.h"
#include "Module.h"
#include "Schema.h"
#include "frmMain.h"

#include <QApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <cstdio>

namespace {

struct Contact {
    const char *surname, *name, *home, *job, *mobile, *address, *date;
};

void makeBook(const QString &path, int count)
{
    static const Contact people[] = {
        {"Taylor", "Tom", "2101234567", "2107654321", "6971234567", "Odos Ermou 12, Athens", "11/12/26"},
        {"Adams", "Ann", "2310111222", "", "6944000111", "Tsimiski 4, Thessaloniki", "12/12/26"},
        {"Papadopoulou", "Eleni", "2610999888", "2610777666", "", "Patras", "01/12/26"},
        {"Smith", "John", "02079460000", "", "07700900123", "London", "30/11/26"},
        {"Nikolaou", "Kostas", "2810222333", "2810444555", "6977888999", "Heraklion", "28/11/26"},
    };
    const QString blank = QString(22, ' ') + '-';
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "shots");
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        q.exec(QString::fromLatin1(kestrum::CreateTableSql));
        db.transaction();
        q.prepare("INSERT INTO TableT VALUES (?,?,?,?,?,?,?,?)");
        for (int i = 0; i < count; ++i) {
            const Contact &c = people[i % 5];
            q.addBindValue(i + 1);
            for (const char *t : {c.surname, c.name, c.home, c.job, c.mobile, c.address, c.date})
                q.addBindValue(*t ? QString::fromUtf8(t) + (i >= 5 && t == c.surname ? QString::number(i) : QString())
                                  : blank);
            q.exec();
        }
        db.commit();
    }
    QSqlDatabase::removeDatabase("shots");
}

void save(QWidget *w, const QString &file)
{
    QApplication::processEvents();
    if (w->grab().save(file))
        std::printf("%s\n", qPrintable(file));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots");
    QDir().mkpath(out);
    ui::setMsgBoxHandler([](const QString &, ui::Buttons, const QString &) { return ui::Answer::OK; });

    for (int count : {0, 40}) {
        QTemporaryDir dir;
        makeBook(QDir(dir.path()).filePath("Main.mdb"), count);
        if (Module::Main(dir.path()) != 0)
            return 1;
        frmMain *main = frmMain::instance();
        save(main, QDir(out).filePath(count ? "main.png" : "main-empty.png"));
        Module::Unload();
    }
    return 0;
}
