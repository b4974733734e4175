#include "windows/frmMain.h"

#include "data/Loading.h"
#include "data/Module.h"
#include "ordering/ColumnOrders.h"
#include "ordering/Searching.h"
#include "ordering/Sorting.h"
#include "windows/ContactListModel.h"
#include "windows/FieldLayout.h"
#include "windows/Main.h"
#include "windows/controls/MessageBox.h"
#include "windows/controls/Program.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>

using namespace kestrum;

namespace {

const QString SansSerif = QStringLiteral("MS Sans Serif");
const QColor Rust(192, 64, 0);
const QColor ListBackground(255, 224, 192);
// How long after a read the orders by every column start to be made.
constexpr int OrdersDelayMs = 250;
// Column widths of the display list in twips; the Id column is never seen.
constexpr std::array<int, fieldmap::ColumnCount> ColumnWidths{0, 1780, 1770, 1600, 1600, 1570, 2000, 900};

ui::Button *button(const QString &caption, double points, bool bold, QWidget *parent)
{
    auto *b = new ui::Button(caption, parent);
    b->setFont(ui::font(SansSerif, points, bold));
    return b;
}

// Narrows the letter spacing of a caption a little where a wider stand-in for
// the window's font would not fit it in its label; other captions are untouched.
void fitCaption(QLabel *label)
{
    QFont f = label->font();
    for (int spacing = 99; spacing >= 90; --spacing) {
        if (QFontMetrics(f).horizontalAdvance(label->text()) <= label->contentsRect().width())
            break;
        f.setLetterSpacing(QFont::PercentageSpacing, spacing);
    }
    label->setFont(f);
}

} // namespace

frmMain::frmMain()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Kestrum"));
    ui::setFixedInnerSize(this, 9195, 5445);
    setFont(ui::font(SansSerif, 8.25));
    ui::setColours(this, Rust, Qt::white);

    auto name = [](QWidget *w, const char *n) { w->setObjectName(QLatin1String(n)); };

    // The controls by the window's layout table: place and size in twips, font size in points.
    struct LabelRow {
        QLabel *frmMain::*label;
        const char *name;
        const char *caption;
        QRect place;
        bool bold;
    };
    const LabelRow labels[] = {
        {&frmMain::Label1, "Label1", "Sort by:", {240, 120, 855, 255}, true},
        {&frmMain::Label2, "Label2", "Search by:", {2520, 120, 1215, 255}, true},
        {&frmMain::Label3, "Label3", "Font Size :", {3120, 4800, 1215, 375}, false},
    };
    for (const LabelRow &row : labels) {
        QLabel *l = ui::label(QString::fromLatin1(row.caption), this);
        name(l, row.name);
        ui::place(l, row.place.x(), row.place.y(), row.place.width(), row.place.height());
        l->setFont(ui::font(SansSerif, 9.75, row.bold));
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setFocusPolicy(Qt::NoFocus);
        this->*row.label = l;
    }

    struct ComboRow {
        ui::ComboBox *frmMain::*combo;
        const char *name;
        QRect place;
        const char *tooltip;
    };
    const ComboRow combos[] = {
        {&frmMain::cmb_Sort, "cmb_Sort", {1080, 120, 1215, 315}, ""},
        {&frmMain::cmb_Search, "cmb_Search", {3720, 120, 1095, 315}, "Type of Search"},
        {&frmMain::cmb_Font, "cmb_Font", {4200, 4800, 855, 315}, ""},
    };
    for (const ComboRow &row : combos) {
        auto *c = new ui::ComboBox(this);
        name(c, row.name);
        ui::place(c, row.place.x(), row.place.y(), row.place.width(), row.place.height());
        c->setToolTip(QString::fromLatin1(row.tooltip));
        this->*row.combo = c;
    }
    cmb_Sort->setEnabled(false);

    struct ButtonRow {
        ui::Button *frmMain::*button;
        const char *name;
        const char *caption;
        QRect place;
        double points;
        bool bold;
        const char *tooltip;
        void (frmMain::*click)();
    };
    const ButtonRow buttons[] = {
        {&frmMain::cmd_Del_All,
         "cmd_Del_All",
         "Del all",
         {7920, 120, 1095, 375},
         12,
         true,
         "",
         &frmMain::cmd_Del_All_Click},
        {&frmMain::cmd_New,
         "cmd_New",
         "&New",
         {120, 4800, 855, 375},
         12,
         true,
         "Add new record",
         &frmMain::cmd_New_Click},
        {&frmMain::cmd_Edit,
         "cmd_Edit",
         "Edi&t",
         {1080, 4800, 855, 375},
         12,
         true,
         "Change the selected record",
         &frmMain::cmd_Edit_Click},
        {&frmMain::cmd_Delete,
         "cmd_Delete",
         "&Del",
         {2040, 4800, 855, 375},
         12,
         true,
         "Del the selected record",
         &frmMain::cmd_Delete_Click},
        {&frmMain::cmd_dial, "cmd_dial", "Dial", {5280, 4800, 1095, 375}, 13.5, false, "", &frmMain::cmd_dial_Click},
        {&frmMain::cmd_About,
         "cmd_About",
         "&About",
         {6600, 4800, 1095, 375},
         13.5,
         false,
         "Exit Zudaz Adadozi",
         &frmMain::cmd_About_Click},
        {&frmMain::cmd_Exit,
         "cmd_Exit",
         "&Exit",
         {7920, 4800, 1095, 360},
         13.5,
         false,
         "Exit Zudaz Adadozi",
         &frmMain::cmd_Exit_Click},
    };
    for (const ButtonRow &row : buttons) {
        ui::Button *b = button(QString::fromUtf8(row.caption), row.points, row.bold, this);
        name(b, row.name);
        ui::place(b, row.place.x(), row.place.y(), row.place.width(), row.place.height());
        b->setToolTip(QString::fromLatin1(row.tooltip));
        connect(b, &QPushButton::clicked, this, row.click);
        this->*row.button = b;
    }

    txt_Search = new ui::TextBox(this);
    name(txt_Search, "txt_Search");
    ui::place(txt_Search, 5160, 120, 2415, 375);
    txt_Search->setFont(ui::font(SansSerif, 9.75));
    txt_Search->setEnabled(false);

    m_model = new ContactListModel(lst_Main(1), this);
    lstView = new QTreeView(this);
    name(lstView, "lst_Main");
    ui::place(lstView, 120, 720, 8895, 3975);
    lstView->setModel(m_model);
    lstView->setRootIsDecorated(false);
    lstView->setItemsExpandable(false);
    lstView->setUniformRowHeights(true);
    lstView->setAllColumnsShowFocus(true);
    lstView->setSelectionMode(QAbstractItemView::SingleSelection);
    lstView->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstView->setSortingEnabled(false);
    lstView->setTextElideMode(Qt::ElideRight);
    lstView->setFont(ui::font(SansSerif, 12));
    {
        QPalette p = lstView->palette();
        p.setColor(QPalette::Base, ListBackground);
        p.setColor(QPalette::Text, Qt::black);
        lstView->setPalette(p);
    }
    QHeaderView *header = lstView->header();
    header->setMinimumSectionSize(0);
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    header->setSectionsClickable(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setFont(ui::font(SansSerif, 8.25));
    for (int c = 0; c < fieldmap::ColumnCount; ++c)
        header->resizeSection(c, ui::twips(ColumnWidths[size_t(c)]));
    connect(lstView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid())
                    lst_Main(1).setSelectedItem(current.row() + 1);
            });
    // The highlighted row is always the current item, and the only one highlighted. A row
    // highlighted another way than by making it current (a screen reader's selection, a
    // selection made by program) becomes the current item; a Ctrl+click that takes the
    // highlight off the current row, or a click beside the rows, gives it back.
    connect(lstView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected) {
                // While a handler changes the list, the rows on screen may be old ones:
                // the list is shown afresh, its current item highlighted, when it is done.
                if (m_updates > 0) {
                    showList();
                    return;
                }
                const int current = lst_Main(1).SelectedItem();
                for (const QModelIndex &i : selected.indexes()) {
                    if (i.row() != current - 1 && i.row() < m_model->rowCount()) {
                        lst_Main(1).setSelectedItem(i.row() + 1);
                        showList();
                        return;
                    }
                }
                if (current < 1 || current > m_model->rowCount())
                    return;
                const QItemSelectionModel *selection = lstView->selectionModel();
                if (!selection->isRowSelected(current - 1)
                    || selection->selectedIndexes().size() != m_model->columnCount())
                    showList();
            });

    for (QLabel *l : {Label1, Label2, Label3})
        fitCaption(l);

    ui::nameForReaders(cmb_Sort, QStringLiteral("Sort by"), Label1);
    ui::nameForReaders(cmb_Search, QStringLiteral("Search by"), Label2);
    ui::nameForReaders(txt_Search, QStringLiteral("Search for"));
    ui::nameForReaders(cmb_Font, QStringLiteral("Font Size"), Label3);
    ui::nameForReaders(lstView, QStringLiteral("Contacts"));

    // Tab order: the list, the drop-downs and search box, then the buttons.
    const QList<QWidget *> order{lstView,    cmb_Sort,    cmb_Search, txt_Search, cmd_New,  cmd_Edit,
                                 cmd_Delete, cmd_Del_All, cmd_About,  cmd_Exit,   cmb_Font, cmd_dial};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(cmb_Sort, &ui::ComboBox::click, this, &frmMain::Sort);
    connect(cmb_Search, &ui::ComboBox::click, this, &frmMain::cmb_Search_Click);
    connect(txt_Search, &ui::TextBox::change, this, &frmMain::Search);
    connect(cmb_Font, &ui::ComboBox::click, this, &frmMain::cmb_Font_Click);

    m_ordersTimer.setSingleShot(true);
    connect(&m_ordersTimer, &QTimer::timeout, this, &frmMain::prepareOrders);
}

frmMain::~frmMain()
{
    m_quickCheck.reset();
    // The view and its model read the lists: let them go first, and end nothing while closing.
    m_unloading = true;
    hide();
    delete lstView;
    delete m_model;
}

void frmMain::Form_Load()
{
    // The list reaches the view once, at the end, laid out in the font chosen here.
    const OneUpdate update(this);
    cmb_Search->fill(fieldlayout::searchChoiceTexts());
    cmb_Sort->fill(fieldlayout::choiceTexts());
    cmb_Font->fill({"8", "10", "12", "14", "18", "24"});
    lst_Main(1).Clear();
    showList();
    StoreInList0();
    if (Module::DatabaseEmpty) {
        Module::EditMode = false;
    } else {
        cmb_Search->setListIndex(fieldlayout::ShowAllChoice);
        cmb_Font->setListIndex(0);
        Sort();
    }
    if (Module::DatabaseEmpty)
        cmb_Search->setEnabled(false);
}

void frmMain::StoreInList0()
{
    (void)loadMaster();
}

bool frmMain::loadMaster()
{
    bool foundNone = false;
    if (Status e = loadMasterList(Module::MainDatabase(), lst_Main(0), foundNone)) {
        Module::fatal(*e);
        return false;
    }
    if (foundNone)
        Module::DatabaseEmpty = true;
    // A little after the list is shown: a user does not sort within the first moments.
    if (!m_ordersTimer.isActive())
        m_ordersTimer.start(OrdersDelayMs);
    return true;
}

void frmMain::prepareOrders()
{
    // One column per turn of the event loop: a key or click waits for one sort at most.
    const ContactTable &table = *lst_Main(0).table();
    if (table.size() > ColumnOrders::IndexedRows)
        return;
    ColumnOrders &orders = ColumnOrders::of(table);
    for (int column = 1; column < fieldmap::ColumnCount; ++column) {
        if (!orders.hasOrder(column) || !orders.hasRanks(column)) {
            orders.prepare(column);
            m_ordersTimer.start(0);
            return;
        }
    }
}

bool frmMain::readAgain()
{
    txt_Search->setTextByProgram(QString());
    if (!loadMaster())
        return false;
    // What the table holds now, also when another program filled an empty one.
    Module::DatabaseEmpty = lst_Main(0).isEmpty();
    Module::ReloadPending = true;
    Search();
    return true;
}

bool frmMain::showChangedElsewhere()
{
    // Another file put in the book's place is opened, with the checks made at start.
    const bool replaced = Module::MainDatabase().fileReplaced();
    if (replaced) {
        if (Status e = Module::openBookAgain()) {
            Module::fatal(*e);
            return false;
        }
    }
    if (!readAgain())
        return false;
    showListNow();
    ui::msgBox(replaced ? QStringLiteral("The phone book file was replaced by another program. Kestrum has opened "
                                         "the new file and read it again; nothing was written.")
                        : QStringLiteral("The phone book was changed by another program. The list has been read "
                                         "again."));
    return true;
}

void frmMain::Sort()
{
    const int choice = cmb_Sort->listIndex();
    // The program always chooses a column first; with none there is nothing to order by.
    if (choice < 0 || choice >= fieldmap::DataColumns)
        return;
    ListControl &display = lst_Main(1);
    const int column = fieldlayout::columnOfChoice(choice);
    // A list already in order and fresh from the master list is left as it is (and
    // remembered as such); the first item becomes current either way.
    if (m_sorted.same(made(column)) || !rebuildFromMaster(display, sortedOrder(display, column), lst_Main(0))) {
        display.setSelectedItem(1);
        m_sorted = made(column);
    }
    showList();
}

void frmMain::Search()
{
    ListControl &display = lst_Main(1);
    const int choice = cmb_Search->listIndex();
    if (!txt_Search->text().isEmpty()) {
        if (choice >= 0 && choice < fieldmap::DataColumns) {
            display.setCurrent(
                searchPosition(display, fieldlayout::columnOfChoice(choice), txt_Search->text(), display.current()));
        }
    } else if (cmb_Sort->isEnabled() || Module::ReloadPending) {
        if (!m_allShown.same(made(0)))
            display.assign(lst_Main(0));
        cmb_Sort->setListIndex(0);
        Sort();
        m_allShown = made(0);
        Module::ReloadPending = false;
    } else {
        // Search mode with an empty box: back to the first item (an empty list has none).
        display.setSelectedItem(1);
    }
    showList();
    cmb_Search->setEnabled(!Module::DatabaseEmpty);
}

void frmMain::cmb_Search_Click()
{
    const int choice = cmb_Search->listIndex();
    if (choice < 0)
        return;
    const OneUpdate update(this);
    if (choice != fieldlayout::ShowAllChoice) {
        cmb_Sort->setListIndex(choice);
        txt_Search->setEnabled(true);
        cmb_Sort->setEnabled(false);
        txt_Search->takeFocus();
    } else {
        txt_Search->setTextByProgram(QString());
        txt_Search->setEnabled(false);
        cmb_Sort->setEnabled(true);
        Search();
        // The display list is already first in the tab order.
    }
}

void frmMain::cmb_Font_Click()
{
    bool ok = false;
    const double points = cmb_Font->currentText().toDouble(&ok);
    if (!ok)
        return;
    QFont f = lstView->font();
    f.setPointSizeF(points);
    lstView->setFont(f);
}

void frmMain::cmd_Exit_Click()
{
    if (ui::msgBox(QStringLiteral(" Are you sure you want to exit program?"), ui::Buttons::OKCancel,
                   QStringLiteral("Exit"))
        == ui::Answer::OK)
        ui::program::end(0);
}

void frmMain::closeEvent(QCloseEvent *event)
{
    // The close box ends the program at once, without asking.
    event->accept();
    if (!m_unloading)
        ui::program::end(0);
}

void frmMain::keyPressEvent(QKeyEvent *event)
{
    // Enter presses the command button that has the focus, as Space does; the window
    // has no default button, so Enter elsewhere does nothing.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (auto *focused = qobject_cast<QPushButton *>(focusWidget())) {
            event->accept();
            focused->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void frmMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        ui::centre(this);
        lstView->setFocus(Qt::OtherFocusReason);
    }
}

void frmMain::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (m_quickCheck)
        return;
    // After the first paint, on a thread of its own: the window is never kept waiting.
    // The window waits for that thread before it goes, so the answer finds it here.
    m_quickCheck = std::make_unique<QuickCheck>();
    m_quickCheck->start(Module::MainDatabase().path(), [this](const QStringList &problems) {
        if (!problems.isEmpty())
            QMetaObject::invokeMethod(this, &frmMain::showDamage, Qt::QueuedConnection);
    });
}

void frmMain::showDamage()
{
    ui::msgBox(QStringLiteral("The phone book file is damaged: a check of it found errors. Kestrum goes on with "
                              "it as it is. See what is wrong with the command\nkestrum-book check\nand put a "
                              "backup in its place with\nkestrum-book restore FILE"));
}

void frmMain::setCurrentItem(int position)
{
    lst_Main(1).setSelectedItem(position);
    showList();
}

frmMain::OneUpdate::OneUpdate(frmMain *main)
    : m_main(main)
{
    if (main != nullptr)
        ++main->m_updates;
}

frmMain::OneUpdate::~OneUpdate()
{
    frmMain *main = m_main.data(); // the window may be gone: the program ended meanwhile
    if (main == nullptr || --main->m_updates > 0 || !main->m_listPending)
        return;
    main->showListNow();
}

void frmMain::showList()
{
    if (m_updates > 0) {
        m_listPending = true;
        return;
    }
    showListNow();
}

void frmMain::showListNow()
{
    m_listPending = false;
    // Every change of the display list's items reaches the view here, in one reset,
    // before the handler that made it returns to the event loop.
    m_model->sync();
    const int current = lst_Main(1).SelectedItem();
    if (current < 1)
        return;
    const QModelIndex index = m_model->index(current - 1, 1);
    lstView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    lstView->scrollTo(index);
}
