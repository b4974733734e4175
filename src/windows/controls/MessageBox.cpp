/*
 * Shows every message box and sounds every beep through a replaceable handler. When a handler is
 * set, msgBox and beep pass their work to it; otherwise they show a real modal box or sound the
 * system beep. Both handlers live in function-local statics and stay empty until set.
 */
#include "windows/controls/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace ui {

namespace {
MsgBoxHandler &msgBoxHandler()
{
    static MsgBoxHandler handler;
    return handler;
}
std::function<void()> &beepHandler()
{
    static std::function<void()> handler;
    return handler;
}
} // namespace

Answer msgBox(const QString &text, Buttons buttons, const QString &title)
{
    const QString caption = title.isEmpty() ? QStringLiteral("Kestrum") : title;
    // A test handler gets the caption with the default title already filled in.
    if (msgBoxHandler())
        return msgBoxHandler()(text, buttons, caption);

    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::NoButton, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    QPushButton *first = nullptr;
    switch (buttons) {
    case Buttons::OK:
        first = box.addButton(QMessageBox::Ok);
        break;
    case Buttons::OKCancel:
        first = box.addButton(QMessageBox::Ok);
        box.addButton(QMessageBox::Cancel);
        break;
    case Buttons::YesNo:
        first = box.addButton(QMessageBox::Yes);
        box.addButton(QMessageBox::No);
        break;
    }
    // Text and buttons only: some styles put pictures on standard buttons.
    for (QAbstractButton *b : box.buttons())
        b->setIcon(QIcon());
    // The first button added for each choice becomes the default, so Enter takes OK or Yes.
    box.setDefaultButton(first);
    box.exec();
    // A box closed without clicking a button matches no standard button here and falls to the
    // default case.
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Cancel:
        return Answer::Cancel;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Ok:
        return Answer::OK;
    default:
        // Closed without a button: the box's escape answer.
        return buttons == Buttons::OK ? Answer::OK : (buttons == Buttons::OKCancel ? Answer::Cancel : Answer::No);
    }
}

void beep()
{
    if (beepHandler())
        beepHandler()();
    else
        QApplication::beep();
}

void setMsgBoxHandler(MsgBoxHandler handler)
{
    msgBoxHandler() = std::move(handler);
}

void setBeepHandler(std::function<void()> handler)
{
    beepHandler() = std::move(handler);
}

} // namespace ui
