/*
 * Writes Jet 3 and Jet 4 database files in memory for the reader's tests. The writer keeps its
 * pages in m_pages. Pages 0 to 5 are fixed; data pages and long-value pages are appended as rows
 * and memos are written. addRow and its kin encode each row with tableRow and packRow and put it
 * in a slot, and abort through qFatal when a page is full. build copies the pages and produces the
 * header, both table definitions, the usage maps and the catalog rows at that moment, so a writer
 * can be built more than once. setSlot, patchRow and wipePage then damage a built file in place at
 * computed offsets.
 */
#include "JetWriter.h"

#include <QStringEncoder>
#include <QtGlobal>

#include <utility>

namespace jetfixture {
namespace {

// Page numbers of the fixed pages.
constexpr int HeaderPage = 0;
// Pages 0 to 5 exist from construction on, so the first page added by addPage is always page 6.
constexpr int GlobalMapPage = 1;
constexpr int CatalogDefinitionPage = 2;
constexpr int TableDefinitionPage = 3;
constexpr int MapsPage = 4; // the usage maps of both tables, one row each
constexpr int CatalogRowsPage = 5;
constexpr int FirstFreePage = 6;

// Column types.
constexpr quint8 TypeInt = 0x03;
constexpr quint8 TypeLong = 0x04;
constexpr quint8 TypeText = 0x0a;
constexpr quint8 TypeOle = 0x0b;
constexpr quint8 TypeMemo = 0x0c;

// Slot entries keep the row's offset in their low 13 bits, which page sizes up to 4096 never
// exceed, so these high bits are free for flags. A PointerFlag slot holds a 4-byte pointer to
// where its row lies.
constexpr quint16 DeletedFlag = 0x8000;
constexpr quint16 PointerFlag = 0x4000;

// A memo of at most this many bytes stays inside its row.
constexpr int InlineMemoBytes = 64;
// Jet compresses a memo's text only when it has at most this many characters.
constexpr int CompressibleMemoChars = 1024;

// Writes the low 16 bits little-endian over existing bytes; offset + 1 must lie inside the array.
void put16(QByteArray &bytes, int offset, quint32 value)
{
    bytes[offset] = char(value & 0xff);
    bytes[offset + 1] = char((value >> 8) & 0xff);
}

void put32(QByteArray &bytes, int offset, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char((value >> (8 * i)) & 0xff);
}

QByteArray le16(quint32 value)
{
    QByteArray bytes(2, 0);
    put16(bytes, 0, value);
    return bytes;
}

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, 0);
    put32(bytes, 0, value);
    return bytes;
}

// Page number above, slot number in the low byte: page 7, slot 2 gives 0x0702. Slot numbers must
// stay below 256.
quint32 pointerTo(Place place)
{
    return quint32(place.page) << 8 | quint32(place.slot);
}

// The header page hides bytes 0x18 onwards under RC4 with a fixed key.
void rc4(QByteArray &bytes, int offset, int length)
{
    // Each call restarts the keystream from the same key, and XOR makes a second call over the
    // same bytes undo the first.
    const quint8 key[4] = {0xc7, 0xda, 0x39, 0x6b};
    quint8 state[256];
    for (int i = 0; i < 256; ++i)
        state[i] = quint8(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + state[i] + key[i % 4]) & 0xff;
        std::swap(state[i], state[j]);
    }
    for (int n = 0, i = 0, j = 0; n < length; ++n) {
        i = (i + 1) & 0xff;
        j = (j + state[i]) & 0xff;
        std::swap(state[i], state[j]);
        bytes[offset + n] = char(quint8(bytes[offset + n]) ^ state[(state[i] + state[j]) & 0xff]);
    }
}

// Each UTF-16 code unit becomes two bytes, low byte first, so "Id" becomes 4 bytes.
QByteArray ucs2(const QString &text)
{
    QByteArray bytes;
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xff));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// Jet 4's compressed Unicode: 0xff 0xfe, then characters below 0x100 as one byte each; a 0 byte switches
// between one-byte and two-byte characters. Empty when the text cannot be written so (a character whose
// byte would be 0).
QByteArray compressedUcs2(const QString &text)
{
    // "Adams" gives 7 bytes against 10 plain. In "Ζωή" the first character starts two-byte mode,
    // costing one switch byte. A character whose low byte is 0 is refused, because a 0 byte would
    // be read as a switch.
    QByteArray bytes("\xff\xfe", 2);
    bool oneByte = true;
    for (QChar c : text) {
        const quint16 unit = c.unicode();
        const bool fits = unit < 0x100;
        if (fits != oneByte) {
            bytes.append('\0');
            oneByte = fits;
        }
        if ((unit & 0xff) == 0)
            return {};
        bytes.append(char(unit & 0xff));
        if (!oneByte)
            bytes.append(char(unit >> 8));
    }
    return bytes;
}

// size is the column's length in bytes. For fixed columns, tableDefinition adds these sizes up to
// get each column's offset in the fixed area.
struct ColumnDef {
    QString name;
    quint8 type = 0;
    bool fixed = false;
    quint16 size = 0;
};

} // namespace

// The catalog's rows page is owned by the catalog's definition, so usageMap(CatalogDefinitionPage)
// marks page 5.
JetWriter::JetWriter(const Options &options)
    : m_options(options)
{
    m_pages.resize(FirstFreePage); // the global map and the maps page belong to no table
    m_pages[CatalogRowsPage].owner = CatalogDefinitionPage;
}

// Jet 3 pages are 2048 bytes and Jet 4 pages 4096; slotAt, patchRow and wipePage repeat these
// numbers.
int JetWriter::pageSize() const
{
    return m_options.version == Version::Jet3 ? 2048 : 4096;
}

// The header ends with a 2-byte row count, at 8 in Jet 3 or 12 in Jet 4, and the slot table
// follows it directly.
int JetWriter::headerSize() const
{
    return m_options.version == Version::Jet3 ? 10 : 14;
}

// Each slot costs a 2-byte table entry plus its bytes. An empty Jet 3 page has 2048 - 10 = 2038
// bytes free.
int JetWriter::freeSpace(const Page &page) const
{
    int used = headerSize();
    for (const Slot &slot : page.entries)
        used += 2 + int(slot.bytes.size());
    return pageSize() - used;
}

// Returns the new page's number. For pages that are not long-value pages, owner is the definition
// page that pageBytes writes at offset 4.
int JetWriter::addPage(bool longValues, quint32 owner)
{
    m_pages.push_back(Page{longValues, owner, {}, {}});
    return int(m_pages.size()) - 1;
}

int JetWriter::addDataPage()
{
    return addPage(false, TableDefinitionPage);
}

// The slot's number is its position in entries. There is no spilling to another page: a full page
// ends the process.
Place JetWriter::addSlot(int page, quint16 flags, const QByteArray &bytes)
{
    Page &target = m_pages.at(size_t(page));
    if (freeSpace(target) < 2 + bytes.size())
        qFatal("JetWriter: page %d is full", page);
    target.entries.push_back(Slot{flags, bytes});
    return Place{page, int(target.entries.size()) - 1};
}

// m_liveRows becomes the table definition's row count unless setStatedRowCount overrides it.
Place JetWriter::addRow(int page, const Row &row)
{
    ++m_liveRows;
    return addSlot(page, 0, tableRow(row));
}

// The row is encoded first because a memo may append long-value pages. The search then walks back
// past those pages to the last data page, and opens a new one when none exists or the row does not
// fit.
Place JetWriter::appendRow(const Row &row)
{
    const QByteArray bytes = tableRow(row);
    int page = int(m_pages.size()) - 1;
    auto isDataPage = [this](int p) {
        return !m_pages[size_t(p)].longValues && m_pages[size_t(p)].owner == TableDefinitionPage;
    };
    while (page >= FirstFreePage && !isDataPage(page))
        --page;
    if (page < FirstFreePage || freeSpace(m_pages[size_t(page)]) < 2 + bytes.size())
        page = addDataPage();
    ++m_liveRows;
    return addSlot(page, 0, bytes);
}

// Not counted as live. Without kept bytes the slot has zero length, so its offset equals the
// previous slot's.
Place JetWriter::addDeletedRow(int page, const Row &row, bool keepBytes)
{
    return addSlot(page, DeletedFlag, keepBytes ? tableRow(row) : QByteArray());
}

// The pointer is a placeholder of 0 until addMovedRowData fills it in. This slot is what counts as
// the live row.
Place JetWriter::addMovedRowSlot(int page)
{
    ++m_liveRows;
    return addSlot(page, PointerFlag, le32(0));
}

// The new pointer has the same 4-byte length as the placeholder, so the pointer page's free space
// does not change. dataPage must have room for the row.
void JetWriter::addMovedRowData(Place slot, int dataPage, const Row &row)
{
    const Place data = addSlot(dataPage, DeletedFlag, tableRow(row));
    m_pages.at(size_t(slot.page)).entries.at(size_t(slot.slot)).bytes = le32(pointerTo(data));
}

void JetWriter::addDeletedCatalogEntry()
{
    m_deletedCatalogEntry = true;
}

void JetWriter::setStatedRowCount(int count)
{
    m_statedRows = count;
}

// Jet 3 encodes through the "windows-<code page>" codec. Jet 4 uses compressed text only when it
// is allowed, representable and strictly shorter: "Adams" compresses to 7 bytes against 10, while
// "Γιώργος" would take 17 against 14 and stays plain.
QByteArray JetWriter::encodeText(const QString &text, bool mayCompress) const
{
    if (m_options.version == Version::Jet3) {
        QStringEncoder encoder(QByteArray("windows-" + QByteArray::number(m_options.codePage)).constData());
        if (!encoder.isValid())
            qFatal("JetWriter: no encoder for code page %d", m_options.codePage);
        return encoder.encode(text);
    }
    const QByteArray plain = ucs2(text);
    if (m_options.compressText && mayCompress) {
        const QByteArray compressed = compressedUcs2(text);
        if (!compressed.isEmpty() && compressed.size() < plain.size())
            return compressed;
    }
    return plain;
}

// A memo field's bytes in the row: a 12-byte head (length and flags, pointer, four unused bytes), followed
// by the text itself when it stays in the row; otherwise the text goes on long-value pages.
QByteArray JetWriter::memoField(const QString &text)
{
    // Texts over 1024 characters are never compressed. Inline, the length word carries 0x80000000
    // and the pointer is 0: "12 Oak Street, Leeds" in Jet 3 gives a 12-byte head plus 20 bytes.
    const QByteArray bytes = encodeText(text, text.size() <= CompressibleMemoChars);
    const auto length = quint32(bytes.size());
    if (bytes.size() <= InlineMemoBytes)
        return le32(length | 0x80000000u) + le32(0) + le32(0) + bytes;

    // The largest slot an empty page can take: 2048 - 10 - 2 = 2036 in Jet 3, 4096 - 14 - 2 = 4080
    // in Jet 4.
    const int wholePage = pageSize() - headerSize() - 2;
    if (bytes.size() <= wholePage) {
        int page = -1;
        // The loop keeps the last long-value page with room, so memos share a page until it fills.
        // A single long-value row is marked with 0x40000000.
        for (size_t p = FirstFreePage; p < m_pages.size(); ++p) {
            if (m_pages[p].longValues && freeSpace(m_pages[p]) >= 2 + bytes.size())
                page = int(p);
        }
        if (page < 0)
            page = addPage(true, 0);
        const Place place = addSlot(page, 0, bytes);
        return le32(length | 0x40000000u) + le32(pointerTo(place)) + le32(0);
    }

    // A chain of long-value rows, one page each: every row starts with the pointer to the next.
    const int chunk = wholePage - 4;
    std::vector<int> pages;
    // Each chunk leaves 4 bytes for the next pointer, so it fills a page exactly. 3000 Jet 3 bytes
    // in 2032-byte chunks give 2 pages, the second holding 968 bytes.
    for (qsizetype done = 0; done < bytes.size(); done += chunk)
        pages.push_back(addPage(true, 0));
    for (size_t i = 0; i < pages.size(); ++i) {
        // The last row's next pointer is 0. The head's length word for a chain carries no flag
        // bits.
        const quint32 next = i + 1 < pages.size() ? pointerTo(Place{pages[i + 1], 0}) : 0;
        addSlot(pages[i], 0, le32(next) + bytes.mid(qsizetype(i) * chunk, chunk));
    }
    return le32(length) + le32(pointerTo(Place{pages.front(), 0})) + le32(0);
}

// Fields in column order. The fixed fields come first, then the variable ones; then the end of the data,
// the variable fields' offsets last to first, their count, and a mask with a bit set for every column that
// is not null.
QByteArray JetWriter::packRow(const std::vector<Field> &fields) const
{
    const bool jet3 = m_options.version == Version::Jet3;
    // A Jet 3 number is one byte, which is why rows longer than 256 bytes are refused below.
    auto number = [jet3](quint32 value) { return jet3 ? QByteArray(1, char(value)) : le16(value); };

    // The column count comes first.
    QByteArray row = number(quint32(fields.size()));
    for (const Field &field : fields) {
        if (field.fixed)
            row += field.bytes;
    }
    std::vector<quint32> offsets;
    for (const Field &field : fields) {
        if (field.fixed)
            continue;
        // The offset is recorded even for a null field, so a null field has zero length like an
        // empty one, and only the mask tells them apart.
        offsets.push_back(quint32(row.size()));
        if (!field.null)
            row += field.bytes;
    }
    // The end offset gives the last variable field its length.
    row += number(quint32(row.size()));
    for (auto it = offsets.rbegin(); it != offsets.rend(); ++it)
        row += number(*it);
    row += number(quint32(offsets.size()));

    // Column c uses bit c % 8 of byte c / 8. Eight columns need one byte, and a null column 6
    // leaves bit 6 clear.
    QByteArray mask((qsizetype(fields.size()) + 7) / 8, 0);
    for (size_t column = 0; column < fields.size(); ++column) {
        if (!fields[column].null)
            mask[qsizetype(column / 8)] = char(mask[qsizetype(column / 8)] | (1 << (column % 8)));
    }
    row += mask;
    // Longer Jet 3 rows need a jump table for their one-byte offsets, which these files never hold.
    if (jet3 && row.size() > 256)
        qFatal("JetWriter: a Jet 3 row of %d bytes", int(row.size()));
    return row;
}

QByteArray JetWriter::tableRow(const Row &row)
{
    const bool jet3 = m_options.version == Version::Jet3;
    // row must hold 8 texts. The Id is 2 bytes in Jet 3 and 4 in Jet 4, matching the Int and Long
    // column types in build. The method is not const because memoField may add pages.
    const auto id = quint32(row[0].toInt());
    std::vector<Field> fields{{true, false, jet3 ? le16(id) : le32(id)}};
    for (int column = 1; column < 8; ++column) {
        const QString &text = row[size_t(column)];
        const bool memo = column == 6 && m_options.addressIsMemo;
        // A null QString gives a null field; an empty but non-null one gives a present field of
        // zero length.
        if (text.isNull())
            fields.push_back({false, true, {}});
        else
            fields.push_back({false, false, memo ? memoField(text) : encodeText(text, true)});
    }
    return packRow(fields);
}

// The catalog's columns, in column order: Id, Name, Type, Flags, LvProp.
QByteArray JetWriter::catalogRow(const QString &name, quint32 id, qint16 type, quint32 flags) const
{
    // The fields follow catalogColumns in build: Id, Type and Flags are fixed, Name is text, and
    // LvProp is always null.
    return packRow({{true, false, le32(id)},
                    {false, false, encodeText(name, true)},
                    {true, false, le16(quint16(type))},
                    {true, false, le32(flags)},
                    {false, true, {}}});
}

// Slots are packed downward from the page's end in slot order. A 30-byte first slot on a Jet 4
// page lands at 4066 and its entry reads 0x0fe2, or 0x8fe2 if deleted. Long-value pages carry
// "LVAL" at offset 4 where other pages carry their owner.
QByteArray JetWriter::pageBytes(const Page &page) const
{
    const int rowCountOffset = headerSize() - 2;
    QByteArray bytes(pageSize(), 0);
    bytes[0] = 0x01;
    bytes[1] = 0x01;
    if (page.longValues)
        bytes.replace(4, 4, "LVAL");
    else
        put32(bytes, 4, page.owner);
    put16(bytes, rowCountOffset, quint32(page.entries.size()));
    int end = pageSize();
    for (size_t i = 0; i < page.entries.size(); ++i) {
        const Slot &slot = page.entries[i];
        end -= int(slot.bytes.size());
        bytes.replace(end, slot.bytes.size(), slot.bytes);
        put16(bytes, rowCountOffset + 2 + 2 * int(i), quint32(end) | slot.flags);
    }
    put16(bytes, 2, quint32(freeSpace(page)));
    return bytes;
}

// Everything from 0x18 on is written in the clear and then encoded by rc4. That includes the sort
// order at 0x3a (Jet 3) or 0x6e (Jet 4), the code page at 0x3c, the key at 0x3e and the password
// at 0x42.
QByteArray JetWriter::headerPage() const
{
    const bool jet3 = m_options.version == Version::Jet3;
    QByteArray page(pageSize(), 0);
    page[1] = 0x01;
    page.replace(4, 16, QByteArray("Standard Jet DB\0", 16));
    page[0x14] = jet3 ? 0 : 1;
    // Sort order, code page, database key (0: the pages are not encoded) and password.
    if (jet3)
        put16(page, 0x3a, 0x409);
    else
        put32(page, 0x6e, 0x409);
    // A nonzero headerCodePage lets the header state a code page other than the one the text was
    // encoded in.
    put16(page, 0x3c, m_options.headerCodePage ? m_options.headerCodePage : m_options.codePage);
    put32(page, 0x3e, 0);
    // Jet 4 writes the password as UCS-2 of its Latin-1 text, up to 40 bytes; Jet 3 writes it as
    // raw bytes, up to 20.
    const QByteArray password =
        jet3 ? m_options.password.left(20) : ucs2(QString::fromLatin1(m_options.password)).left(40);
    page.replace(0x42, password.size(), password);
    rc4(page, 0x18, jet3 ? 126 : 128);
    return page;
}

// A table's map of the pages that hold its rows, one bit per page. Type 0 holds the bits after the page
// they start at; type 1, for tables too large for that, lists pages that hold the bits (type 0x05), each
// covering as many pages as it has bits, from page 0 on. Those pages are added to the end of `pages`.
QByteArray JetWriter::usageMap(quint32 owner, std::vector<Page> &pages) const
{
    // Only pages that are not long-value pages and have this owner are marked. Bitmap pages
    // created here go into `pages` only, never into m_pages, so a later build cannot count them.
    std::vector<size_t> owned;
    for (size_t page = 0; page < m_pages.size(); ++page) {
        if (!m_pages[page].longValues && m_pages[page].owner == owner)
            owned.push_back(page);
    }
    auto setBit = [](QByteArray &bits, size_t at, size_t bit) {
        bits[qsizetype(at + bit / 8)] = char(bits[qsizetype(at + bit / 8)] | (1 << (bit % 8)));
    };
    QByteArray map(m_options.version == Version::Jet3 ? 128 : 64, 0);
    // Type 0 has a type byte, a 4-byte start page of 0, and bits from byte 5 on: (128 - 5) * 8 =
    // 984 pages in Jet 3, 472 in Jet 4. Bit n marks page n.
    const size_t inRow = size_t(map.size() - 5) * 8;
    const bool onPages =
        (m_options.bitmapPages && owner == TableDefinitionPage) || (!owned.empty() && owned.back() >= inRow);
    if (!onPages) {
        for (size_t page : owned)
            setBit(map, 5, page);
        return map;
    }
    map[0] = 0x01;
    // Each bitmap page covers its bits after a 4-byte header, (4096 - 4) * 8 = 32736 pages in Jet
    // 4. A 64-byte Jet 4 map can list 15 such pages.
    const size_t perPage = size_t(pageSize() - 4) * 8;
    std::vector<size_t> bitmaps; // for each stretch of pages, the page that holds its bits (0: none yet)
    for (size_t page : owned) {
        const size_t index = page / perPage;
        if (1 + 4 * (index + 1) > size_t(map.size()))
            qFatal("JetWriter: page %d lies beyond the usage map", int(page));
        if (index >= bitmaps.size())
            bitmaps.resize(index + 1, 0);
        if (bitmaps[index] == 0) {
            QByteArray bitmap(pageSize(), 0);
            bitmap[0] = 0x05;
            bitmap[1] = 0x01;
            pages.push_back(Page{false, 0, {}, bitmap});
            // Bitmap pages are appended to the end of the file, so a page's index in `pages` is
            // also its page number. Page 0 is always the header, so 0 can mean none.
            bitmaps[index] = pages.size() - 1;
            put32(map, int(1 + 4 * index), quint32(bitmaps[index]));
        }
        setBit(pages[bitmaps[index]].bytes, 4, page % perPage);
    }
    return map;
}

// An empty type-0 map: no page marked.
QByteArray JetWriter::freeMap() const
{
    return QByteArray(m_options.version == Version::Jet3 ? 128 : 64, 0);
}

namespace {

// A table definition page: the header, the columns' descriptions and then their names.
QByteArray tableDefinition(Version version, int pageSize, const std::vector<ColumnDef> &columns, quint32 rows,
                           bool system, quint32 usedMap, quint32 freeMap, quint16 codePage)
{
    // The definition's length after byte 8 is written at offset 8, and for Jet 4 the free space is
    // written at offset 2, both once the names are laid out.
    const bool jet3 = version == Version::Jet3;
    const int columnsStart = jet3 ? 43 : 63;
    const int entrySize = jet3 ? 18 : 25;
    QByteArray page(pageSize, 0);
    page[0] = 0x02;
    page[1] = 0x01;
    if (jet3)
        page.replace(2, 2, "VC");
    const int base = jet3 ? 12 : 16; // the row count; the rest of the header follows it
    put32(page, base, rows);
    const int table = jet3 ? 20 : 40;
    // The system flag only chooses between these two type bytes.
    page[table] = char(system ? 0x53 : 0x4e);
    quint16 variable = 0;
    for (const ColumnDef &column : columns)
        variable += column.fixed ? 0 : 1;
    put16(page, table + 1, quint32(columns.size()));
    put16(page, table + 3, variable);
    put16(page, table + 5, quint32(columns.size()));
    put32(page, table + 7, 0);  // logical indexes
    put32(page, table + 11, 0); // index entries
    put32(page, table + 15, usedMap);
    put32(page, table + 19, freeMap);

    int at = columnsStart;
    quint16 fixedOffset = 0;
    quint16 variableIndex = 0;
    // Fixed offsets add up column sizes, so the catalog's Id sits at 0, Type at 4 and Flags at 6.
    // Variable columns are numbered 0, 1, … in order, so the catalog's Name is 0 and LvProp is 1.
    for (size_t number = 0; number < columns.size(); ++number, at += entrySize) {
        const ColumnDef &column = columns[number];
        const bool text = column.type == TypeText || column.type == TypeMemo;
        page[at] = char(column.type);
        const int numbers = jet3 ? 1 : 5;
        put16(page, at + numbers, quint32(number));
        put16(page, at + numbers + 2, column.fixed ? 0 : variableIndex);
        put16(page, at + numbers + 4, quint32(number));
        if (text)
            put16(page, at + numbers + 6, 0x409); // sort order
        if (text && jet3)
            put16(page, at + 9, codePage);
        page[at + (jet3 ? 13 : 15)] = char(column.fixed ? 0x01 : 0x02);
        if (text && !jet3)
            page[at + 16] = 0x01; // compressed Unicode allowed
        put16(page, at + (jet3 ? 14 : 21), column.fixed ? fixedOffset : 0);
        put16(page, at + (jet3 ? 16 : 23), column.size);
        if (column.fixed)
            fixedOffset = quint16(fixedOffset + column.size);
        else
            ++variableIndex;
    }
    // Names follow the descriptions: Jet 3 gives a one-byte length and Latin-1, Jet 4 a two-byte
    // length and UCS-2.
    for (const ColumnDef &column : columns) {
        const QByteArray name = jet3 ? column.name.toLatin1() : ucs2(column.name);
        if (jet3) {
            page[at++] = char(name.size());
        } else {
            put16(page, at, quint32(name.size()));
            at += 2;
        }
        page.replace(at, name.size(), name);
        at += int(name.size());
    }
    put16(page, at, 0xffff); // no long-value columns with maps of their own
    at += 2;
    put32(page, 8, quint32(at - 8));
    if (!jet3)
        put16(page, 2, quint32(pageSize - at - 8));
    return page;
}

} // namespace

QByteArray JetWriter::build() const
{
    const bool jet3 = m_options.version == Version::Jet3;
    const quint16 textSize = jet3 ? 50 : 100;
    const std::vector<ColumnDef> tableColumns{
        {QStringLiteral("Id"), jet3 ? TypeInt : TypeLong, true, quint16(jet3 ? 2 : 4)},
        {QStringLiteral("Surname"), TypeText, false, textSize},
        {QStringLiteral("Name"), TypeText, false, textSize},
        {QStringLiteral("Phone1"), TypeText, false, textSize},
        {QStringLiteral("Phone2"), TypeText, false, textSize},
        {QStringLiteral("Phone3"), TypeText, false, textSize},
        {QStringLiteral("Address"), m_options.addressIsMemo ? TypeMemo : TypeText, false,
         quint16(m_options.addressIsMemo ? 0 : 2 * textSize)},
        {QStringLiteral("Date"), TypeText, false, textSize},
    };
    const std::vector<ColumnDef> catalogColumns{
        {QStringLiteral("Id"), TypeLong, true, 4},
        {QStringLiteral("Name"), TypeText, false, quint16(jet3 ? 255 : 510)},
        {QStringLiteral("Type"), TypeInt, true, 2},
        {QStringLiteral("Flags"), TypeLong, true, 4},
        {QStringLiteral("LvProp"), TypeOle, false, 0},
    };

    // The maps and catalog rows go into a copy of the pages, so build leaves the writer unchanged.
    // The definitions point at rows 0 to 3 of MapsPage in the order they are placed here.
    std::vector<Page> pages = m_pages;
    const QByteArray catalogMap = usageMap(CatalogDefinitionPage, pages);
    const QByteArray tableMap = usageMap(TableDefinitionPage, pages);
    pages[MapsPage].entries = {{0, catalogMap}, {0, freeMap()}, {0, tableMap}, {0, freeMap()}};
    std::vector<Slot> &catalog = pages[CatalogRowsPage].entries;
    // The deleted entry comes first, so the live TableT row is the later of the two.
    if (m_deletedCatalogEntry)
        catalog.push_back({DeletedFlag, catalogRow(QStringLiteral("TableT"), GlobalMapPage, 1, 0)});
    catalog.push_back({0, catalogRow(QStringLiteral("MSysObjects"), CatalogDefinitionPage, 1, 0x80000002u)});
    catalog.push_back({0, catalogRow(QStringLiteral("TableT"), TableDefinitionPage, 1, 0)});

    QByteArray file;
    for (size_t page = 0; page < pages.size(); ++page) {
        if (page == HeaderPage) {
            file += headerPage();
        } else if (page == CatalogDefinitionPage) {
            file += tableDefinition(m_options.version, pageSize(), catalogColumns, quint32(catalog.size()), true,
                                    pointerTo({MapsPage, 0}), pointerTo({MapsPage, 1}), m_options.codePage);
        } else if (page == TableDefinitionPage) {
            // A stated count of zero or more replaces m_liveRows.
            const int rows = m_statedRows >= 0 ? m_statedRows : m_liveRows;
            file += tableDefinition(m_options.version, pageSize(), tableColumns, quint32(rows), false,
                                    pointerTo({MapsPage, 2}), pointerTo({MapsPage, 3}), m_options.codePage);
        } else {
            // Pages with preset bytes, which are the bitmap pages, are copied as they are; all
            // other pages are laid out by pageBytes.
            file += pages[page].bytes.isEmpty() ? pageBytes(pages[page]) : pages[page].bytes;
        }
    }
    return file;
}

namespace {

// Where a slot's value lies in the file.
int slotAt(Version version, Place place)
{
    // The file offset of a slot's entry: Jet 3 page 6, slot 1 lies at 12288 + 8 + 2 + 2 = 12300.
    const int pageSize = version == Version::Jet3 ? 2048 : 4096;
    const int rowCountOffset = version == Version::Jet3 ? 8 : 12;
    return place.page * pageSize + rowCountOffset + 2 + 2 * place.slot;
}

} // namespace

// Overwrites the whole entry, flags included.
void setSlot(QByteArray &file, Version version, Place place, quint16 value)
{
    put16(file, slotAt(version, place), value);
}

void patchRow(QByteArray &file, Version version, Place place, int offset, const QByteArray &bytes)
{
    const int pageSize = version == Version::Jet3 ? 2048 : 4096;
    const int at = slotAt(version, place);
    // The low 13 bits give the row's start within the page; flags are masked off.
    const int start = (quint8(file[at]) | quint8(file[at + 1]) << 8) & 0x1fff;
    file.replace(place.page * pageSize + start + offset, bytes.size(), bytes);
}

// Zeroes the page in place; the file must reach the page's end.
void wipePage(QByteArray &file, Version version, int page)
{
    const int pageSize = version == Version::Jet3 ? 2048 : 4096;
    file.replace(page * pageSize, pageSize, QByteArray(pageSize, 0));
}

} // namespace jetfixture
