#include "data/ContactTable.h"

#include <algorithm>
#include <cstring>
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
    , m_follower(other.m_follower ? other.m_follower->copy(*this) : nullptr)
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
    notePlaced(size() - 1);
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
    notePlaced(size() - 1);
    noteId(size() - 1, id);
}

void ContactTable::replaceUtf8(int i, const std::array<QUtf8StringView, fieldmap::ColumnCount> &texts)
{
    ContactItem &item = m_rows[size_t(i)];
    for (int c = 0; c < fieldmap::ColumnCount; ++c)
        setColumn(item, c, keep(c, texts[size_t(c)], item.column(c)));
    notePlaced(i);
    noteId(i);
}

bool ContactTable::remove(int i, bool renumber)
{
    if (renumber) {
        for (size_t r = size_t(i) + 1; r < m_rows.size(); ++r)
            if (idFromText(m_rows[r].column(0)) < 2)
                return false;
        for (size_t r = size_t(i) + 1; r < m_rows.size(); ++r)
            setColumn(m_rows[r], 0, idText(idFromText(m_rows[r].column(0)) - 1));
    }
    for (int c = 0; c < fieldmap::ColumnCount; ++c)
        m_inUse -= m_rows[size_t(i)].m_size[size_t(c)];
    m_rows.erase(m_rows.begin() + i);
    if (m_follower)
        m_follower->rowRemoved(i);
    // Every later Id went down with its row: a table whose Ids were their rows' places still is.
    if (!renumber || m_idsArePositions != 1)
        m_idsArePositions = -1;
    return true;
}

void ContactTable::clear()
{
    m_rows.clear();
    m_inUse = 0;
    if (m_follower)
        m_follower->cleared();
    m_idsArePositions = 1;
}

void ContactTable::noteId(int i, int id)
{
    // A row whose Id is its place keeps a table whose Ids were all their places so; one
    // that is not makes it not so. Once not so, only a look at every row tells.
    if (m_idsArePositions == 1 || size() == 1)
        m_idsArePositions = (id > 0 ? id : idFromText(row(i).column(0))) == i + 1 ? 1 : 0;
    else
        m_idsArePositions = -1;
}

bool ContactTable::idsArePositions() const
{
    if (m_idsArePositions < 0) {
        m_idsArePositions = 1;
        for (size_t i = 0; i < m_rows.size() && m_idsArePositions; ++i)
            m_idsArePositions = idFromText(m_rows[i].column(0)) == int(i) + 1;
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
    notePlaced(size() - 1);
    noteId(size() - 1);
}

} // namespace kestrum
