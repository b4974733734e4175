#include "data/ContactTable.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace kestrum {

namespace {

// Units of a block of the pool; a longer text gets a block of its own.
constexpr qsizetype BlockUnits = 64 * 1024;

// The text of every Id 1..32767 as the table stores it, made once: rows point here,
// so Ids cost no text of their own and renumbering makes none.
QStringView idText(int id)
{
    static const std::vector<char16_t> units = [] {
        std::vector<char16_t> all;
        all.reserve(5 * MaxRecords);
        for (int i = 1; i <= MaxRecords; ++i) {
            char digits[8];
            int n = 0;
            for (int v = i; v > 0; v /= 10)
                digits[n++] = char('0' + v % 10);
            while (n > 0)
                all.push_back(char16_t(digits[--n]));
        }
        return all;
    }();
    // The texts stand one after another: 9 of one digit, 90 of two, and so on.
    qsizetype start = 0;
    int first = 1;
    int digits = 1;
    while (id >= first * 10) {
        start += qsizetype(9) * first * digits;
        first *= 10;
        ++digits;
    }
    start += qsizetype(id - first) * digits;
    return {units.data() + start, digits};
}

inline uint unitOf(QChar ch)
{
    return ch.unicode();
}
inline uint unitOf(char ch)
{
    return uchar(ch);
}

// The Id that a text writes the usual way (digits without a leading zero, 1..32767), else 0.
template<typename View>
int canonicalId(View text)
{
    if (text.isEmpty() || text.size() > 5 || unitOf(text.front()) == '0')
        return 0;
    int id = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const uint unit = unitOf(text[i]);
        if (unit < '0' || unit > '9')
            return 0;
        id = id * 10 + int(unit - '0');
    }
    return id <= MaxRecords ? id : 0;
}

// A text's first eight UTF-16 units packed into two numbers, so that comparing the
// numbers orders as comparing those units (a shorter text pads with 0); its length up
// to nine (a text of at most eight units is wholly known by the three), and its row.
// In this order two texts of at most eight units are equal exactly when the three are.
struct Keyed {
    quint64 high;
    quint64 low;
    int length;
    int row;
    bool operator<(const Keyed &other) const
    {
        if (high != other.high)
            return high < other.high;
        if (low != other.low)
            return low < other.low;
        if (length != other.length)
            return length < other.length;
        return row < other.row;
    }
    bool samePrefix(const Keyed &other) const
    {
        return high == other.high && low == other.low && length == other.length;
    }
};

bool isBlank(QStringView text)
{
    return text == blankMarker();
}

bool isBlank(QUtf8StringView text)
{
    static const QByteArray blankUtf8 = blankMarker().toUtf8();
    return text.size() == blankUtf8.size() && std::memcmp(text.data(), blankUtf8.constData(), size_t(text.size())) == 0;
}

// One text for every usual Id and every blank field, so that they take no room of
// their own: the one for this text of a column, or a null view.
template<typename View>
QStringView sharedText(int column, View text)
{
    if (column == 0) {
        if (const int id = canonicalId(text))
            return idText(id);
    }
    return isBlank(text) ? QStringView(blankMarker()) : QStringView();
}

constexpr int Packed = 8;

// Sorts keyed texts into their order (high, low, length, row) by counting on one
// 16-bit part of the key at a time, least significant first; each pass is stable, and
// the rows go in in ascending order. A part that is the same in every key is skipped.
void radixSort(std::vector<Keyed> &keyed)
{
    // Below some thousands of keys, counting over 65536 places costs more than comparing.
    if (keyed.size() < 4096) {
        std::sort(keyed.begin(), keyed.end());
        return;
    }
    std::vector<Keyed> other(keyed.size());
    std::vector<quint32> count(65536 + 1);
    const auto sortBy = [&](auto part) {
        std::fill(count.begin(), count.end(), 0);
        for (const Keyed &k : keyed)
            ++count[part(k) + 1];
        if (count[part(keyed.front()) + 1] == keyed.size())
            return;
        for (size_t i = 1; i < count.size(); ++i)
            count[i] += count[i - 1];
        for (const Keyed &k : keyed)
            other[count[part(k)]++] = k;
        keyed.swap(other);
    };
    sortBy([](const Keyed &k) { return size_t(k.length); });
    for (int shift = 0; shift < 64; shift += 16)
        sortBy([shift](const Keyed &k) { return size_t((k.low >> shift) & 0xFFFF); });
    for (int shift = 0; shift < 64; shift += 16)
        sortBy([shift](const Keyed &k) { return size_t((k.high >> shift) & 0xFFFF); });
}

quint64 packedUnits(QStringView text, qsizetype from)
{
    quint64 key = 0;
    for (qsizetype i = from; i < from + 4; ++i)
        key = (key << 16) | (i < text.size() ? text[i].unicode() : 0u);
    return key;
}

} // namespace

char16_t *TextPool::reserve(qsizetype units)
{
    m_ownBlock = units > BlockUnits / 4;
    if (m_ownBlock) {
        // A long text gets a block of its own; the open block stays for the shorter ones.
        m_blocks.push_back(std::make_unique_for_overwrite<char16_t[]>(size_t(units)));
        m_held += units;
        m_ownBlockUnits = units;
        return m_blocks.back().get();
    }
    if (units > m_left) {
        m_blocks.push_back(std::make_unique_for_overwrite<char16_t[]>(size_t(BlockUnits)));
        m_free = m_blocks.back().get();
        m_left = BlockUnits;
        m_held += BlockUnits;
    }
    return m_free;
}

QStringView TextPool::written(const char16_t *start, qsizetype units)
{
    if (!m_ownBlock) {
        m_free += units;
        m_left -= units;
        return {start, units};
    }
    // Room is reserved for as many units as the text had bytes: a long text of other
    // scripts than Latin fills half of it. Then it moves to a block of its exact size.
    if (units < m_ownBlockUnits / 4 * 3) {
        auto exact = std::make_unique_for_overwrite<char16_t[]>(size_t(units));
        std::memcpy(exact.get(), start, size_t(units) * sizeof(char16_t));
        m_held -= m_ownBlockUnits - units;
        m_blocks.back() = std::move(exact);
        start = m_blocks.back().get();
    }
    return {start, units};
}

QStringView TextPool::add(QStringView text)
{
    char16_t *out = reserve(text.size());
    if (!text.isEmpty())
        std::memcpy(out, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    return written(out, text.size());
}

QStringView TextPool::addUtf8(QUtf8StringView text)
{
    // Room for the text as the decoder would need it (never fewer UTF-16 units than bytes, and one more).
    char16_t *start = reserve(m_decoder.requiredSpace(text.size()));
    // Most texts are ASCII: widened unit by unit, without the decoder's call for a few letters.
    const auto *bytes = reinterpret_cast<const uchar *>(text.data());
    qsizetype ascii = 0;
    while (ascii < text.size() && bytes[ascii] < 0x80) {
        start[ascii] = bytes[ascii];
        ++ascii;
    }
    if (ascii == text.size())
        return written(start, ascii);
    const QChar *end =
        m_decoder.appendToBuffer(reinterpret_cast<QChar *>(start), QByteArrayView(text.data(), text.size()));
    return written(start, reinterpret_cast<const char16_t *>(end) - start);
}

bool ContactItem::operator==(const ContactItem &other) const
{
    for (int c = 0; c < fieldmap::ColumnCount; ++c)
        if (column(c) != other.column(c))
            return false;
    return true;
}

ContactTable::ContactTable()
    : m_pools{std::make_shared<TextPool>()}
{ }

ContactTable::ContactTable(const ContactTable &other)
    : m_pools(other.m_pools)
    , m_rows(other.m_rows)
    , m_inUse(other.m_inUse)
    , m_sorted(other.m_sorted)
    , m_made(other.m_made)
    , m_idsArePositions(other.m_idsArePositions)
{ }

std::shared_ptr<ContactTable> ContactTable::forBook()
{
    auto table = std::make_shared<ContactTable>();
    table->m_rows.reserve(MaxRecords + 1);
    return table;
}

void ContactTable::setColumn(ContactItem &item, int c, QStringView text)
{
    m_inUse -= item.m_size[size_t(c)];
    item.m_text[size_t(c)] = text.utf16();
    item.m_size[size_t(c)] = quint32(text.size());
    m_inUse += text.size();
}

QStringView ContactTable::keep(int column, QUtf8StringView text, QStringView like)
{
    if (const QStringView shared = sharedText(column, text); !shared.isNull())
        return shared;
    if (!like.isNull() && QAnyStringView::equal(text, like))
        return like;
    return m_pools.front()->addUtf8(text);
}

void ContactTable::append(const RowTexts &texts)
{
    ContactItem item;
    for (int c = 0; c < fieldmap::ColumnCount; ++c) {
        const QStringView text = texts[size_t(c)];
        const QStringView shared = sharedText(c, text);
        setColumn(item, c, shared.isNull() ? m_pools.front()->add(text) : shared);
    }
    m_rows.push_back(item);
    placeInOrders(size() - 1);
}

void ContactTable::appendUtf8(const std::array<QUtf8StringView, fieldmap::ColumnCount> &texts)
{
    ContactItem item;
    for (int c = 0; c < fieldmap::ColumnCount; ++c)
        setColumn(item, c, keep(c, texts[size_t(c)], QStringView()));
    m_rows.push_back(item);
    placeInOrders(size() - 1);
}

void ContactTable::replaceUtf8(int i, const std::array<QUtf8StringView, fieldmap::ColumnCount> &texts)
{
    ContactItem &item = m_rows[size_t(i)];
    for (int c = 0; c < fieldmap::ColumnCount; ++c)
        setColumn(item, c, keep(c, texts[size_t(c)], item.column(c)));
    placeInOrders(i);
}

bool ContactTable::remove(int i, bool renumber)
{
    if (renumber) {
        for (size_t r = size_t(i) + 1; r < m_rows.size(); ++r)
            if (idFromText(m_rows[r].Text()) < 2)
                return false;
        for (size_t r = size_t(i) + 1; r < m_rows.size(); ++r)
            setColumn(m_rows[r], 0, idText(idFromText(m_rows[r].Text()) - 1));
    }
    for (int c = 0; c < fieldmap::ColumnCount; ++c)
        m_inUse -= m_rows[size_t(i)].m_size[size_t(c)];
    m_rows.erase(m_rows.begin() + i);
    // Later rows move down by one; their order among themselves stays.
    for (int c = 1; c < fieldmap::ColumnCount; ++c) {
        std::vector<Index> &sorted = m_sorted[size_t(c)];
        if (!m_made[size_t(c)])
            continue;
        sorted.erase(std::find(sorted.begin(), sorted.end(), i));
        for (Index &r : sorted)
            if (r > i)
                --r;
    }
    forgetDerived();
    return true;
}

void ContactTable::clear()
{
    m_rows.clear();
    m_inUse = 0;
    for (auto &sorted : m_sorted)
        sorted.clear();
    forgetDerived();
}

void ContactTable::forgetDerived()
{
    m_ranked = {};
    m_idsArePositions = -1;
}

void ContactTable::placeInOrders(int i)
{
    forgetDerived();
    for (int c = 1; c < fieldmap::ColumnCount; ++c) {
        // An order not made yet is made whole when asked for.
        if (!m_made[size_t(c)])
            continue;
        std::vector<Index> &sorted = m_sorted[size_t(c)];
        const auto at = std::find(sorted.begin(), sorted.end(), i);
        if (at != sorted.end())
            sorted.erase(at);
        const QStringView text = row(i).column(c);
        const auto place = std::lower_bound(sorted.begin(), sorted.end(), i, [&](Index a, int) {
            const int order = compareText(row(a).column(c), text);
            return order < 0 || (order == 0 && a < i);
        });
        sorted.insert(place, Index(i));
    }
}

const std::vector<ContactTable::Index> &ContactTable::sortedRows(int column) const
{
    return makeOrder(column, false);
}

void ContactTable::prepare(int column) const
{
    if (!m_made[size_t(column)])
        (void)makeOrder(column, true);
    (void)ranks(column);
}

const std::vector<ContactTable::Index> &ContactTable::makeOrder(int column, bool inPlace) const
{
    Q_ASSERT(size() <= IndexedRows);
    std::vector<Index> &sorted = m_sorted[size_t(column)];
    if (m_made[size_t(column)])
        return sorted;
    m_made[size_t(column)] = true;
    sorted.resize(m_rows.size());
    std::iota(sorted.begin(), sorted.end(), 0);
    const auto less = [&](int a, int b) { return textLess(row(a).column(column), row(b).column(column)); };
    // A table already in order (sorted by this column when it was stored) costs one pass.
    if (std::is_sorted(sorted.begin(), sorted.end(), less))
        return sorted;
    // Sort by the packed first eight units, the length and the row, then each run of
    // longer texts with equal prefixes by the whole text, stably: the same order as one
    // stable sort by the whole text, with most comparisons made on numbers. A shorter
    // text padded with zeros orders before a longer one, as it does as a prefix of it.
    std::vector<Keyed> keyed(m_rows.size());
    for (size_t i = 0; i < keyed.size(); ++i) {
        const QStringView text = m_rows[i].column(column);
        keyed[i] = {packedUnits(text, 0), packedUnits(text, 4), int(std::min<qsizetype>(text.size(), Packed + 1)),
                    int(i)};
    }
    if (inPlace)
        std::sort(keyed.begin(), keyed.end());
    else
        radixSort(keyed);
    for (size_t i = 0; i < keyed.size(); ++i)
        sorted[i] = Index(keyed[i].row);
    // The ranks come along: equal known texts share the first place of their run.
    std::vector<Index> ranks(sorted.size());
    for (size_t begin = 0; begin < keyed.size();) {
        size_t end = begin + 1;
        while (end < keyed.size() && keyed[end].samePrefix(keyed[begin]))
            ++end;
        if (keyed[begin].length <= Packed) {
            for (size_t k = begin; k < end; ++k)
                ranks[size_t(sorted[k])] = Index(begin);
        } else {
            // A run of one text (the blank marker in every blank field, say) is in order already.
            const QStringView first = row(sorted[begin]).column(column);
            bool oneText = true;
            for (size_t k = begin + 1; oneText && k < end; ++k) {
                const QStringView text = row(sorted[k]).column(column);
                oneText = (text.utf16() == first.utf16() && text.size() == first.size()) || text == first;
            }
            if (oneText) {
                for (size_t k = begin; k < end; ++k)
                    ranks[size_t(sorted[k])] = Index(begin);
                begin = end;
                continue;
            }
            // The run ordered the same way by the next eight units, each text read once; only
            // texts that also share those, and are longer still, are compared whole.
            std::vector<Keyed> next(end - begin);
            for (size_t k = begin; k < end; ++k) {
                const QStringView text = row(sorted[k]).column(column);
                next[k - begin] = {packedUnits(text, Packed), packedUnits(text, Packed + 4),
                                   int(std::min<qsizetype>(text.size() - Packed, Packed + 1)), int(sorted[k])};
            }
            std::sort(next.begin(), next.end());
            for (size_t j = 0; j < next.size();) {
                size_t stop = j + 1;
                while (stop < next.size() && next[stop].samePrefix(next[j]))
                    ++stop;
                const size_t from = begin + j;
                const size_t to = begin + stop;
                for (size_t k = from; k < to; ++k)
                    sorted[k] = Index(next[k - begin].row);
                if (next[j].length <= Packed) {
                    for (size_t k = from; k < to; ++k)
                        ranks[size_t(sorted[k])] = Index(from);
                } else {
                    if (to - from > 1)
                        std::stable_sort(sorted.begin() + ptrdiff_t(from), sorted.begin() + ptrdiff_t(to), less);
                    for (size_t k = from; k < to; ++k) {
                        const bool tie = k > from && row(sorted[k]).column(column) == row(sorted[k - 1]).column(column);
                        ranks[size_t(sorted[k])] = tie ? ranks[size_t(sorted[k - 1])] : Index(k);
                    }
                }
                j = stop;
            }
        }
        begin = end;
    }
    m_ranks[size_t(column)] = std::move(ranks);
    m_ranked[size_t(column)] = true;
    return sorted;
}

const std::vector<ContactTable::Index> &ContactTable::ranks(int column) const
{
    Q_ASSERT(size() <= IndexedRows);
    const std::vector<Index> &sorted = sortedRows(column); // may make the ranks too
    std::vector<Index> &ranks = m_ranks[size_t(column)];
    if (m_ranked[size_t(column)])
        return ranks;
    m_ranked[size_t(column)] = true;
    ranks.resize(sorted.size());
    for (size_t k = 0; k < sorted.size(); ++k) {
        const bool tie = k > 0 && row(sorted[k]).column(column) == row(sorted[k - 1]).column(column);
        ranks[size_t(sorted[k])] = tie ? ranks[size_t(sorted[k - 1])] : Index(k);
    }
    return ranks;
}

bool ContactTable::idsArePositions() const
{
    if (m_idsArePositions < 0) {
        m_idsArePositions = 1;
        for (size_t i = 0; i < m_rows.size() && m_idsArePositions; ++i)
            m_idsArePositions = idFromText(m_rows[i].Text()) == int(i) + 1;
    }
    return m_idsArePositions == 1;
}

qsizetype ContactTable::textHeld() const
{
    qsizetype held = 0;
    for (const auto &pool : m_pools)
        held += pool->held();
    return held;
}

std::shared_ptr<ContactTable> ContactTable::compacted() const
{
    auto copy = std::make_shared<ContactTable>(*this);
    copy->m_pools = {std::make_shared<TextPool>()};
    for (ContactItem &item : copy->m_rows) {
        for (int c = 0; c < fieldmap::ColumnCount; ++c) {
            const QStringView text = item.column(c);
            // The shared Id and blank texts stay where they are.
            const bool shared = !text.isEmpty() && sharedText(c, text).utf16() == text.utf16();
            if (!shared)
                copy->setColumn(item, c, copy->m_pools.front()->add(text));
        }
    }
    return copy;
}

void ContactTable::appendFrom(const ContactTable &other, int i)
{
    for (const auto &pool : other.m_pools)
        if (std::find(m_pools.begin(), m_pools.end(), pool) == m_pools.end())
            m_pools.push_back(pool);
    m_rows.push_back(other.row(i));
    for (int c = 0; c < fieldmap::ColumnCount; ++c)
        m_inUse += m_rows.back().m_size[size_t(c)];
    placeInOrders(size() - 1);
}

} // namespace kestrum
