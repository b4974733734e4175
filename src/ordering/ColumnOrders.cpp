#include "ordering/ColumnOrders.h"

#include <algorithm>
#include <bit>
#include <numeric>
#include <utility>

namespace kestrum {

namespace {

// A rank once the row at place `at` has left the order: one lower when it was after it
// (a run of equal texts that the row began now begins with the next of them, at the
// same place, and keeps its rank).
inline uint rankWithout(uint rank, size_t at)
{
    return rank - (rank > at ? 1u : 0u);
}

// A column's texts are ordered a run of rows at a time. The rows of a run share their
// first `offset` units and stand in ascending row order, so that ordering them by key
// with the row breaking ties is a stable sort by text.
struct Coded {
    quint64 key;
    quint32 row;
    bool operator<(const Coded &other) const { return key != other.key ? key < other.key : row < other.row; }
};

// Units looked at for one key; as many of them as fit in it are used.
constexpr qsizetype KeySpan = 16;
// A run shorter than this is ordered by comparing its texts.
constexpr size_t SmallRun = 32;
// From this many rows on, keys are ordered by counting (when a second buffer may be used).
constexpr size_t CountedRun = 1024;

struct KeyShape {
    int bits;        // of a key
    qsizetype units; // of text a key holds
};

// Keys for the texts of a run from unit `offset` on. Each unit that occurs in the next
// KeySpan places of the run's texts becomes its number among them, in unit order; 0
// stands past a text's end, so a shorter text orders first. A key holds as many units
// as fit in 63 bits, and a last bit set when the text goes on beyond them: keys order
// as the texts do from offset, and two equal keys with that bit clear are equal texts.
// `codes` is all zeros, and is left so.
template<typename TextOf>
KeyShape makeKeys(std::vector<Coded> &coded, const ColumnOrders::Index *rows, size_t count, qsizetype offset,
                  TextOf textOf, std::vector<quint32> &codes, std::vector<char16_t> &seen)
{
    seen.clear();
    for (size_t i = 0; i < count; ++i) {
        const QStringView text = textOf(rows[i]);
        const qsizetype end = std::min(text.size(), offset + KeySpan);
        for (qsizetype u = offset; u < end; ++u) {
            const char16_t unit = text.utf16()[u];
            if (codes[unit] == 0) {
                codes[unit] = 1;
                seen.push_back(unit);
            }
        }
    }
    std::sort(seen.begin(), seen.end());
    for (size_t i = 0; i < seen.size(); ++i)
        codes[seen[i]] = quint32(i + 1);
    const int bits = std::max(1, int(std::bit_width(seen.size())));
    const qsizetype units = std::min<qsizetype>(KeySpan, 63 / bits);
    coded.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const QStringView text = textOf(rows[i]);
        const char16_t *data = text.utf16();
        const qsizetype known = std::clamp<qsizetype>(text.size() - offset, 0, units);
        quint64 key = 0;
        for (qsizetype u = 0; u < known; ++u)
            key = (key << bits) | codes[data[offset + u]];
        key <<= bits * (units - known);
        coded[i] = {(key << 1) | (text.size() > offset + units ? 1u : 0u), rows[i]};
    }
    for (char16_t unit : seen)
        codes[unit] = 0;
    return {int(units) * bits + 1, units};
}

// Orders keys of `bits` bits by counting on 11 bits at a time, least significant
// first; each pass is stable, and a part that is the same in every key is skipped.
void countingSort(std::vector<Coded> &coded, int bits, std::vector<Coded> &other)
{
    constexpr int Digit = 11;
    constexpr size_t Buckets = size_t(1) << Digit;
    const int parts = (bits + Digit - 1) / Digit;
    std::vector<quint32> count(size_t(parts) * Buckets);
    for (const Coded &c : coded)
        for (int p = 0; p < parts; ++p)
            ++count[size_t(p) * Buckets + ((c.key >> (p * Digit)) & (Buckets - 1))];
    other.resize(coded.size());
    for (int p = 0; p < parts; ++p) {
        quint32 *start = count.data() + size_t(p) * Buckets;
        if (start[(coded.front().key >> (p * Digit)) & (Buckets - 1)] == coded.size())
            continue;
        quint32 sum = 0;
        for (size_t b = 0; b < Buckets; ++b)
            sum += std::exchange(start[b], sum);
        for (const Coded &c : coded)
            other[start[(c.key >> (p * Digit)) & (Buckets - 1)]++] = c;
        coded.swap(other);
    }
}

} // namespace

ColumnOrders &ColumnOrders::of(const ContactTable &table)
{
    // The table's only follower is its orders.
    if (!table.follower())
        table.setFollower(std::unique_ptr<TableFollower>(new ColumnOrders(table)));
    return static_cast<ColumnOrders &>(*table.follower());
}

std::unique_ptr<TableFollower> ColumnOrders::copy(const ContactTable &table) const
{
    std::unique_ptr<ColumnOrders> orders(new ColumnOrders(*this));
    orders->m_table = &table;
    return orders;
}

void ColumnOrders::rowPlaced(int i)
{
    // An order not made yet is made whole when asked for.
    for (int c = 1; c < fieldmap::ColumnCount; ++c)
        if (m_made[size_t(c)])
            placeInOrder(c, i);
}

void ColumnOrders::rowRemoved(int i)
{
    // Later rows move down by one; their order among themselves stays.
    for (int c = 1; c < fieldmap::ColumnCount; ++c) {
        std::vector<Index> &sorted = m_sorted[size_t(c)];
        if (!m_made[size_t(c)])
            continue;
        const auto at = std::find(sorted.begin(), sorted.end(), i);
        leaveOrder(c, size_t(at - sorted.begin()));
        sorted.erase(at);
        for (Index &r : sorted)
            if (r > i)
                --r;
        if (m_ranked[size_t(c)])
            m_ranks[size_t(c)].erase(m_ranks[size_t(c)].begin() + i);
    }
}

void ColumnOrders::cleared()
{
    for (auto &sorted : m_sorted)
        sorted.clear();
    for (auto &ranks : m_ranks)
        ranks.clear();
}

void ColumnOrders::leaveOrder(int c, size_t at)
{
    if (!m_ranked[size_t(c)])
        return;
    for (Index &rank : m_ranks[size_t(c)])
        rank = Index(rankWithout(rank, at));
}

void ColumnOrders::placeInOrder(int c, int i)
{
    const ContactTable &table = *m_table;
    std::vector<Index> &sorted = m_sorted[size_t(c)];
    // Its place before, if it had one (a row that arrives has none).
    const auto at = std::find(sorted.begin(), sorted.end(), i);
    const size_t before = at != sorted.end() ? size_t(at - sorted.begin()) : sorted.size();
    if (at != sorted.end())
        sorted.erase(at);
    const QStringView text = table.row(i).column(c);
    const auto place = std::lower_bound(sorted.begin(), sorted.end(), i, [&](Index a, int) {
        const int order = compareText(table.row(a).column(c), text);
        return order < 0 || (order == 0 && a < i);
    });
    const size_t q = size_t(place - sorted.begin());
    sorted.insert(place, Index(i));
    if (!m_ranked[size_t(c)])
        return;
    // The ranks as without the row at its old place; then every rank after the new place
    // moves up by one, and so does the run of equal texts that began there, unless the
    // row has its text and now begins that run itself. One pass does both.
    std::vector<Index> &ranks = m_ranks[size_t(c)];
    ranks.resize(size_t(table.size()));
    const bool beginsNext = q + 1 < sorted.size() && rankWithout(ranks[sorted[q + 1]], before) == q
                            && table.row(sorted[q + 1]).column(c) == text;
    const uint moves = beginsNext ? 0u : 1u;
    for (Index &rank : ranks) {
        const uint shown = rankWithout(rank, before);
        rank = Index(shown + (shown > q ? 1u : 0u) + (shown == q ? moves : 0u));
    }
    const bool joinsPrevious = q > 0 && table.row(sorted[q - 1]).column(c) == text;
    ranks[size_t(i)] = joinsPrevious ? ranks[sorted[q - 1]] : Index(q);
}

const std::vector<ColumnOrders::Index> &ColumnOrders::sortedRows(int column)
{
    return makeOrder(column, false);
}

void ColumnOrders::prepare(int column)
{
    if (!m_made[size_t(column)])
        (void)makeOrder(column, true);
    (void)ranks(column);
}

const std::vector<ColumnOrders::Index> &ColumnOrders::makeOrder(int column, bool inPlace)
{
    const ContactTable &table = *m_table;
    Q_ASSERT(m_table->size() <= IndexedRows);
    std::vector<Index> &sorted = m_sorted[size_t(column)];
    if (m_made[size_t(column)])
        return sorted;
    m_made[size_t(column)] = true;
    sorted.resize(size_t(table.size()));
    std::iota(sorted.begin(), sorted.end(), 0);
    const auto less = [&](int a, int b) { return textLess(table.row(a).column(column), table.row(b).column(column)); };
    // A table already in order (sorted by this column when it was stored) costs one pass.
    if (std::is_sorted(sorted.begin(), sorted.end(), less))
        return sorted;
    // Runs of rows, each ordered by keys of the units after those its rows share; rows
    // whose keys tie with the text going on form a run of their own, ordered further on.
    const auto textOf = [&](int r) { return table.row(r).column(column); };
    std::vector<Index> ranks(sorted.size());
    std::vector<quint32> codes(size_t(1) << 16);
    std::vector<char16_t> seen;
    std::vector<Coded> coded;
    std::vector<Coded> other;
    struct Run {
        size_t first;
        size_t last;
        qsizetype offset;
    };
    std::vector<Run> runs{{0, sorted.size(), 0}};
    while (!runs.empty()) {
        const Run run = runs.back();
        runs.pop_back();
        Index *rows = sorted.data() + run.first;
        const size_t count = run.last - run.first;
        if (count < SmallRun) {
            // Inserted one by one, each after the equal texts before it: stable.
            for (size_t k = 1; k < count; ++k) {
                const Index moving = rows[k];
                size_t at = k;
                for (; at > 0 && less(moving, rows[at - 1]); --at)
                    rows[at] = rows[at - 1];
                rows[at] = moving;
            }
            for (size_t k = 0; k < count; ++k) {
                const bool tie = k > 0 && textOf(rows[k]) == textOf(rows[k - 1]);
                ranks[size_t(rows[k])] = tie ? ranks[size_t(rows[k - 1])] : Index(run.first + k);
            }
            continue;
        }
        const KeyShape shape = makeKeys(coded, rows, count, run.offset, textOf, codes, seen);
        if (count >= CountedRun && !inPlace)
            countingSort(coded, shape.bits, other);
        else
            std::sort(coded.begin(), coded.end());
        for (size_t k = 0; k < count; ++k)
            rows[k] = Index(coded[k].row);
        for (size_t begin = 0; begin < count;) {
            size_t end = begin + 1;
            while (end < count && coded[end].key == coded[begin].key)
                ++end;
            // Equal keys of texts that end within them are equal texts; so is a run of one
            // text that goes on (the blank marker in every blank field, say).
            bool equal = (coded[begin].key & 1) == 0 || end - begin == 1;
            if (!equal) {
                const QStringView first = textOf(rows[begin]);
                equal = true;
                for (size_t k = begin + 1; equal && k < end; ++k) {
                    const QStringView text = textOf(rows[k]);
                    equal = (text.utf16() == first.utf16() && text.size() == first.size()) || text == first;
                }
            }
            if (equal) {
                for (size_t k = begin; k < end; ++k)
                    ranks[size_t(rows[k])] = Index(run.first + begin);
            } else {
                runs.push_back({run.first + begin, run.first + end, run.offset + shape.units});
            }
            begin = end;
        }
    }
    m_ranks[size_t(column)] = std::move(ranks);
    m_ranked[size_t(column)] = true;
    return sorted;
}

const std::vector<ColumnOrders::Index> &ColumnOrders::ranks(int column)
{
    const ContactTable &table = *m_table;
    Q_ASSERT(m_table->size() <= IndexedRows);
    const std::vector<Index> &sorted = sortedRows(column); // may make the ranks too
    std::vector<Index> &ranks = m_ranks[size_t(column)];
    if (m_ranked[size_t(column)])
        return ranks;
    m_ranked[size_t(column)] = true;
    ranks.resize(sorted.size());
    for (size_t k = 0; k < sorted.size(); ++k) {
        const bool tie = k > 0 && table.row(sorted[k]).column(column) == table.row(sorted[k - 1]).column(column);
        ranks[size_t(sorted[k])] = tie ? ranks[size_t(sorted[k - 1])] : Index(k);
    }
    return ranks;
}

} // namespace kestrum
