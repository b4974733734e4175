#pragma once

#include "data/PhoneRecord.h"

#include <QSharedData>
#include <QString>

#include <array>
#include <vector>

namespace kestrum {

// One item of a contact list: the Id as its text and the seven fields as
// sub-items 1..7. The sub-items are shared on copy, so rebuilding a list of
// 32767 items copies two pointers each; changing one detaches it.
class ContactItem {
public:
    ContactItem()
        : d(new Data)
    { }
    explicit ContactItem(const QString &text)
        : m_text(text)
        , d(new Data)
    { }

    QString &Text() { return m_text; }
    const QString &Text() const { return m_text; }
    QString &SubItems(int k) { return d->sub[size_t(k - 1)]; }
    const QString &SubItems(int k) const { return d->sub[size_t(k - 1)]; }
    // Column 0 is the text, 1..7 the sub-items.
    const QString &column(int c) const { return c == 0 ? m_text : d->sub[size_t(c - 1)]; }

    // Whether both items share the same sub-item texts (one is a copy of the other).
    bool sharesTexts(const ContactItem &other) const { return d == other.d; }

    bool operator==(const ContactItem &other) const
    {
        return m_text == other.m_text && (d == other.d || d->sub == other.d->sub);
    }

private:
    struct Data : QSharedData {
        std::array<QString, fieldmap::DataColumns> sub;
    };
    QString m_text;
    QSharedDataPointer<Data> d;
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
    // Writable access counts as a change: the item's texts may be changed through it.
    ContactItem &ListItems(int i)
    {
        ++m_revision;
        return m_items[size_t(i - 1)];
    }
    const ContactItem &ListItems(int i) const { return m_items[size_t(i - 1)]; }
    const std::vector<ContactItem> &items() const { return m_items; }

    // Position of the current item, 0 when there is none.
    int SelectedItem() const { return m_selected; }
    // Makes the item at a position current; out of range leaves it as it is.
    void setSelectedItem(int position);

    // Goes up with every change of the items (not of the current item), so that
    // whoever shows the list can tell whether it still shows these items.
    quint64 revision() const { return m_revision; }

private:
    void noteAdded();

    std::vector<ContactItem> m_items;
    int m_selected = 0;
    quint64 m_revision = 0;
};

} // namespace kestrum
