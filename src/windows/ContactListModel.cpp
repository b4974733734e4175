#include "windows/ContactListModel.h"

#include "windows/FieldLayout.h"

#include <algorithm>

using namespace kestrum;

namespace {
// What a screen reader reads for the hidden Id column and for a blank marker: nothing. Qt reads the
// shown text in place of an empty accessible text, so a single space stands for "nothing".
const QString ReadAsEmpty = QStringLiteral(" ");
} // namespace

ContactListModel::ContactListModel(const ContactList &list, QObject *parent)
    : QAbstractTableModel(parent)
    , m_list(list)
    , m_rows(list.count())
    , m_revision(list.revision())
{ }

int ContactListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int ContactListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : fieldmap::ColumnCount;
}

QVariant ContactListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= std::min(m_rows, m_list.count()) || index.column() >= fieldmap::ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return shownText(m_list.item(index.row()).column(index.column()));
    if (role == Qt::AccessibleTextRole) {
        if (index.column() == 0 || m_list.item(index.row()).column(index.column()) == blankMarker())
            return ReadAsEmpty;
        return {};
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

QVariant ContactListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < fieldmap::ColumnCount)
        return fieldlayout::columnHeaders().at(section);
    if (orientation == Qt::Horizontal && role == Qt::AccessibleTextRole && section == 0)
        return ReadAsEmpty;
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

QString ContactListModel::shownText(QStringView text)
{
    if (text.size() <= ShownLength)
        return text.toString();
    // Never half a character: a cut between the two halves of a pair drops the first.
    const qsizetype length = text.at(ShownLength - 1).isHighSurrogate() ? ShownLength - 1 : ShownLength;
    return text.left(length).toString();
}

bool ContactListModel::sync()
{
    if (m_revision == m_list.revision())
        return false;
    beginResetModel();
    m_rows = m_list.count();
    m_revision = m_list.revision();
    endResetModel();
    return true;
}
