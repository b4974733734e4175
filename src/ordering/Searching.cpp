#include "ordering/Searching.h"

namespace kestrum {

int searchPosition(const ContactList &display, int column, QStringView text, int current)
{
    // Every item is visited and the last assignment wins.
    const int n = display.count();
    for (int i = 0; i < n; ++i) {
        const int order = compareText(display.item(i).column(column), text);
        if (order < 0)
            current = i + 1 >= n ? n - 1 : i + 1;
        else if (order == 0)
            current = i;
    }
    return current;
}

} // namespace kestrum
