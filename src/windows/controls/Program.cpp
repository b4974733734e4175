#include "Program.h"

#include "MessageBox.h"
#include "Module.h"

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
    // Every change is already written; drop any open transaction and leave.
    Module::MainDatabase().rollback();
    Module::MainDatabase().close();
    std::fflush(nullptr);
    std::_Exit(code);
}

void fatal(const kestrum::EngineError &error)
{
    Module::MainDatabase().rollback();
    msgBox(error.message());
    end(1);
}

int addEndHook(std::function<void()> hook)
{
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
