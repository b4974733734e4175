#include "data/Loading.h"

#include <QAnyStringView>
#include <QByteArrayView>

namespace kestrum {

namespace {

// Whether a row's text is an item's text: the same characters, compared without
// converting the row (a field of megabytes costs no copy).
bool sameText(QUtf8StringView text, const QString &item)
{
    return QAnyStringView::equal(text, item);
}

// Whether a row's sub-item columns hold an item's texts.
bool sameRow(const Database::RawRow &row, const ContactItem &item)
{
    for (int k = 1; k <= fieldmap::DataColumns; ++k)
        if (!sameText(row.texts[size_t(k)], item.SubItems(k)))
            return false;
    return true;
}

// The text of an Id as read: one shared string per number, made once.
QString idText(QUtf8StringView raw)
{
    static std::vector<QString> texts(32768);
    bool ok = false;
    const int id = raw.size() <= 5 ? QByteArrayView(raw.data(), raw.size()).toInt(&ok) : 0;
    if (!ok || id < 1 || id > 32767 || raw.front() == '0' || raw.front() == '+')
        return raw.toString();
    QString &text = texts[size_t(id)];
    if (text.isNull())
        text = QString::number(id);
    return text;
}

// A master item made from a row as SQLite holds it. A text equal to an earlier
// item's text of the row is that item's text, not made again (a field of megabytes
// costs its conversion once).
ContactItem itemOf(const Database::RawRow &row, const ContactItem *earlier = nullptr)
{
    ContactItem item(idText(row.texts[0]));
    for (int k = 1; k <= fieldmap::DataColumns; ++k) {
        const QUtf8StringView text = row.texts[size_t(k)];
        if (earlier && sameText(text, earlier->SubItems(k)))
            item.SubItems(k) = earlier->SubItems(k);
        else if (sameText(text, blankMarker()))
            item.SubItems(k) = blankMarker(); // one shared text for every blank field
        else
            item.SubItems(k) = text.toString();
    }
    return item;
}

// Whether the table counts as many rows as the list holds.
bool rowsCounted(Database &database, size_t held)
{
    QVariant count;
    return !database.queryValue(QStringLiteral("SELECT count(*) FROM TableT"), {}, count)
           && count.toLongLong() == qint64(held);
}

// The list after this connection's own edits, each row that an edit wrote read back
// as stored. False when an edit does not fit the list: then the table is read whole.
bool followEdits(Database &database, const std::vector<TableEdit> &edits, std::vector<ContactItem> &items)
{
    for (const TableEdit &edit : edits) {
        const size_t at = size_t(edit.position - 1);
        switch (edit.kind) {
        case TableEdit::Kind::Append:
        case TableEdit::Kind::Update: {
            const bool update = edit.kind == TableEdit::Kind::Update && edit.position >= 1 && at < items.size();
            std::optional<ContactItem> stored;
            if (database.forRow(
                    edit.rowid,
                    [&](const Database::RawRow &row) { stored = itemOf(row, update ? &items[at] : nullptr); })
                || !stored)
                return false;
            if (edit.kind == TableEdit::Kind::Append)
                items.push_back(*stored);
            else if (edit.position >= 1 && at < items.size())
                items[at] = *stored;
            else
                return false;
            break;
        }
        case TableEdit::Kind::Remove:
        case TableEdit::Kind::RemoveAndRenumber:
            if (edit.position < 1 || at >= items.size())
                return false;
            items.erase(items.begin() + ptrdiff_t(at));
            if (edit.kind == TableEdit::Kind::RemoveAndRenumber) {
                for (size_t i = at; i < items.size(); ++i) {
                    const int id = idFromText(items[i].Text());
                    if (id < 2)
                        return false;
                    items[i].Text() = idText(QByteArray::number(id - 1));
                }
            }
            break;
        case TableEdit::Kind::Clear:
            items.clear();
            break;
        }
    }
    return rowsCounted(database, items.size());
}

} // namespace

Status loadMasterList(Database &database, ContactList &master, bool &foundNone)
{
    // Read the whole table in table order. A row whose texts are those of an item of
    // the list keeps that item (at the same place, or one place on once a
    // deleted record has moved the rest down), so only changed rows make new texts.
    // After only this program's own changes, follow them rather than read every row.
    // All of it in one read transaction, so that no other program's change falls
    // between what is read and the mark of what was read.
    const ReadTransaction read(database);
    std::vector<TableEdit> edits;
    if (database.takeEdits(&master, edits)) {
        // No edit since the last read: the list stays as it is (and so does its revision).
        // takeEdits answers only when no other program committed and every change of this
        // connection was noted, so with no edit the table is the one the list was read from;
        // the row count is checked besides. Nothing shown can differ from a full read.
        if (edits.empty() && rowsCounted(database, master.items().size())) {
            foundNone = foundNone || master.isEmpty();
            database.markRead(&master);
            return {};
        }
        std::vector<ContactItem> items = master.items();
        if (followEdits(database, edits, items)) {
            master.Clear();
            if (items.empty())
                foundNone = true;
            else
                master.assign(std::move(items));
            database.markRead(&master);
            return {};
        }
    }

    // Another program may have changed the file since it was checked: check it again first.
    if (Status e = database.ensureChecked())
        return e;
    const std::vector<ContactItem> previous = master.items();
    master.Clear();
    std::vector<ContactItem> items;
    items.reserve(previous.size() + 1);
    size_t offset = 0;
    const Status e = database.forEachRow([&](const Database::RawRow &row) {
        const size_t i = items.size();
        if (i + offset + 1 < previous.size() && !sameRow(row, previous[i + offset])
            && sameRow(row, previous[i + offset + 1]))
            ++offset;
        if (i + offset < previous.size() && sameRow(row, previous[i + offset])) {
            items.emplace_back(previous[i + offset]).Text() = idText(row.texts[0]);
            return;
        }
        items.push_back(itemOf(row, i + offset < previous.size() ? &previous[i + offset] : nullptr));
    });
    if (e)
        return e;
    database.markRead(&master);
    if (items.empty())
        foundNone = true;
    else
        master.assign(std::move(items));
    return {};
}

} // namespace kestrum
