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

    // The list shows at most this many characters of a field: more than the widest
    // column holds, and a field of megabytes costs no more to draw than a short one.
    // The lists themselves (and so sorting, searching and the file) keep the whole text.
    static constexpr qsizetype ShownLength = 400;
    // The part of a text that the list shows.
    static QString shownText(const QString &text);

private:
    const kestrum::ContactList &m_list;
};
