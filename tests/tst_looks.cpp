// Every window as drawn: no control sticks out of its window or frame, and no
// caption is cut off in the fonts this machine has.
#include "TestSupport.h"

#include <QAbstractButton>
#include <QLabel>
#include <QStyleOptionButton>
#include <QtTest>

using namespace testing;

class Looks : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void everythingFits_data();
    void everythingFits();

private:
    ProgramFolder *m_folder = nullptr;
    Seams *m_seams = nullptr;
};

void Looks::init()
{
    m_folder = new ProgramFolder;
    m_folder->makeBook({row(1, "Adams", "Ann", "2310111222"), row(2, "Taylor", "Tom", "2101234567")});
    m_seams = new Seams;
    QCOMPARE(start(*m_folder), 0);
}

void Looks::cleanup()
{
    stop();
    QTest::qWait(1);
    delete m_seams;
    delete m_folder;
}

void Looks::everythingFits_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("main") << QStringLiteral("main");
    QTest::newRow("entry, new record") << QStringLiteral("new");
    QTest::newRow("entry, editing") << QStringLiteral("edit");
    QTest::newRow("dialer") << QStringLiteral("dialer");
    QTest::newRow("About") << QStringLiteral("about");
}

void Looks::everythingFits()
{
    QFETCH(QString, window);
    QWidget *shown = openWindow(window);
    QVERIFY(shown && shown->isVisible());

    for (QWidget *w : shown->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(shown) || w->isWindow())
            continue;
        const QString what = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                       : w->objectName();
        // Controls placed on the window or in a frame stay inside it.
        if (w->parentWidget() == shown || w->parentWidget()->parentWidget() == shown) {
            QVERIFY2(w->parentWidget()->rect().contains(w->geometry()), qPrintable(what + " sticks out"));
        }
        if (auto *label = qobject_cast<QLabel *>(w); label && !label->text().isEmpty()) {
            const QRect room = label->contentsRect();
            const QFontMetrics fm = label->fontMetrics();
            QVERIFY2(fm.horizontalAdvance(label->text()) <= room.width(), qPrintable(what + " is cut off"));
            QVERIFY2(fm.height() <= room.height(), qPrintable(what + " is cut off"));
        } else if (auto *button = qobject_cast<QPushButton *>(w)) {
            QStyleOptionButton option;
            option.initFrom(button);
            const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            const QString caption = QString(button->text()).remove(QLatin1Char('&'));
            QVERIFY2(button->fontMetrics().horizontalAdvance(caption) <= room.width(),
                     qPrintable(what + " is cut off"));
        }
    }
}

QTEST_MAIN(Looks)
#include "tst_looks.moc"
