#include "data/ContactTable.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrum {

namespace {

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
    // The texts stand one after another: 9 of one digit, 90 of two, 900 of three, 9000
    // of four, then those of five.
    static constexpr int First[] = {1, 10, 100, 1000, 10000};
    static constexpr qsizetype Start[] = {0, 9, 9 + 180, 9 + 180 + 2700, 9 + 180 + 2700 + 36000};
    const int digits = id >= 10000 ? 5 : id >= 1000 ? 4 : id >= 100 ? 3 : id >= 10 ? 2 : 1;
    return {units.data() + Start[digits - 1] + qsizetype(id - First[digits - 1]) * digits, digits};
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
KeyShape makeKeys(std::vector<Coded> &coded, const ContactTable::Index *rows, size_t count, qsizetype offset,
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

// Eight ASCII bytes widened to units; false (and nothing written) when one is not ASCII.
inline bool widenEight(const uchar *bytes, char16_t *out)
{
    quint64 eight;
    std::memcpy(&eight, bytes, sizeof eight);
    if (eight & 0x8080808080808080ULL)
        return false;
#if defined(__SSE2__)
    const __m128i units =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(bytes)), _mm_setzero_si128());
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), units);
#else
    for (int k = 0; k < 8; ++k)
        out[k] = bytes[k];
#endif
    return true;
}

// Widens the ASCII bytes at the start of a text into units: how many there are, up to the
// first byte that is not ASCII.
qsizetype widenAscii(const uchar *bytes, qsizetype size, char16_t *out)
{
    qsizetype i = 0;
    if (size >= 8) {
        for (; i + 8 <= size; i += 8)
            if (!widenEight(bytes + i, out + i))
                break;
        if (i == size)
            return size;
        // The last few bytes as the last eight, over units already written the same.
        if (i + 8 > size && widenEight(bytes + size - 8, out + size - 8))
            return size;
    }
    while (i < size && bytes[i] < 0x80) {
        out[i] = bytes[i];
        ++i;
    }
    return i;
}

// Decodes UTF-8 of one, two and three bytes into units: how many, or -1 at anything else
// (a four-byte sequence or a malformed one), which is then left to the decoder whole, so
// that it is converted as the decoder converts it.
qsizetype decodeShortUtf8(const uchar *bytes, qsizetype size, char16_t *out)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < size;) {
        const uint lead = bytes[i];
        if (lead < 0x80) {
            out[n++] = char16_t(lead);
            ++i;
        } else if (lead >= 0xC2 && lead <= 0xDF && i + 1 < size && (bytes[i + 1] & 0xC0) == 0x80) {
            out[n++] = char16_t(((lead & 0x1F) << 6) | (bytes[i + 1] & 0x3F));
            i += 2;
        } else if (lead >= 0xE0 && lead <= 0xEF && i + 2 < size && (bytes[i + 1] & 0xC0) == 0x80
                   && (bytes[i + 2] & 0xC0) == 0x80) {
            const uint unit = ((lead & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F);
            // An overlong form or a surrogate is malformed.
            if (unit < 0x800 || (unit >= 0xD800 && unit <= 0xDFFF))
                return -1;
            out[n++] = char16_t(unit);
            i += 3;
        } else {
            return -1;
        }
    }
    return n;
}

} // namespace

char16_t *TextPool::reserveBlock(qsizetype units)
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

void TextPool::unreserve()
{
    if (m_ownBlock) {
        m_held -= m_ownBlockUnits;
        m_blocks.pop_back();
        m_ownBlock = false;
    }
}

QStringView TextPool::writtenOwnBlock(const char16_t *start, qsizetype units)
{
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
    // Most texts are ASCII, a unit for each byte, and most others Greek or another script
    // of two- and three-byte letters: both are converted here, without the decoder's call
    // for a few letters. The room fits the decoder too: UTF-8 never takes fewer bytes than
    // UTF-16 units, and the decoder asks for one more.
    const qsizetype size = text.size();
    char16_t *start = reserve(size + 1);
    const auto *bytes = reinterpret_cast<const uchar *>(text.data());
    const qsizetype ascii = widenAscii(bytes, size, start);
    if (ascii == size)
        return written(start, size);
    if (const qsizetype rest = decodeShortUtf8(bytes + ascii, size - ascii, start + ascii); rest >= 0)
        return written(start, ascii + rest);
    if (const qsizetype needed = m_decoder.requiredSpace(size); needed > size + 1) {
        unreserve();
        start = reserve(needed);
    }
    const QChar *end = m_decoder.appendToBuffer(reinterpret_cast<QChar *>(start), QByteArrayView(text.data(), size));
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
    , m_ranks(other.m_ranks)
    , m_made(other.m_made)
    , m_ranked(other.m_ranked)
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
    noteId(size() - 1);
}

void ContactTable::appendUtf8(const std::array<QUtf8StringView, fieldmap::ColumnCount> &texts, int id)
{
    ContactItem item;
    Q_ASSERT(id >= 0 && id <= MaxRecords);
    setColumn(item, 0, id > 0 ? idText(id) : keep(0, texts[0], QStringView()));
    for (int c = 1; c < fieldmap::ColumnCount; ++c)
        setColumn(item, c, keep(c, texts[size_t(c)], QStringView()));
    m_rows.push_back(item);
    placeInOrders(size() - 1);
    noteId(size() - 1, id);
}

void ContactTable::replaceUtf8(int i, const std::array<QUtf8StringView, fieldmap::ColumnCount> &texts)
{
    ContactItem &item = m_rows[size_t(i)];
    for (int c = 0; c < fieldmap::ColumnCount; ++c)
        setColumn(item, c, keep(c, texts[size_t(c)], item.column(c)));
    placeInOrders(i);
    noteId(i);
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
        const auto at = std::find(sorted.begin(), sorted.end(), i);
        leaveOrder(c, size_t(at - sorted.begin()));
        sorted.erase(at);
        for (Index &r : sorted)
            if (r > i)
                --r;
        if (m_ranked[size_t(c)])
            m_ranks[size_t(c)].erase(m_ranks[size_t(c)].begin() + i);
    }
    // Every later Id went down with its row: a table whose Ids were their rows' places still is.
    if (!renumber || m_idsArePositions != 1)
        m_idsArePositions = -1;
    return true;
}

void ContactTable::clear()
{
    m_rows.clear();
    m_inUse = 0;
    for (auto &sorted : m_sorted)
        sorted.clear();
    for (auto &ranks : m_ranks)
        ranks.clear();
    m_idsArePositions = 1;
}

void ContactTable::noteId(int i, int id)
{
    // A row whose Id is its place keeps a table whose Ids were all their places so; one
    // that is not makes it not so. Once not so, only a look at every row tells.
    if (m_idsArePositions == 1 || size() == 1)
        m_idsArePositions = (id > 0 ? id : idFromText(row(i).Text())) == i + 1 ? 1 : 0;
    else
        m_idsArePositions = -1;
}

void ContactTable::leaveOrder(int c, size_t at)
{
    if (!m_ranked[size_t(c)])
        return;
    for (Index &rank : m_ranks[size_t(c)])
        rank = Index(rankWithout(rank, at));
}

void ContactTable::placeInOrders(int i)
{
    // An order not made yet is made whole when asked for.
    for (int c = 1; c < fieldmap::ColumnCount; ++c)
        if (m_made[size_t(c)])
            placeInOrder(c, i);
}

void ContactTable::placeInOrder(int c, int i)
{
    std::vector<Index> &sorted = m_sorted[size_t(c)];
    // Its place before, if it had one (a row that arrives has none).
    const auto at = std::find(sorted.begin(), sorted.end(), i);
    const size_t before = at != sorted.end() ? size_t(at - sorted.begin()) : sorted.size();
    if (at != sorted.end())
        sorted.erase(at);
    const QStringView text = row(i).column(c);
    const auto place = std::lower_bound(sorted.begin(), sorted.end(), i, [&](Index a, int) {
        const int order = compareText(row(a).column(c), text);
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
    ranks.resize(m_rows.size());
    const bool beginsNext =
        q + 1 < sorted.size() && rankWithout(ranks[sorted[q + 1]], before) == q && row(sorted[q + 1]).column(c) == text;
    const uint moves = beginsNext ? 0u : 1u;
    for (Index &rank : ranks) {
        const uint shown = rankWithout(rank, before);
        rank = Index(shown + (shown > q ? 1u : 0u) + (shown == q ? moves : 0u));
    }
    const bool joinsPrevious = q > 0 && row(sorted[q - 1]).column(c) == text;
    ranks[size_t(i)] = joinsPrevious ? ranks[sorted[q - 1]] : Index(q);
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
    // Runs of rows, each ordered by keys of the units after those its rows share; rows
    // whose keys tie with the text going on form a run of their own, ordered further on.
    const auto textOf = [&](int r) { return row(r).column(column); };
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
    noteId(size() - 1);
}

} // namespace kestrum
