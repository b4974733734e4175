// What the list on screen shows, against what the rules predict from the table,
// through random runs of the user's commands in the real windows.
#include "TestSupport.h"
#include "data/Module.h"
#include "data/PhoneRecord.h"
#include "windows/FieldLayout.h"
#include "windows/frmMain.h"
#include "windows/frmadd.h"

#include <QAccessible>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>

using namespace testing;

namespace {

const QString Blank = kestrum::blankMarker();

// Character-code order of two texts, written out here rather than taken from the program.
bool before(const QString &a, const QString &b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](QChar x, QChar y) { return x.unicode() < y.unicode(); });
}

// The texts of one row as the list shows them: Id, then the seven fields.
QStringList shownTexts(const Row &r)
{
    return QStringList{QString::number(r.Id)} + r.texts;
}

// What the user must see, worked out from the rules alone.
struct Expected {
    QList<Row> table;      // the phone book, in table order
    QList<Row> display;    // the list's rows, top to bottom
    int current = 0;       // 1-based; 0 when the list is empty
    int sortChoice = -1;   // what the sort drop-down shows
    int searchChoice = -1; // the search column while searching, else -1
    QString searchText;
    bool sortEnabled = false;

    void sortBy(int choice)
    {
        // Stable, by the whole text of the column; the texts are the table's.
        std::stable_sort(display.begin(), display.end(),
                         [&](const Row &a, const Row &b) { return before(a.texts[choice], b.texts[choice]); });
        sortChoice = choice;
        current = display.isEmpty() ? 0 : 1;
    }
    void showAll()
    {
        display = table;
        sortBy(0);
    }
    void search()
    {
        // The last item equal to the text, else the first after it, else the last.
        const int n = int(display.size());
        for (int i = 1; i <= n; ++i) {
            const QString &f = display[i - 1].texts[searchChoice];
            if (before(f, searchText))
                current = std::min(i + 1, n);
            else if (f == searchText)
                current = i;
        }
    }
    void remove(int id)
    {
        // The later records move down one Id each.
        table.removeAt(id - 1);
        for (int i = id - 1; i < table.size(); ++i)
            table[i].Id = i + 1;
    }
};

// What the view was last told: the model's rows as read at its last signal. A
// change the view is never told of leaves this, and the pixels, as they were.
class ToldRows : public QObject {
public:
    explicit ToldRows(QAbstractItemModel *model)
        : m_model(model)
    {
        read();
        connect(model, &QAbstractItemModel::modelReset, this, &ToldRows::read);
        connect(model, &QAbstractItemModel::layoutChanged, this, &ToldRows::read);
        connect(model, &QAbstractItemModel::dataChanged, this, &ToldRows::read);
        connect(model, &QAbstractItemModel::rowsInserted, this, &ToldRows::read);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &ToldRows::read);
    }
    QList<QStringList> rows;

private:
    void read()
    {
        rows.clear();
        for (int r = 0; r < m_model->rowCount(); ++r) {
            QStringList texts;
            for (int c = 0; c < m_model->columnCount(); ++c)
                texts << m_model->index(r, c).data().toString();
            rows << texts;
        }
    }
    QAbstractItemModel *m_model;
};

// Picks an item of a drop-down as the user does from its list.
void choose(QComboBox *combo, int index)
{
    QVERIFY(combo->isVisible() && combo->isEnabled());
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// Clicks the row of the list at a 0-based position, scrolled into view first.
void clickRow(int row)
{
    QTreeView *view = mainWindow()->lstView;
    const QModelIndex index = view->model()->index(row, 1);
    view->scrollTo(index);
    const QRect rect = view->visualRect(index);
    QVERIFY(rect.isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
}

// Enters a box of the entry window by a click and replaces its text.
void retype(int box, const QString &text)
{
    ui::TextBox *b = entry()->txt_infos(box);
    QTest::mouseClick(b, Qt::LeftButton);
    QTest::keyClick(b, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(b, Qt::Key_Backspace);
    typeKeys(b, text);
}

// Compares the screen with what is expected; returns what differs, or nothing.
QString differences(const Expected &e, const ToldRows &told, const ProgramFolder &folder)
{
    frmMain *w = mainWindow();
    QTreeView *view = w->lstView;
    QStringList out;
    if (folder.rows() != e.table)
        out << QStringLiteral("the table differs");
    QList<QStringList> expectedRows;
    for (const Row &r : e.display)
        expectedRows << shownTexts(r);
    if (told.rows != expectedRows) {
        QStringList shown;
        for (const QStringList &r : told.rows)
            shown << r.value(1);
        QStringList wanted;
        for (const Row &r : e.display)
            wanted << r.texts[0];
        out << QStringLiteral("the list shows [%1], expected [%2]").arg(shown.join(", "), wanted.join(", "));
    }
    // The rows the view lays out, walked as the user moves down them.
    int laidOut = 0;
    for (QModelIndex i = view->model()->index(0, 1); i.isValid(); i = view->indexBelow(i))
        ++laidOut;
    if (laidOut != e.display.size())
        out << QStringLiteral("the view lays out %1 rows, expected %2").arg(laidOut).arg(e.display.size());
    const QModelIndexList selected = view->selectionModel()->selectedRows();
    // One whole row highlighted, and no cell of another.
    const bool oneRow = view->selectionModel()->selectedIndexes().size() == view->model()->columnCount();
    const int highlighted = selected.size() == 1 && oneRow ? selected[0].row() + 1 : (selected.isEmpty() ? 0 : -1);
    if (highlighted != e.current || (e.current > 0 && view->currentIndex().row() != e.current - 1))
        out << QStringLiteral("row %1 is highlighted, expected %2").arg(highlighted).arg(e.current);
    if (w->lst_Main(1).SelectedItem() != e.current)
        out << QStringLiteral("the program's current item is %1, expected %2")
                   .arg(w->lst_Main(1).SelectedItem())
                   .arg(e.current);
    if (w->cmb_Sort->currentIndex() != e.sortChoice || w->cmb_Sort->isEnabled() != e.sortEnabled)
        out << QStringLiteral("the sort drop-down shows %1 (%2)")
                   .arg(w->cmb_Sort->currentText(), w->cmb_Sort->isEnabled() ? "enabled" : "disabled");
    if (w->txt_Search->isEnabled() != (e.searchChoice >= 0) || w->txt_Search->text() != e.searchText)
        out << QStringLiteral("the search box holds \"%1\"").arg(w->txt_Search->text());
    if (w->cmb_Search->isEnabled() != !e.table.isEmpty())
        out << QStringLiteral("the search drop-down is wrongly %1").arg(w->cmb_Search->isEnabled() ? "on" : "off");
    return out.join(QStringLiteral("; "));
}

// One random run: a book, then steps, each checked against the screen.
class Run {
public:
    explicit Run(quint32 seed)
        : m_rng(seed)
    { }

    QList<Row> book()
    {
        QList<Row> rows;
        switch (m_rng.bounded(4)) {
        case 0:
            return rows;
        case 1:
            return {row(1, pick(Surnames), pick(Names), pick(Phones))};
        case 2: // already in surname order, so that show-all gives the table order
            for (const char *s : {"Adams", "Brown", "Clark", "Davis"})
                rows << row(int(rows.size()) + 1, s, pick(Names), pick(Phones));
            return rows;
        default:
            for (int i = 0, n = 2 + int(m_rng.bounded(7)); i < n; ++i)
                rows << row(i + 1, pick(Surnames), pick(Names), pick(Phones), pick(Phones), pick(Phones),
                            pick(Addresses), pick(Dates));
            return rows;
        }
    }

    // Does one random step on the screen and in e; returns its name. A check that fails
    // inside ends the run once the step is done.
    QString step(Expected &e)
    {
        frmMain *w = mainWindow();
        switch (m_rng.bounded(12)) {
        case 0:
            return newRecords(e);
        case 1:
            return edit(e);
        case 2:
        case 3:
            return del(e);
        case 4:
            return m_rng.bounded(3) == 0 ? delAll(e) : clickAny(e);
        case 5:
            if (!e.sortEnabled)
                return clickAny(e);
            {
                const int c = int(m_rng.bounded(7));
                choose(w->cmb_Sort, c);
                e.sortBy(c);
                return QStringLiteral("sort by %1").arg(c);
            }
        case 6: {
            if (e.table.isEmpty())
                return clickAny(e);
            const int c = int(m_rng.bounded(7));
            choose(w->cmb_Search, c);
            e.sortBy(c);
            e.sortEnabled = false;
            e.searchChoice = c;
            return QStringLiteral("search by %1").arg(c);
        }
        case 7:
        case 8:
            return typeSearch(e);
        case 9: {
            if (e.table.isEmpty())
                return clickAny(e);
            choose(w->cmb_Search, kestrum::fieldlayout::ShowAllChoice);
            showAllChoice(e);
            return QStringLiteral("show all");
        }
        case 10:
            return selectAny(e);
        default:
            return clickAny(e);
        }
    }

private:
    inline static const QStringList Surnames{"Adams", "Brown", "Clark", "adams", "Άλφα", "Brown", "Ab", ""};
    inline static const QStringList Names{"Ann", "Bob", ""};
    inline static const QStringList Phones{"123", "45", "0123", ""};
    inline static const QStringList Addresses{"Elm St", "1 Oak"};
    inline static const QStringList Dates{"01/12/99", "02/01/00", "15/06/05"};

    QString pick(const QStringList &from) { return from[int(m_rng.bounded(int(from.size())))]; }

    static void showAllChoice(Expected &e)
    {
        e.searchText.clear();
        e.searchChoice = -1;
        e.sortEnabled = true;
        e.showAll();
    }

    QString clickAny(Expected &e)
    {
        if (e.display.isEmpty())
            return QStringLiteral("nothing");
        const int r = int(m_rng.bounded(int(e.display.size())));
        clickRow(r);
        e.current = r + 1;
        return QStringLiteral("click row %1").arg(r + 1);
    }

    // Highlights a row without clicking it: as a screen reader does, through the list's
    // table or a cell's toggle action, or through the view's selection. What is highlighted
    // is what Edit, Del and Dial act on, and only one row is.
    QString selectAny(Expected &e)
    {
        if (e.display.isEmpty())
            return QStringLiteral("nothing");
        QTreeView *view = mainWindow()->lstView;
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view);
        QAccessibleTableInterface *table = list ? list->tableInterface() : nullptr;
        if (!table)
            return QStringLiteral("no table for screen readers");
        const int r = int(m_rng.bounded(int(e.display.size())));
        switch (m_rng.bounded(5)) {
        case 0:
            table->selectRow(r);
            e.current = r + 1;
            return QStringLiteral("reader selects row %1").arg(r + 1);
        case 1: {
            // Toggling a cell of the current row takes the highlight off; it comes back.
            QAccessibleInterface *cell = table->cellAt(r, 1 + int(m_rng.bounded(7)));
            if (!cell || !cell->actionInterface())
                return QStringLiteral("no cell for screen readers");
            cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
            e.current = r + 1;
            return QStringLiteral("reader toggles a cell of row %1").arg(r + 1);
        }
        case 2:
            table->unselectRow(e.current - 1);
            return QStringLiteral("reader unselects the current row");
        case 3:
            view->selectionModel()->select(view->model()->index(r, 2), QItemSelectionModel::Select);
            e.current = r + 1;
            return QStringLiteral("one cell of row %1 selected").arg(r + 1);
        default:
            view->selectionModel()->select(view->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
            e.current = r + 1;
            return QStringLiteral("row %1 selected").arg(r + 1);
        }
    }

    QString typeSearch(Expected &e)
    {
        if (e.searchChoice < 0)
            return clickAny(e);
        ui::TextBox *box = mainWindow()->txt_Search;
        if (!e.searchText.isEmpty() && m_rng.bounded(3) == 0) {
            QTest::keyClick(box, Qt::Key_End);
            QTest::keyClick(box, Qt::Key_Backspace);
            e.searchText.chop(1);
            if (e.searchText.isEmpty())
                e.current = e.display.isEmpty() ? 0 : 1;
            else
                e.search();
            return QStringLiteral("backspace");
        }
        const QString typed = pick({"A", "B", "b", "C", "1", "4", "0", "Ά", " ", "Z"});
        QTest::keyClick(box, Qt::Key_End);
        typeKeys(box, typed);
        e.searchText += typed;
        e.search();
        return QStringLiteral("type %1").arg(typed);
    }

    QString del(Expected &e)
    {
        frmMain *w = mainWindow();
        Seams seams;
        const bool cancel = m_rng.bounded(6) == 0;
        if (cancel)
            seams.answer(ui::Answer::Cancel);
        click(w->cmd_Delete);
        if (e.display.isEmpty())
            return QStringLiteral("Del on an empty list");
        if (cancel)
            return QStringLiteral("Del, cancelled");
        const int id = e.display[e.current - 1].Id;
        e.remove(id);
        // The search box is emptied; the list is shown whole again, by surname.
        e.searchText.clear();
        e.showAll();
        return QStringLiteral("Del Id %1").arg(id);
    }

    QString delAll(Expected &e)
    {
        Seams seams;
        click(mainWindow()->cmd_Del_All);
        if (e.display.isEmpty())
            return QStringLiteral("Del all on an empty list");
        e.table.clear();
        e.searchText.clear();
        e.showAll();
        return QStringLiteral("Del all");
    }

    QString newRecords(Expected &e)
    {
        Seams seams;
        click(mainWindow()->cmd_New);
        frmadd *add = entry();
        if (!QTest::qWaitForWindowActive(add))
            return QStringLiteral("the entry window did not come up");
        const int count = 1 + int(m_rng.bounded(3));
        for (int i = 0; i < count; ++i) {
            const QString name = pick(Names);
            const QString surname = pick(Surnames);
            const QString phone = pick(Phones);
            retype(1, name);
            retype(2, surname);
            retype(3, phone);
            click(add->cmd_Save);
            if (name.isEmpty() && surname.isEmpty() && phone.isEmpty())
                continue;
            const auto blank = [](const QString &t) { return t.isEmpty() ? Blank : t; };
            const bool duplicate = std::any_of(e.table.begin(), e.table.end(), [&](const Row &r) {
                return r.texts[0] == blank(surname) && r.texts[1] == blank(name);
            });
            if (duplicate)
                continue; // nothing written; the boxes keep the texts

            e.table << row(int(e.table.size()) + 1, blank(surname), blank(name), blank(phone), Blank, Blank, Blank,
                           kestrum::todayText());
        }
        click(add->cmd_Main);
        showAllChoice(e);
        return QStringLiteral("New, %1 saved").arg(count);
    }

    QString edit(Expected &e)
    {
        Seams seams;
        click(mainWindow()->cmd_Edit);
        if (e.display.isEmpty())
            return QStringLiteral("Edit on an empty list");
        frmadd *add = entry();
        if (!QTest::qWaitForWindowActive(add))
            return QStringLiteral("the entry window did not come up");
        const int id = e.display[e.current - 1].Id;
        const QString phone = pick({"999", "0", "5"});
        retype(3, phone);
        if (m_rng.bounded(4) == 0) {
            click(add->cmd_cancel);
            showAllChoice(e);
            return QStringLiteral("Edit Id %1, cancelled").arg(id);
        }
        click(add->cmd_Save);
        // Every empty field is saved as the blank marker, and the record is dated today.
        Row &r = e.table[id - 1];
        for (QString &t : r.texts)
            t = t.isEmpty() ? Blank : t;
        r.texts[2] = phone;
        r.texts[6] = kestrum::todayText();
        showAllChoice(e);
        return QStringLiteral("Edit Id %1").arg(id);
    }

    QRandomGenerator m_rng;
};

} // namespace

class ListView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { fixToday(); }
    void cleanup() { stop(); }
    void randomRuns_data();
    void randomRuns();
    void clickedRowIsTheOneDeleted();
    void currentStaysHighlighted();
};

void ListView::randomRuns_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 1; seed <= 40; ++seed)
        QTest::addRow("seed %u", seed) << seed;
}

void ListView::randomRuns()
{
    QFETCH(quint32, seed);
    Run run(seed);
    ProgramFolder folder;
    Expected e;
    e.table = run.book();
    folder.makeBook(e.table);
    {
        Seams seams;
        QCOMPARE(start(folder), 0);
    }
    QVERIFY(QTest::qWaitForWindowActive(mainWindow()));
    if (!e.table.isEmpty()) {
        e.showAll();
        e.sortEnabled = true;
    }
    ToldRows told(mainWindow()->lstView->model());
    QStringList steps{QStringLiteral("start")};
    QString wrong = differences(e, told, folder);
    for (int i = 0; i < 30 && wrong.isEmpty(); ++i) {
        steps << run.step(e);
        if (QTest::currentTestFailed())
            break;
        if (!mainWindow()->isVisible())
            QVERIFY(QTest::qWaitForWindowActive(mainWindow()));
        wrong = differences(e, told, folder);
    }
    if (!wrong.isEmpty())
        QFAIL(qPrintable(QStringLiteral("after %1: %2").arg(steps.join(QStringLiteral(" / ")), wrong)));
}

void ListView::clickedRowIsTheOneDeleted()
{
    // Adams, Brown, Clark, Davis: table order is surname order.
    Started run;
    QVERIFY(run.on({row(1, "Adams", "Ann"), row(2, "Brown", "Bob"), row(3, "Clark", "Cat"), row(4, "Davis", "Dan")}));
    QVERIFY(QTest::qWaitForWindowActive(mainWindow()));
    QTreeView *view = mainWindow()->lstView;
    ToldRows told(view->model());
    const auto shownSurnames = [&] {
        QStringList s;
        for (const QStringList &r : told.rows)
            s << r[1];
        return s;
    };
    const auto clickSurname = [&](const QString &surname) {
        const int r = int(shownSurnames().indexOf(surname));
        QVERIFY(r >= 0);
        CHECKED(clickRow(r));
        QCOMPARE(view->selectionModel()->selectedRows().value(0).siblingAtColumn(1).data().toString(), surname);
    };

    CHECKED(clickSurname("Brown"));
    CHECKED(click(mainWindow()->cmd_Delete));
    QCOMPARE(shownSurnames(), QStringList({"Adams", "Clark", "Davis"}));
    QCOMPARE(run.folder.rows(), QList<Row>({row(1, "Adams", "Ann"), row(2, "Clark", "Cat"), row(3, "Davis", "Dan")}));

    CHECKED(clickSurname("Clark"));
    CHECKED(click(mainWindow()->cmd_Delete));
    QCOMPARE(shownSurnames(), QStringList({"Adams", "Davis"}));
    QCOMPARE(run.folder.rows(), QList<Row>({row(1, "Adams", "Ann"), row(2, "Davis", "Dan")}));
    QCOMPARE(view->selectionModel()->selectedRows().value(0).row(), 0);
}

void ListView::currentStaysHighlighted()
{
    // Taking the highlight off the current row (Ctrl+click), or clicking below the
    // rows, leaves the current row highlighted: Del acts on what is shown.
    Started run;
    QVERIFY(run.on({row(1, "Adams"), row(2, "Brown"), row(3, "Clark")}));
    QTreeView *view = mainWindow()->lstView;
    CHECKED(clickRow(1));
    const QRect second = view->visualRect(view->model()->index(1, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, second.center());
    QCOMPARE(view->selectionModel()->selectedRows().value(0).row(), 1);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(5, view->viewport()->height() - 3));
    QCOMPARE(view->selectionModel()->selectedRows().value(0).row(), 1);
    QCOMPARE(mainWindow()->lst_Main(1).SelectedItem(), 2);
}

QTEST_MAIN(ListView)
#include "tst_listview.moc"
