#pragma once

#include "data/PhoneRecord.h"

#include <QStringDecoder>
#include <QStringView>
#include <QUtf8StringView>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace kestrum {

// Texts kept in large blocks that never move and are never written over: a text
// handed out stays where it is for as long as the pool lives, however much is added
// after it. One allocation per block instead of one per text.
class TextPool {
public:
    QStringView add(QStringView text);
    // The text converted from UTF-8 (malformed bytes as the replacement character).
    QStringView addUtf8(QUtf8StringView text);
    // UTF-16 units held, in use or not.
    qsizetype held() const { return m_held; }

private:
    // Units of a block; a text longer than a quarter of one gets a block of its own.
    static constexpr qsizetype BlockUnits = 64 * 1024;

    // Room for at least this many units; written() then keeps the units used of it.
    char16_t *reserve(qsizetype units)
    {
        if (units > m_left || units > BlockUnits / 4)
            return reserveBlock(units);
        m_ownBlock = false;
        return m_free;
    }
    char16_t *reserveBlock(qsizetype units);
    // Gives back the room last reserved, unused.
    void unreserve();
    QStringView written(const char16_t *start, qsizetype units)
    {
        if (m_ownBlock)
            return writtenOwnBlock(start, units);
        m_free += units;
        m_left -= units;
        return {start, units};
    }
    QStringView writtenOwnBlock(const char16_t *start, qsizetype units);

    // Each text on its own (no state between them), a leading byte order mark kept as a character.
    QStringDecoder m_decoder{QStringDecoder::Utf8,
                             QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
    std::vector<std::unique_ptr<char16_t[]>> m_blocks;
    char16_t *m_free = nullptr;
    qsizetype m_left = 0;
    qsizetype m_held = 0;
    bool m_ownBlock = false; // the last room reserved is a block of its own
    qsizetype m_ownBlockUnits = 0;
};

// One contact as the lists hold it: the Id as text (column 0) and the seven fields
// (columns 1..7), each a view of text kept by the table it belongs to. Copies are
// cheap and compare equal when their texts are equal.
class ContactItem {
public:
    QStringView column(int c) const { return {m_text[size_t(c)], qsizetype(m_size[size_t(c)])}; }

    bool operator==(const ContactItem &other) const;

private:
    friend class ContactTable;
    std::array<const char16_t *, fieldmap::ColumnCount> m_text{};
    std::array<quint32, fieldmap::ColumnCount> m_size{}; // SQLite holds no text of 2^32 units
};

class ContactTable;

// What a table keeps beside its rows for a layer above, told of every change of the rows
// so that it can carry what it made through them (the orders of ordering/ColumnOrders).
// The table owns it, and a copy of the table a copy of it.
class TableFollower {
public:
    virtual ~TableFollower() = default;
    // A copy that follows `table`, a copy of the table this one follows.
    virtual std::unique_ptr<TableFollower> copy(const ContactTable &table) const = 0;
    // Row i changed, or arrived as the last row.
    virtual void rowPlaced(int i) = 0;
    // Row i left; the rows after it moved down by one.
    virtual void rowRemoved(int i) = 0;
    // Every row left.
    virtual void cleared() = 0;
};

// The rows of a phone book in table order, with the texts they point into. Lists
// share a table through a shared pointer and never change one that is shared: a
// change is made on a copy (the rows are copied, the texts are not), so a list made
// from a table keeps showing exactly what it showed until it is made afresh.
class ContactTable {
public:
    ContactTable();
    // A copy to change: the rows, and a copy of their follower.
    ContactTable(const ContactTable &other);
    ContactTable &operator=(const ContactTable &) = delete;

    int size() const { return int(m_rows.size()); }
    bool empty() const { return m_rows.empty(); }
    const ContactItem &row(int i) const { return m_rows[size_t(i)]; }
    const std::vector<ContactItem> &rows() const { return m_rows; }

    // An empty table with room for the largest book: only the part filled takes memory,
    // and the rows are never moved while it fills.
    static std::shared_ptr<ContactTable> forBook();
    // Changes; each is told to the follower.
    void append(const RowTexts &texts);
    // A row as SQLite holds it, texts in UTF-8 by column. With an Id (1..MaxRecords) given,
    // the row's Id is that number's text, and texts[0] is not read.
    void appendUtf8(const std::array<QUtf8StringView, fieldmap::ColumnCount> &texts, int id = 0);
    // Row i as SQLite now holds it. A text equal to the row's text before is kept, not
    // converted again (a field of megabytes costs nothing when another field changed).
    void replaceUtf8(int i, const std::array<QUtf8StringView, fieldmap::ColumnCount> &texts);
    // Removes row i; with renumber, every later row's Id goes down by one. False (and
    // nothing changed) when a later Id is not a number above 1.
    bool remove(int i, bool renumber);
    void clear();

    // What follows the rows (none until one is set). A table shared for reading may be given
    // one: it changes no row, only what is kept beside them.
    TableFollower *follower() const { return m_follower.get(); }
    void setFollower(std::unique_ptr<TableFollower> follower) const { m_follower = std::move(follower); }
    // Whether every row's Id is its position (1 for row 0, and so on): then row i is
    // the master item that the Id of row i names.
    bool idsArePositions() const;

    // UTF-16 units of text the rows use, and held by the pools they point into.
    qsizetype textInUse() const { return m_inUse; }
    qsizetype textHeld() const;
    // A copy whose texts are in one new pool holding nothing else; the follower comes along.
    std::shared_ptr<ContactTable> compacted() const;
    // Adds the rows of other tables (their pools come along): for a list that holds rows of several.
    void appendFrom(const ContactTable &other, int i);

private:
    // Where a text read for a column is kept: the shared Id or blank text, the text of like, or the pool.
    QStringView keep(int column, QUtf8StringView text, QStringView like);
    void setColumn(ContactItem &item, int c, QStringView text);
    // After row i changed or arrived (with the Id given, when known): whether the Ids
    // are still the rows' places.
    void noteId(int i, int id = 0);
    void notePlaced(int i)
    {
        if (m_follower)
            m_follower->rowPlaced(i);
    }

    std::vector<std::shared_ptr<TextPool>> m_pools; // the first is where new texts go
    std::vector<ContactItem> m_rows;
    qsizetype m_inUse = 0;
    mutable std::unique_ptr<TableFollower> m_follower;
    mutable int m_idsArePositions = -1; // -1 not known yet
};

} // namespace kestrum
