#include "windows/frmadd.h"

#include "data/Lookup.h"
#include "data/Module.h"
#include "data/Saving.h"
#include "windows/FieldLayout.h"
#include "windows/Main.h"
#include "windows/controls/MessageBox.h"
#include "windows/controls/Program.h"
#include "windows/frmMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>

using namespace kestrum;

namespace {

const QString SansSerif = QStringLiteral("MS Sans Serif");
const QColor WindowBackground(0, 64, 64);
const QColor FrameBackground(128, 64, 64);

ui::Button *button(const QString &caption, const QString &tip, QWidget *parent)
{
    auto *b = new ui::Button(caption, parent);
    b->setFont(ui::font(SansSerif, 12, true));
    b->setToolTip(tip);
    return b;
}

} // namespace

// No close box and no system menu: the window is left only through its buttons.
frmadd::frmadd()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_rs(Module::MainDatabase())
{
    setObjectName(QStringLiteral("frmadd"));
    setWindowTitle(QStringLiteral("Add/Edit"));
    ui::setFixedInnerSize(this, 5460, 5895);
    setFont(ui::font(SansSerif, 8.25));
    ui::setColours(this, WindowBackground);

    frmar = new QGroupBox(this);
    frmar->setObjectName(QStringLiteral("frmar"));
    ui::place(frmar, 360, 240, 4695, 4815);
    ui::setColours(frmar, FrameBackground);
    // An etched edge all round, as a frame has: the style's own group box edge
    // hardly shows on a dark ground and tints the frame's colour.
    frmar->setStyleSheet(QStringLiteral("QGroupBox#frmar { background-color: %1; border: 2px groove palette(dark); "
                                        "margin: 0px; }")
                             .arg(FrameBackground.name()));

    const QColor menuColour = QApplication::palette("QMenu").color(QPalette::Window);
    const QColor tipColour = QApplication::palette().color(QPalette::ToolTipBase);
    for (int i = 0; i < fieldlayout::BoxCount; ++i) {
        const int top = 600 + 480 * i;

        // The label beside box i is the one the field layout pairs with it.
        const int l = fieldlayout::labelOfBox(i);
        QLabel *label = ui::label(fieldlayout::labelCaption(l), frmar);
        label->setObjectName(QStringLiteral("lbl_infos%1").arg(l));
        ui::place(label, 360, top, 1575, 375);
        label->setFont(ui::font(SansSerif, 9.75, true));
        label->setAlignment(Qt::AlignCenter);
        // A single border, drawn sunken as in the other windows.
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setLineWidth(1);
        ui::setColours(label, menuColour);
        label->setFocusPolicy(Qt::NoFocus);
        m_lbl_infos[size_t(l)] = label;

        auto *edit = new ui::TextBox(frmar);
        edit->setObjectName(QStringLiteral("txt_infos%1").arg(i));
        ui::place(edit, 2040, top, 2175, 375);
        edit->setFont(ui::font(SansSerif, 9.75, i == 0));
        ui::setColours(edit, tipColour);
        m_txt_infos[size_t(i)] = edit;
        // A screen reader names the box by its label.
        label->setBuddy(edit);
        connect(edit, &ui::TextBox::gotFocus, this, [this, i] { txt_infos_GotFocus(i); });
    }
    // The Id is the program's to give; the date is shown, not typed.
    txt_infos(0)->setEnabled(false);
    // Greyed, but readable on the pale box as the system's grey text is.
    {
        QPalette p = txt_infos(0)->palette();
        p.setColor(QPalette::Disabled, QPalette::Text, p.color(QPalette::Active, QPalette::Shadow));
        txt_infos(0)->setPalette(p);
    }
    txt_infos(7)->setReadOnly(true);

    cmd_Save = button(QStringLiteral("&Save"), QStringLiteral("Save record"), this);
    cmd_Save->setObjectName(QStringLiteral("cmd_Save"));
    ui::place(cmd_Save, 1440, 5160, 1095, 495);
    cmd_Save->setDefault(true);

    cmd_Main = button(QStringLiteral("&Back"), QStringLiteral("Back to Main form"), this);
    cmd_Main->setObjectName(QStringLiteral("cmd_Main"));
    ui::place(cmd_Main, 2760, 5160, 1095, 495);

    cmd_cancel = button(QStringLiteral("&Cancel"), QStringLiteral("Back to Main form"), this);
    cmd_cancel->setObjectName(QStringLiteral("cmd_cancel"));
    ui::place(cmd_cancel, 2760, 5160, 1095, 495);
    cmd_cancel->setVisible(false);

    // Tab order: the boxes in index order, then Save, Back, Cancel.
    QList<QWidget *> order;
    for (ui::TextBox *b : m_txt_infos)
        order << b;
    order << cmd_Save << cmd_Main << cmd_cancel;
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    frmar->setFocusPolicy(Qt::NoFocus);

    connect(cmd_Save, &QPushButton::clicked, this, &frmadd::cmd_Save_Click);
    connect(cmd_Main, &QPushButton::clicked, this, &frmadd::cmd_Main_Click);
    connect(cmd_cancel, &QPushButton::clicked, this, &frmadd::cmd_cancel_Click);
    Form_Load();
}

frmadd::~frmadd() = default;

void frmadd::Form_Load()
{
    if (!FindID())
        return;
    txt_infos(0)->setTextByProgram(QString::number(LastId + 1));
    txt_infos(7)->setTextByProgram(todayText());
}

bool frmadd::FindID()
{
    if (Status e = findLastId(Module::MainDatabase(), Module::DatabaseEmpty, LastId)) {
        Module::fatal(*e);
        return false;
    }
    return true;
}

bool frmadd::findForEdit(bool &changedElsewhere)
{
    if (Status e = findRecordAsShown(m_rs, Module::SelectedId, changedElsewhere, m_opened)) {
        Module::fatal(*e);
        return false;
    }
    return true;
}

void frmadd::Edit()
{
    if (m_opened) {
        for (int c = 0; c < fieldmap::ColumnCount; ++c)
            txt_infos(fieldlayout::boxOfColumn(c))->setTextByProgram(m_opened->fields[size_t(c)]);
    }
}

void frmadd::txt_infos_GotFocus(int /*index*/)
{
    // Entering any box dates the record today and selects the whole text of
    // boxes 1 to 7. Only the box with the focus shows a selection: a line edit
    // drops its selection when it loses the focus, so the others keep none.
    for (int i = 1; i < fieldlayout::BoxCount; ++i) {
        ui::TextBox *b = txt_infos(i);
        if (i == 7)
            b->setTextByProgram(todayText());
        if (b == focusWidget())
            b->setSelection(0, int(b->text().size()));
    }
}

void frmadd::cmd_Main_Click()
{
    bool typed = false;
    for (int i = 1; i <= 6; ++i)
        typed = typed || !box(i).isEmpty();
    if (typed
        && ui::msgBox(QStringLiteral("You want to go back withous saving records?"), ui::Buttons::OKCancel,
                      QStringLiteral("Not Saved"))
               != ui::Answer::OK)
        return;
    const frmMain::OneUpdate update(frmMain::instance());
    returnToMain(EditOutcome::Back);
}

void frmadd::cmd_cancel_Click()
{
    if (ui::msgBox(QStringLiteral("You want not to store the changes?"), ui::Buttons::YesNo, QStringLiteral("Cancel"))
        != ui::Answer::Yes)
        return;
    const frmMain::OneUpdate update(frmMain::instance());
    returnToMain(EditOutcome::Back);
}

void frmadd::returnToMain(EditOutcome outcome)
{
    // Box 0 offers the Id of the next new record; the main window then takes over.
    if (!FindID())
        return;
    txt_infos(0)->setTextByProgram(QString::number(LastId + 1));
    emit editFinished(outcome);
}

void frmadd::cmd_Save_Click()
{
    const frmMain::OneUpdate update(frmMain::instance());
    EditOutcome outcome = EditOutcome::NothingStored;
    if (box(1).isEmpty() && box(2).isEmpty() && box(3).isEmpty()) {
        ui::msgBox(QStringLiteral("Nothing to store"));
    } else {
        // A full phone book takes no new record; the boxes stay as the user left them.
        // Another program's change comes first: it may have made room, or filled the book.
        bool full = false;
        if (!Module::EditMode) {
            bool changed = false;
            if (Status e = Module::MainDatabase().changedElsewhere(changed)) {
                Module::fatal(*e);
                return;
            }
            if (changed) {
                saveStoppedByChange();
                return;
            }
            if (Status e = phoneBookFull(Module::MainDatabase(), box(0), full)) {
                Module::fatal(*e);
                return;
            }
        }
        if (full) {
            ui::msgBox(QStringLiteral("The phone book is full"));
        } else {
            const std::optional<EditOutcome> stored = storeBoxes();
            if (!stored)
                return;
            outcome = *stored;
            // A stored edit goes back to the main window, which shows the list as read after it.
            if (outcome == EditOutcome::EditStored)
                returnToMain(outcome);
            cmd_Main->setVisible(true);
            cmd_cancel->setVisible(false);
            if (outcome == EditOutcome::EditStored)
                return;
        }
    }
    if (!Module::EditMode)
        txt_infos(1)->takeFocus();
    emit editFinished(outcome);
}

std::optional<frmadd::EditOutcome> frmadd::storeBoxes()
{
    for (int i = 1; i < fieldlayout::BoxCount; ++i)
        if (box(i).isEmpty())
            txt_infos(i)->setTextByProgram(blankMarker());
    // Editing writes only the fields whose text now differs from the text read (what
    // the user typed, the date, a blank marker for an empty field): the others keep
    // their bytes, even those shown as something else (a blob, bytes that are no
    // UTF-8, a number).
    std::optional<EditTarget> target;
    if (Module::EditMode && m_opened) {
        target = EditTarget{m_opened->rowid, {}};
        for (int c = 1; c < fieldmap::ColumnCount; ++c)
            target->write[size_t(c)] = box(fieldlayout::boxOfColumn(c)) != m_opened->fields[size_t(c)];
    }

    RowTexts fields;
    for (int c = 0; c < fieldmap::ColumnCount; ++c)
        fields[size_t(c)] = box(fieldlayout::boxOfColumn(c));
    SaveResult result;
    if (Status e = saveRecord(Module::MainDatabase(), Module::EditMode, Module::DatabaseEmpty, target, fields, result,
                              &frmMain::instance()->lst_Main(0))) {
        Module::fatal(*e);
        return std::nullopt;
    }
    if (result.changedElsewhere) {
        saveStoppedByChange();
        return std::nullopt;
    }
    const bool refused = result.duplicate || result.full;
    if (result.duplicate)
        ui::msgBox(QStringLiteral("There is already such a record"));
    else if (result.full)
        ui::msgBox(QStringLiteral("The phone book is full"));
    else if (!Module::EditMode)
        Module::DatabaseEmpty = false;

    if (refused)
        return EditOutcome::Stored;
    if (!FindID())
        return std::nullopt;
    m_rs.Close();
    // Box 0 held the Id just stored; it now offers the next one.
    txt_infos(0)->setTextByProgram(QString::number((result.written ? result.id : box(0).toInt()) + 1));
    for (int i = 1; i < fieldlayout::BoxCount; ++i)
        txt_infos(i)->setTextByProgram(QString());
    txt_infos(7)->setTextByProgram(todayText());
    return Module::EditMode ? EditOutcome::EditStored : EditOutcome::Stored;
}

void frmadd::saveStoppedByChange()
{
    // Nothing was written. The main window reads the book again and says so; the
    // boxes keep what was typed, for the user to save again on what is there now.
    if (!frmMain::instance()->showChangedElsewhere())
        return;
    if (Module::EditMode) {
        // The record being changed stays the one to save to while a row still holds
        // it exactly as it was read, perhaps under another Id or row number now.
        bool found = false;
        if (m_opened) {
            if (Status e = findAgain(Module::MainDatabase(), *m_opened, found)) {
                Module::fatal(*e);
                return;
            }
        }
        if (found) {
            Module::SelectedId = idFromText(m_opened->fields[0]);
            txt_infos(0)->setTextByProgram(m_opened->fields[0]);
            return;
        }
        // Gone or changed: writing over that row could overwrite another record.
        // What was typed becomes a new record instead, so nothing typed is lost.
        m_opened.reset();
        Module::EditMode = false;
        cmd_cancel->setVisible(false);
        cmd_Main->setVisible(true);
    }
    // A new record gets the Id after the last one as the book is now.
    if (FindID())
        txt_infos(0)->setTextByProgram(QString::number(LastId + 1));
}

void frmadd::keyPressEvent(QKeyEvent *event)
{
    // Enter presses the button that has the focus, else the default button, Save.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        if (auto *focused = qobject_cast<ui::Button *>(focusWidget()); focused && focused->isVisible())
            focused->press();
        else
            cmd_Save->press();
        return;
    }
    // No cancel button: Esc does nothing.
    QWidget::keyPressEvent(event);
}

void frmadd::closeEvent(QCloseEvent *event)
{
    // The window has no close box; a close asked for by the window system is refused.
    event->ignore();
}

void frmadd::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        ui::centre(this);
    }
}
