#include "dialer/frmDIALER.h"

#include "data/Module.h"
#include "data/PhoneRecord.h"
#include "windows/controls/MessageBox.h"
#include "windows/controls/Program.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

namespace {

const QString SansSerif = QStringLiteral("MS Sans Serif");
const QColor Salmon(255, 128, 128);
const QColor Orange(255, 128, 0);

const QString NotAvailable =
    QStringLiteral("Specified COM Port: not available. Change the CommPort property to another port.");
const QString PickUp = QStringLiteral("Please pick up the phone and either press Enter or click OK");
const QString PortSettings = QStringLiteral("9600,N,8,1");
const QString HangUp = QStringLiteral("ATH\r");

// The answers with which a modem refuses or ends a dialling instead of "OK".
const QStringList Refusals{QStringLiteral("ERROR"), QStringLiteral("NO CARRIER"), QStringLiteral("BUSY"),
                           QStringLiteral("NO DIALTONE"), QStringLiteral("NO ANSWER")};
// The longest refusal: a longer line is none of them.
constexpr qsizetype LongestRefusal = 11;

// Reads on through the modem's answer, line holding the line not yet ended; the
// refusal when a whole line is one. Lines end at a carriage return or a line feed.
QString refusalIn(const QString &input, QString &line)
{
    for (const QChar c : input) {
        if (c == u'\r' || c == u'\n') {
            if (Refusals.contains(line))
                return line;
            line.clear();
        } else if (line.size() <= LongestRefusal) {
            line += c;
        }
    }
    return {};
}

QString notDialled(const QString &answer)
{
    return QStringLiteral("The modem answered %1: the number was not dialled.").arg(answer);
}

// Choices of cmb_Dialer and the list column each takes its number from (0: none).
const QStringList Choices{QStringLiteral("Home"), QStringLiteral("Job"), QStringLiteral("Mobile"),
                          QStringLiteral("Other")};
constexpr int ChoiceColumns[] = {3, 4, 5, 0};
constexpr int OtherChoice = 3;

// The longest a pass of the wait sleeps when nothing happens; data, clicks and
// keys end the sleep at once.
constexpr int PassInterval = 50;

QLabel *dialerLabel(const QString &text, QWidget *parent)
{
    QLabel *l = ui::label(text, parent);
    l->setAlignment(Qt::AlignCenter);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setLineWidth(1);
    l->setFont(ui::font(QStringLiteral("Times New Roman"), 12, true, true));
    ui::setColours(l, Orange, QApplication::palette().color(QPalette::WindowText));
    l->setFocusPolicy(Qt::NoFocus);
    return l;
}

ui::Button *dialerButton(const QString &caption, QWidget *parent)
{
    auto *b = new ui::Button(caption, parent);
    b->setFont(ui::font(SansSerif, 8.25, true));
    return b;
}

} // namespace

frmDIALER::frmDIALER()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmDIALER"));
    setWindowTitle(QStringLiteral("Phone Dialer"));
    // No icon of its own: an empty one keeps the program's icon off the title bar.
    QPixmap none(16, 16);
    none.fill(Qt::transparent);
    setWindowIcon(QIcon(none));
    resize(ui::twips(5190), ui::twips(2790));
    setFont(ui::font(SansSerif, 8.25));
    ui::setColours(this, Salmon);

    auto name = [](QObject *o, const char *n) { o->setObjectName(QLatin1String(n)); };

    Label1 = dialerLabel(QStringLiteral("Dial him/her at :"), this);
    name(Label1, "Label1");
    ui::place(Label1, 840, 240, 2895, 375);

    cmb_Dialer = new ui::ComboBox(this);
    name(cmb_Dialer, "cmb_Dialer");
    ui::place(cmb_Dialer, 840, 720, 1575, 315);
    cmb_Dialer->setToolTip(QStringLiteral("Type of Search"));

    Com = dialerLabel(QStringLiteral("Com :"), this);
    name(Com, "Com");
    ui::place(Com, 2760, 720, 975, 375);

    txt_com = new ui::TextBox(this);
    name(txt_com, "txt_com");
    ui::place(txt_com, 3840, 720, 495, 375);
    txt_com->setAlignment(Qt::AlignCenter);
    txt_com->setFont(ui::font(SansSerif, 12));
    txt_com->setText(QStringLiteral("5"));

    Label2 = dialerLabel(QStringLiteral("with number:"), this);
    name(Label2, "Label2");
    ui::place(Label2, 720, 1200, 2895, 375);

    txtDialer = new ui::TextBox(this);
    name(txtDialer, "txtDialer");
    ui::place(txtDialer, 720, 1680, 3015, 285);

    DialButton = dialerButton(QStringLiteral("Dial"), this);
    name(DialButton, "DialButton");
    ui::place(DialButton, 720, 2280, 852, 348);
    DialButton->setDefault(true);

    CancelButton = dialerButton(QStringLiteral("Cancel"), this);
    name(CancelButton, "CancelButton");
    ui::place(CancelButton, 1800, 2280, 852, 348);
    CancelButton->setEnabled(false);

    QuitButton = dialerButton(QStringLiteral("Quit"), this);
    name(QuitButton, "QuitButton");
    ui::place(QuitButton, 2880, 2280, 852, 348);

    ui::nameForReaders(cmb_Dialer, QStringLiteral("Dial him/her at"), Label1);
    ui::nameForReaders(txt_com, QStringLiteral("Com port"), Com);
    ui::nameForReaders(txtDialer, QStringLiteral("Number"), Label2);

    MSComm1 = new kestrum::MSComm(Module::ProgramFolder(), this);
    name(MSComm1, "MSComm1");

    const QList<QWidget *> order{DialButton, QuitButton, CancelButton, cmb_Dialer, txtDialer, txt_com};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    txt_com->setKeyFilter([this](QChar key) { return txt_com_KeyPress(key); });
    connect(txt_com, &ui::TextBox::change, this, &frmDIALER::txt_com_Change);
    connect(cmb_Dialer, &ui::ComboBox::click, this, &frmDIALER::cmb_Dialer_Click);
    connect(DialButton, &QPushButton::clicked, this, &frmDIALER::DialButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &frmDIALER::CancelButton_Click);
    connect(QuitButton, &QPushButton::clicked, this, &frmDIALER::QuitButton_Click);
    Form_Load();
}

frmDIALER::~frmDIALER()
{
    abandonDialling();
    if (m_endHook)
        ui::program::removeEndHook(m_endHook);
}

void frmDIALER::Form_Load()
{
    cmb_Dialer->fill(Choices);
    MSComm1->setInputLen(0);
}

void frmDIALER::cmb_Dialer_Click()
{
    const int choice = cmb_Dialer->listIndex();
    if (choice < 0 || choice >= Choices.size())
        return;
    const int column = ChoiceColumns[choice];
    // With no current contact (the list was emptied meanwhile) there is no number.
    const kestrum::ContactItem *item = nullptr;
    if (m_contacts && m_contacts->current() >= 0)
        item = &m_contacts->item(m_contacts->current());
    txtDialer->setTextByProgram(column != 0 && item ? item->column(column).toString() : QString());
    if (txtDialer->text() == kestrum::blankMarker())
        txtDialer->setTextByProgram(QString());
}

bool frmDIALER::txt_com_KeyPress(QChar key)
{
    const bool passes = (key >= QLatin1Char('0') && key <= QLatin1Char('9')) || key == QChar(8);
    if (!passes)
        ui::beep();
    return passes;
}

void frmDIALER::txt_com_Change()
{
    DialButton->setEnabled(true);
    if (MSComm1->PortOpen())
        MSComm1->setPortOpen(false);
}

void frmDIALER::DialButton_Click()
{
    // One dialling at a time: a port change re-enables Dial during the wait.
    if (m_dialling)
        return;
    DialButton->setEnabled(false);
    QuitButton->setEnabled(false);
    CancelButton->setEnabled(true);
    if (txt_com->text().isEmpty())
        txt_com->setTextByProgram(QStringLiteral("1"));
    const QString number = txtDialer->text();
    QString refusal;
    if (!number.isEmpty())
        refusal = DialNumber(number);
    if (m_closed) {
        // The close box was used during the wait; the window goes now.
        deleteLater();
        return;
    }
    DialButton->setEnabled(true);
    QuitButton->setEnabled(true);
    CancelButton->setEnabled(false);
    if (!refusal.isEmpty())
        ui::msgBox(notDialled(refusal));
}

void frmDIALER::CancelButton_Click()
{
    CancelRequested = true;
    CancelButton->setEnabled(false);
    cmb_Dialer->setListIndex(OtherChoice);
    hide();
}

void frmDIALER::QuitButton_Click()
{
    hide();
    cmb_Dialer->setListIndex(OtherChoice);
}

QString frmDIALER::DialNumber(const QString &number)
{
    // A number from the phone book may hold anything; a line break in it would end
    // the dial command early and make the rest a command of its own. Control
    // characters are no part of a dial string: leave them out.
    QString digits = number;
    digits.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
    const QString dialCommand = QStringLiteral("ATDT") + digits + QStringLiteral(";\r");
    // An earlier Cancel must not hang up this call at its first pass.
    CancelRequested = false;

    // Only a whole number 1..32767 is a port; any other text is reported like
    // a port that cannot be opened and reaches no device.
    const std::optional<qint16> port = kestrum::portNumberFromText(txt_com->text());
    if (!port || !MSComm1->setCommPort(*port) || !MSComm1->setSettings(PortSettings) || !MSComm1->setPortOpen(true)) {
        ui::msgBox(NotAvailable);
        return {};
    }

    // From here a step that fails is skipped.
    m_dialling = true;
    m_abandoned = false;
    m_endHook = ui::program::addEndHook([this] { abandonDialling(); });
    MSComm1->setInBufferCount(0);
    MSComm1->setOutput(dialCommand);

    bool answered = false;
    // "OK" may arrive split across reads: the last character read so far is
    // all of the earlier answer that the search still needs.
    QString response;
    // A refusal is a whole line of the answer; the line read so far, cut once it is
    // longer than any refusal.
    QString line;
    QString refusal;
    QTimer pass;
    pass.start(PassInterval);
    for (;;) {
        // Let the window system run (Cancel, the port box, repaints), sleeping
        // until something happens or the pass interval ends.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (m_abandoned)
            break;
        const std::optional<int> waiting = MSComm1->InBufferCount();
        if (!waiting || *waiting != 0) {
            const std::optional<QString> input = MSComm1->Input();
            if (input)
                response += *input;
            if (response.contains(QLatin1String("OK"))) {
                answered = true;
                break;
            }
            response = response.right(1);
            if (input && !CancelRequested) {
                refusal = refusalIn(*input, line);
                if (!refusal.isEmpty())
                    break;
            }
        }
        if (CancelRequested) {
            CancelRequested = false;
            break;
        }
    }
    pass.stop();

    if (answered && !m_abandoned) {
        ui::beep();
        ui::msgBox(PickUp);
    }
    if (!m_abandoned) {
        MSComm1->setOutput(HangUp);
        MSComm1->setPortOpen(false);
    }
    ui::program::removeEndHook(m_endHook);
    m_endHook = 0;
    m_dialling = false;
    return m_abandoned ? QString() : refusal;
}

void frmDIALER::abandonDialling()
{
    if (!m_dialling || m_abandoned)
        return;
    m_abandoned = true;
    MSComm1->setOutput(HangUp);
    MSComm1->setPortOpen(false);
}

void frmDIALER::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (m_closed)
        return;
    // The close box destroys the window: the next opening creates it afresh.
    m_closed = true;
    forget(this);
    if (m_dialling)
        abandonDialling(); // the waiting Dial click deletes the window when it returns
    else
        deleteLater();
}

void frmDIALER::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter presses the button that has the focus, otherwise the default button, Dial.
        if (auto *focused = qobject_cast<QPushButton *>(focusWidget()); focused && focused->isEnabled())
            focused->click();
        else if (DialButton->isEnabled())
            DialButton->click();
        return;
    case Qt::Key_Escape:
        // Quit is the cancel button.
        if (QuitButton->isEnabled())
            QuitButton->click();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void frmDIALER::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        ui::centre(this);
        DialButton->setFocus(Qt::OtherFocusReason);
    }
}
