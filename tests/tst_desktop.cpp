// The program on the desktop: what a screen reader finds in every window (a name
// for every control it can reach, the list read as the fields it shows), and the
// windows' icons.
#include "TestSupport.h"
#include "data/PhoneRecord.h"
#include "dialer/frmDIALER.h"
#include "windows/frmMain.h"
#include "windows/frmadd.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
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

QTEST_MAIN(Desktop)
#include "tst_desktop.moc"
