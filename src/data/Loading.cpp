#include "Loading.h"


#include <QByteArrayView>

#include <cstring>

namespace kestrum {

namespace {

// The sub-item columns of a row as length-prefixed bytes.
QByteArray sourceOf(const Database::RawRow &row)
{
    QByteArray source;
    qsizetype size = 0;
    for (int k = 1; k <= fieldmap::DataColumns; ++k)
        size += 4 + row.texts[size_t(k)].size();
    source.reserve(size);
    for (int k = 1; k <= fieldmap::DataColumns; ++k) {
        const QUtf8StringView text = row.texts[size_t(k)];
        const quint32 length = quint32(text.size());
        source.append(reinterpret_cast<const char *>(&length), 4);
        source.append(text.data(), text.size());
    }
    return source;
}

// Whether a row's sub-item columns hold exactly the bytes an item was read from.
bool sameRow(const Database::RawRow &row, const ContactItem &item)
{
    const QByteArray &source = item.source();
    if (source.isEmpty())
        return false;
    const char *p = source.constData();
    const char *end = p + source.size();
    for (int k = 1; k <= fieldmap::DataColumns; ++k) {
        const QUtf8StringView text = row.texts[size_t(k)];
        quint32 length = 0;
        if (end - p < 4)
            return false;
        std::memcpy(&length, p, 4);
        p += 4;
        if (length != quint32(text.size()) || end - p < qsizetype(length)
            || std::memcmp(p, text.data(), length) != 0)
            return false;
        p += length;
    }
    return p == end;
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

} // namespace

Status loadMasterList(Database &database, ContactList &master, bool &foundNone)
{
    // Read the whole table in table order. A row whose bytes are those an item of the
    // list was read from keeps that item (at the same place, or one place on once a
    // deleted record has moved the rest down), so only changed rows make new texts.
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
        ContactItem &item = items.emplace_back(idText(row.texts[0]));
        for (int k = 1; k <= fieldmap::DataColumns; ++k)
            item.SubItems(k) = row.texts[size_t(k)].toString();
        item.setSource(sourceOf(row));
    });
    if (e)
        return e;
    if (items.empty())
        foundNone = true;
    else
        master.assign(std::move(items));
    return {};
}

} // namespace kestrum
