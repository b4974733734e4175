#include "windows/frmAbout.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>

namespace {

const QColor DarkTeal(0, 64, 64);
const QColor PaleYellow(255, 255, 128);
const QColor Rust(192, 64, 0);

// A label in the frame: sized to its text, single border, Comic Sans MS 12 pt,
// text in the system window colour on the given colour.
QLabel *frameLabel(const QString &text, const char *name, int left, int top, const QColor &background, QWidget *frame)
{
    QLabel *l = ui::label(text, frame);
    l->setObjectName(QLatin1String(name));
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setLineWidth(1);
    l->setFont(ui::font(QStringLiteral("Comic Sans MS"), 12));
    ui::setColours(l, background, QApplication::palette().color(QPalette::Base));
    l->adjustSize();
    l->move(ui::twips(left), ui::twips(top));
    return l;
}

} // namespace

frmAbout::frmAbout()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About"));
    ui::setFixedInnerSize(this, 5310, 3660);
    setFont(ui::font(QStringLiteral("MS Sans Serif"), 8.25));
    ui::setColours(this, DarkTeal);

    Label6 = ui::label(QStringLiteral("Kestrum Ver 1.0 (First try)"), this);
    Label6->setObjectName(QStringLiteral("Label6"));
    ui::place(Label6, 480, 120, 4575, 375);
    Label6->setAlignment(Qt::AlignCenter);
    QFont title = ui::font(QStringLiteral("Bookman Old Style"), 14.25);
    title.setWeight(QFont::DemiBold);
    Label6->setFont(title);
    // A stand-in for Bookman may be wider or taller than the title's box (URW Bookman Demi is).
    ui::fitCaption(Label6);
    ui::setColours(Label6, PaleYellow, Qt::black);

    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    ui::place(Frame1, 480, 600, 4575, 2535);
    Frame1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    ui::setColours(Frame1, Rust);

    // The system's colours: the window-frame colour (the palette's shadow), the
    // menu-text colour and the window-text colour.
    const QColor windowFrame = QApplication::palette().color(QPalette::Shadow);
    const QColor menuText = QApplication::palette("QMenu").color(QPalette::WindowText);
    const QColor windowText = QApplication::palette().color(QPalette::WindowText);
    Label1 = frameLabel(QStringLiteral("A Program Created :"), "Label1", 120, 240, windowFrame, Frame1);
    // Short enough to fit the frame from its place in a wide fallback font.
    Label3 = frameLabel(QStringLiteral("...by the Kestrum team"), "Label3", 1320, 720, windowFrame, Frame1);
    Label2 = frameLabel(QStringLiteral("...on 23 April 2000"), "Label2", 1320, 1080, menuText, Frame1);
    Label4 = frameLabel(QStringLiteral("https://kestrum.example.org"), "Label4", 120, 1560, windowText, Frame1);
    Label5 = frameLabel(QStringLiteral("Email:kestrum@example.org"), "Label5", 120, 1920, windowText, Frame1);

    cmd_OK = new ui::Button(QStringLiteral("OK"), this);
    cmd_OK->setObjectName(QStringLiteral("cmd_OK"));
    ui::place(cmd_OK, 2400, 3240, 735, 375);
    cmd_OK->setDefault(true);
    connect(cmd_OK, &QPushButton::clicked, this, &frmAbout::cmd_OK_Click);
}

frmAbout::~frmAbout() = default;

void frmAbout::cmd_OK_Click()
{
    hide();
}

void frmAbout::closeEvent(QCloseEvent *event)
{
    // The close box destroys the window; the next About creates it again.
    event->accept();
    if (instance() == this) {
        forget(this);
        deleteLater();
    }
}

void frmAbout::keyPressEvent(QKeyEvent *event)
{
    // OK is the default button: Enter presses it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        cmd_OK->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void frmAbout::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        ui::centre(this);
        cmd_OK->setFocus(Qt::OtherFocusReason);
    }
}
