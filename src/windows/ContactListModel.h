#pragma once

#include "ContactList.h"

#include <QAbstractTableModel>

// The display list as the list control shows it: eight columns, reset in one go.
class ContactListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ContactListModel(const kestrum::ContactList &list, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The list changed as a whole.
    void reset();

private:
    const kestrum::ContactList &m_list;
};
