#pragma once

#include "data/ContactList.h"

namespace kestrum {

// A contact list as the main window's list control reads it: items at positions
// 1..Count, the current one SelectedItem (0 when there is none). Only the window code
// and the dialer's caller use these words; the list itself counts from 0.
class ListControl : public ContactList {
public:
    int Count() const { return count(); }
    const ContactItem &ListItems(int position) const { return item(position - 1); }
    int SelectedItem() const { return current() + 1; }
    // Out of range leaves the current item as it is.
    void setSelectedItem(int position) { setCurrent(position - 1); }
    void Clear() { clear(); }
};

} // namespace kestrum
