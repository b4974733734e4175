#pragma once

#include "data/ContactList.h"

#include <QAbstractTableModel>

// The display list as the list control shows it: eight columns, reset in one go.
// The view holds on to the row count it was last told, so the model answers from
// the list as it stood at its last reset until sync() tells the view of a change.
class ContactListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ContactListModel(const kestrum::ContactList &list, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Resets the view when the list's items changed since the last reset; true when it did.
    bool sync();

    // The list shows at most this many characters of a field: more than the widest
    // column holds, and a field of megabytes costs no more to draw than a short one.
    // The lists themselves (and so sorting, searching and the file) keep the whole text.
    static constexpr qsizetype ShownLength = 400;
    // The part of a text that the list shows.
    static QString shownText(QStringView text);

private:
    const kestrum::ContactList &m_list;
    int m_rows = 0;
    quint64 m_revision = 0;
};
