#pragma once

#include "PhoneRecord.h"

#include <QString>

#include <array>
#include <vector>

namespace kestrum {

// One item of a contact list: the Id as its text and the seven fields as sub-items 1..7.
struct ContactItem {
    QString Text;
    std::array<QString, fieldmap::DataColumns> sub;

    QString &SubItems(int k) { return sub[size_t(k - 1)]; }
    const QString &SubItems(int k) const { return sub[size_t(k - 1)]; }
    // Column 0 is the text, 1..7 the sub-items.
    const QString &column(int c) const { return c == 0 ? Text : sub[size_t(c - 1)]; }

    bool operator==(const ContactItem &) const = default;
};

// An ordered list of contact items, positions 1..Count, with a current item.
// Adding items to a list without a current item makes the first one current;
// clearing it leaves none.
class ContactList {
public:
    void Clear();
    // Adds at the end, or at a 1-based position (later items move up by one).
    ContactItem &Add(const QString &text);
    ContactItem &Add(int position, const QString &text);
    // Replaces every item at once (the fast form of Clear followed by Adds).
    void assign(std::vector<ContactItem> items);

    int Count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }
    ContactItem &ListItems(int i) { return m_items[size_t(i - 1)]; }
    const ContactItem &ListItems(int i) const { return m_items[size_t(i - 1)]; }
    const std::vector<ContactItem> &items() const { return m_items; }

    // Position of the current item, 0 when there is none.
    int SelectedItem() const { return m_selected; }
    // Makes the item at a position current; out of range leaves it as it is.
    void setSelectedItem(int position);

private:
    void noteAdded();

    std::vector<ContactItem> m_items;
    int m_selected = 0;
};

} // namespace kestrum
