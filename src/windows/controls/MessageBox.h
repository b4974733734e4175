#pragma once

#include <QString>

#include <functional>

// The one way the program shows a message box or beeps, so tests can answer and count them.
namespace ui {

enum class Buttons { OK, OKCancel, YesNo };
enum class Answer { OK, Cancel, Yes, No };

// A modal box with no icon whose first button is the default. Without a
// title it bears the program's, "Kestrum".
Answer msgBox(const QString &text, Buttons buttons = Buttons::OK, const QString &title = QString());
void beep();

using MsgBoxHandler = std::function<Answer(const QString &text, Buttons buttons, const QString &title)>;
// Replaces the real box (tests); an empty handler brings it back.
void setMsgBoxHandler(MsgBoxHandler handler);
void setBeepHandler(std::function<void()> handler);

} // namespace ui
