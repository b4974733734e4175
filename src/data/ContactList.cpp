/*
 * Holds a view of a shared, read-only contact table: m_rows lists table row indexes in view order,
 * and m_current is a position in that list, -1 when none. clear and each assign raise m_revision
 * and reset m_current; assign then has noteAdded select the first row when there is one. Assigning
 * from another list shares its table rather than copying it.
 */
#include "data/ContactList.h"

#include <numeric>

namespace kestrum {

ContactList::ContactList()
    : m_table(std::make_shared<const ContactTable>())
{ }

void ContactList::clear()
{
    ++m_revision;
    m_table = std::make_shared<const ContactTable>();
    m_rows.clear();
    m_current = -1;
}

void ContactList::assign(std::shared_ptr<const ContactTable> table)
{
    std::vector<int> rows(size_t(table->size()));
    std::iota(rows.begin(), rows.end(), 0);
    assign(std::move(table), std::move(rows));
}

void ContactList::assign(std::shared_ptr<const ContactTable> table, std::vector<int> rows)
{
    ++m_revision;
    m_table = std::move(table);
    m_rows = std::move(rows);
    m_current = -1;
    noteAdded();
}

void ContactList::assign(const ContactList &other)
{
    assign(other.m_table, other.m_rows);
}

bool ContactList::isWholeTable() const
{
    // True only for every row in table order: rows {0,2,1} over a table of three give false.
    if (m_rows.size() != size_t(m_table->size()))
        return false;
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i] != int(i))
            return false;
    return true;
}

void ContactList::setCurrent(int i)
{
    if (i >= 0 && i < count())
        m_current = i;
}

bool ContactList::operator==(const ContactList &other) const
{
    return std::equal(begin(), end(), other.begin(), other.end());
}

void ContactList::noteAdded()
{
    if (m_current < 0 && !m_rows.empty())
        m_current = 0;
}

} // namespace kestrum
