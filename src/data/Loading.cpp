#include "Loading.h"

#include <QAnyStringView>

namespace kestrum {

namespace {
// The text as the list already holds it when it is the same, else a new one:
// a reload after one change makes strings for that change only.
QString textOf(QUtf8StringView raw, const QString *known)
{
    if (known && QAnyStringView::equal(*known, raw))
        return *known;
    return raw.toString();
}

bool sameTexts(const Database::RawRow &row, const ContactItem &item)
{
    for (int k = 1; k <= fieldmap::DataColumns; ++k)
        if (!QAnyStringView::equal(item.SubItems(k), row.texts[size_t(k)]))
            return false;
    return true;
}

} // namespace

Status loadMasterList(Database &database, ContactList &master, bool &foundNone)
{
    // Read the whole table in table order, reusing the texts the list already held:
    // at the same place, or one place on once a deleted record has moved the rest down.
    const std::vector<ContactItem> previous = master.items();
    master.Clear();
    std::vector<ContactItem> items;
    items.reserve(previous.size() + 1);
    size_t offset = 0;
    const Status e = database.forEachRow([&](const Database::RawRow &row) {
        const size_t i = items.size();
        if (i + offset + 1 < previous.size() && !sameTexts(row, previous[i + offset])
            && sameTexts(row, previous[i + offset + 1]))
            ++offset;
        const ContactItem *atPlace = i < previous.size() ? &previous[i] : nullptr;
        const ContactItem *known = i + offset < previous.size() ? &previous[i + offset] : nullptr;
        ContactItem &item = items.emplace_back();
        item.Text = textOf(row.texts[0], atPlace ? &atPlace->Text : nullptr);
        for (int k = 1; k <= fieldmap::DataColumns; ++k)
            item.SubItems(k) = textOf(row.texts[size_t(k)], known ? &known->SubItems(k) : nullptr);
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
