#include "data/ContactList.h"

namespace kestrum {

void ContactList::Clear()
{
    ++m_revision;
    m_items.clear();
    m_selected = 0;
}

ContactItem &ContactList::Add(const QString &text)
{
    ++m_revision;
    m_items.push_back(ContactItem(text));
    noteAdded();
    return m_items.back();
}

ContactItem &ContactList::Add(int position, const QString &text)
{
    ++m_revision;
    const int at = std::clamp(position, 1, Count() + 1);
    m_items.insert(m_items.begin() + (at - 1), ContactItem(text));
    if (m_selected >= at)
        ++m_selected;
    noteAdded();
    return m_items[size_t(at - 1)];
}

void ContactList::assign(std::vector<ContactItem> items)
{
    ++m_revision;
    m_items = std::move(items);
    m_selected = 0;
    noteAdded();
}

void ContactList::setSelectedItem(int position)
{
    if (position >= 1 && position <= Count())
        m_selected = position;
}

void ContactList::noteAdded()
{
    if (m_selected == 0 && !m_items.empty())
        m_selected = 1;
}

} // namespace kestrum
