#pragma once

#include <functional>

// Ending the program: at once, after the clean-up hooks (hanging up a modem).
namespace ui::program {

// Ends the program now with the given exit code.
void end(int code = 0);
// What the real ending does last, after the clean-up hooks (closing the phone book).
void setLastStep(std::function<void()> step);

// A clean-up that must run before the program ends; returns a handle for removal.
int addEndHook(std::function<void()> hook);
void removeEndHook(int handle);

// Replaces the real ending (tests): the handler gets the exit code and the program goes on.
void setEndHandler(std::function<void(int)> handler);

} // namespace ui::program
