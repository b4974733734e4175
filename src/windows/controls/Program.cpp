/*
 * Ends the program by running every end hook in the order the hooks were added. After that it
 * either hands the exit code to a test handler, which lets the run go on, or runs the last step,
 * flushes all C streams and exits at once without running static destructors.
 */
#include "windows/controls/Program.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace ui::program {

namespace {
std::function<void(int)> &endHandler()
{
    static std::function<void(int)> handler;
    return handler;
}
std::function<void()> &lastStep()
{
    static std::function<void()> step;
    return step;
}
std::map<int, std::function<void()>> &hooks()
{
    static std::map<int, std::function<void()>> all;
    return all;
}
} // namespace

void end(int code)
{
    // Copy first: a hook may remove itself.
    const auto pending = hooks();
    for (const auto &[handle, hook] : pending)
        hook();
    if (endHandler()) {
        endHandler()(code);
        return;
    }
    if (lastStep())
        lastStep()();
    std::fflush(nullptr);
    std::_Exit(code);
}

void setLastStep(std::function<void()> step)
{
    lastStep() = std::move(step);
}

int addEndHook(std::function<void()> hook)
{
    // Handles start at 1 and are never reused, so removing one handle never drops a later hook.
    static int next = 0;
    hooks()[++next] = std::move(hook);
    return next;
}

void removeEndHook(int handle)
{
    hooks().erase(handle);
}

void setEndHandler(std::function<void(int)> handler)
{
    endHandler() = std::move(handler);
}

} // namespace ui::program
