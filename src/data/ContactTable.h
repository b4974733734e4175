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
    QStringView Text() const { return column(0); }
    QStringView SubItems(int k) const { return column(k); }

    bool operator==(const ContactItem &other) const;

private:
    friend class ContactTable;
    std::array<const char16_t *, fieldmap::ColumnCount> m_text{};
    std::array<quint32, fieldmap::ColumnCount> m_size{}; // SQLite holds no text of 2^32 units
};

// The rows of a phone book in table order, with the texts they point into. Lists
// share a table through a shared pointer and never change one that is shared: a
// change is made on a copy (the rows are copied, the texts are not), so a list made
// from a table keeps showing exactly what it showed until it is made afresh.
//
// Per column, the table keeps the order of its rows by text and each row's rank in it
// once asked for them, and carries both through its own changes, so that sorting the
// same book again after an edit costs no new sort.
class ContactTable {
public:
    ContactTable();
    // A copy to change: the rows, and the orders and ranks made.
    ContactTable(const ContactTable &other);
    ContactTable &operator=(const ContactTable &) = delete;

    int size() const { return int(m_rows.size()); }
    bool empty() const { return m_rows.empty(); }
    const ContactItem &row(int i) const { return m_rows[size_t(i)]; }
    const std::vector<ContactItem> &rows() const { return m_rows; }

    // An empty table with room for the largest book: only the part filled takes memory,
    // and the rows are never moved while it fills.
    static std::shared_ptr<ContactTable> forBook();
    // Changes; each keeps the orders and ranks already made.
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

    // Row numbers and ranks are kept in 16 bits: the orders below are only for a table
    // of at most IndexedRows rows (a phone book holds at most half as many).
    using Index = quint16;
    static constexpr int IndexedRows = 65535;
    // The rows in ascending text order of a column (1..7), stably (equal texts in table order).
    const std::vector<Index> &sortedRows(int column) const;
    // Whether that order is made already (else sortedRows makes it: a sort of the whole column).
    bool hasOrder(int column) const { return m_made[size_t(column)]; }
    bool hasRanks(int column) const { return m_ranked[size_t(column)]; }
    // Makes the order and ranks of a column ahead of need, comparing keys in place: a
    // little slower than sortedRows, without its second buffer (for while the program waits).
    void prepare(int column) const;
    // Each row's place in that order, equal texts sharing the first place of their run.
    const std::vector<Index> &ranks(int column) const;
    // Whether every row's Id is its position (1 for row 0, and so on): then row i is
    // the master item that the Id of row i names.
    bool idsArePositions() const;

    // UTF-16 units of text the rows use, and held by the pools they point into.
    qsizetype textInUse() const { return m_inUse; }
    qsizetype textHeld() const;
    // A copy whose texts are in one new pool holding nothing else; the orders and ranks come along.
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
    // A row leaves its place `at` in the order of column c: the ranks after it move down by one.
    void leaveOrder(int c, size_t at);
    const std::vector<Index> &makeOrder(int column, bool inPlace) const;
    // Places row i in every order made, after a change of it (or its arrival).
    void placeInOrders(int i);
    // The same for the order of column c, made already, and its ranks when made.
    void placeInOrder(int c, int i);

    std::vector<std::shared_ptr<TextPool>> m_pools; // the first is where new texts go
    std::vector<ContactItem> m_rows;
    qsizetype m_inUse = 0;
    mutable std::array<std::vector<Index>, fieldmap::ColumnCount> m_sorted;
    mutable std::array<std::vector<Index>, fieldmap::ColumnCount> m_ranks;
    mutable std::array<bool, fieldmap::ColumnCount> m_made{};   // m_sorted[c] is the order of the rows
    mutable std::array<bool, fieldmap::ColumnCount> m_ranked{}; // m_ranks[c] follows it
    mutable int m_idsArePositions = -1;                         // -1 not known yet
};

} // namespace kestrum
