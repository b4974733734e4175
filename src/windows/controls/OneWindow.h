#pragma once

namespace ui {

// The one window of a class in a run. create() makes it afresh (destroying an
// earlier one), get() makes it only when there is none, instance() is null until
// then and again once the window is destroyed (by its close box, or by the end of
// a run). A window class derives from OneWindow<itself>, befriends it so that only
// these make it, and names create() as its own (QWidget has a create() too).
template<typename Window>
class OneWindow {
public:
    static Window *instance() { return slot(); }
    static Window *create()
    {
        delete slot();
        slot() = new Window;
        return slot();
    }
    static Window *get() { return slot() ? slot() : create(); }

protected:
    OneWindow() = default;
    ~OneWindow() { forget(static_cast<Window *>(this)); }
    // Lets go of a window on its way out, so that instance() is null at once.
    static void forget(const Window *window)
    {
        if (slot() == window)
            slot() = nullptr;
    }

private:
    static Window *&slot()
    {
        static Window *window = nullptr;
        return window;
    }
};

} // namespace ui
