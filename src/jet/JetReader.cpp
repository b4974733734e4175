#include "jet/JetReader.h"

#include "data/Schema.h"

#include <QFile>
#include <QStringList>

// mdbtools.h opens extern "C" before it includes glib.h, whose C++ templates must not get C linkage.
#include <glib.h>
#include <mdbtools.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

// libmdb reads the file; the walk over TableT's rows is ours. libmdb's own row fetch takes a slot flagged
// 0x4000 for a deleted row and one flagged 0x8000 for a live one, the wrong way round: a moved row would
// come back out of its place and a deleted row whose bytes remain would come back. So the data pages are
// walked here in stored order, through libmdb's page, row and field functions, and everything libmdb is
// asked to follow is first checked to lie inside the file (it reads a missing page as zeros, or ends the
// program on some of them).
namespace kestrum::jet {
namespace {

constexpr int OffsetMask = 0x1fff;  // a slot's offset within its page
constexpr int DeletedFlag = 0x8000; // a deleted row, or a moved row's data, read through its pointer
constexpr int PointerFlag = 0x4000; // a moved row: the slot holds the page and slot it went to
constexpr int MaxPointerHops = 8;
constexpr int MaxDefinitionPages = 16;
constexpr quint32 CatalogPage = 2;
constexpr int VersionOffset = 0x14;
const QString PhoneTable = QStringLiteral("TableT");
const QString Catalog = QStringLiteral("the catalog");

using Error = std::optional<QString>;

struct CloseHandle {
    void operator()(MdbHandle *mdb) const { mdb_close(mdb); }
};
struct FreeTable {
    void operator()(MdbTableDef *table) const { mdb_free_tabledef(table); }
};
using Handle = std::unique_ptr<MdbHandle, CloseHandle>;
using Table = std::unique_ptr<MdbTableDef, FreeTable>;

// libmdb reports trouble on stderr by itself; while it works, that goes nowhere.
class QuietStderr {
public:
    QuietStderr()
    {
        std::fflush(stderr);
        m_saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (m_saved >= 0 && null >= 0)
            ::dup2(null, STDERR_FILENO);
        if (null >= 0)
            ::close(null);
    }
    ~QuietStderr()
    {
        std::fflush(stderr);
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
        }
    }
    QuietStderr(const QuietStderr &) = delete;
    QuietStderr &operator=(const QuietStderr &) = delete;

private:
    int m_saved = -1;
};

struct Place {
    quint32 page = 0;
    int slot = 0;
};

QString at(Place place)
{
    return QStringLiteral("Page %1, slot %2: ").arg(place.page).arg(place.slot);
}

// A live row on the page in libmdb's page buffer, cracked into fields in the order of the table's columns.
struct RowView {
    Place place; // the slot that holds the row's place in the table's order
    int start = 0;
    int size = 0;
    std::vector<MdbField> fields;
};

bool isWholeNumber(int type)
{
    return type == MDB_BYTE || type == MDB_INT || type == MDB_LONGINT;
}

bool isText(int type)
{
    return type == MDB_TEXT || type == MDB_MEMO;
}

int fixedSize(int type)
{
    return type == MDB_BYTE ? 1 : type == MDB_INT ? 2 : type == MDB_LONGINT ? 4 : 0;
}

// The index of a column among the table's columns (Jet's names ignore case), or -1.
int columnIndex(const MdbTableDef *table, const char *name)
{
    for (guint i = 0; i < table->columns->len; ++i) {
        const auto *column = static_cast<const MdbColumn *>(g_ptr_array_index(table->columns, i));
        if (g_ascii_strcasecmp(column->name, name) == 0)
            return int(i);
    }
    return -1;
}

const MdbColumn *columnAt(const MdbTableDef *table, int index)
{
    return static_cast<const MdbColumn *>(g_ptr_array_index(table->columns, guint(index)));
}

// " (page 5, listed as holding its rows, holds none)" for pages that a table's map lists but that hold no
// rows of it.
QString strangersNote(const std::vector<quint32> &pages)
{
    if (pages.empty())
        return {};
    QStringList numbers;
    for (quint32 page : pages)
        numbers << QString::number(page);
    return pages.size() == 1
               ? QStringLiteral(" (page %1, listed as holding its rows, holds none)").arg(numbers.front())
               : QStringLiteral(" (pages %1, listed as holding its rows, hold none)").arg(numbers.join(", "));
}

class Reader {
public:
    Reader(MdbHandle *mdb, quint32 pages)
        : m_mdb(mdb)
        , m_pages(pages)
        , m_pageSize(int(mdb->fmt->pg_size))
        , m_rowCountOffset(mdb->fmt->row_count_offset)
    { }

    Error read(std::optional<int> codePage, std::vector<Row> &rows);

private:
    using Visit = std::function<Error(const RowView &)>;

    Error useCodePage(std::optional<int> codePage);
    // What libmdb needs to read a table: its name and the page of its definition. The table read keeps a
    // pointer to it.
    MdbCatalogEntry tableEntry(quint32 definition, const char *name) const
    {
        MdbCatalogEntry entry{};
        entry.mdb = m_mdb;
        entry.object_type = MDB_TABLE;
        entry.table_pg = definition;
        std::snprintf(entry.object_name, sizeof entry.object_name, "%s", name);
        return entry;
    }
    Error findPhoneTable(quint32 &definition);
    Error openTable(MdbCatalogEntry &entry, const QString &name, Table &table);
    Error walk(MdbTableDef *table, const QString &name, const Visit &visit, std::vector<quint32> &strangers);
    Error visitMovedRow(MdbTableDef *table, Place place, const Visit &visit);
    Error visitRow(MdbTableDef *table, Place place, Place data, const Visit &visit);
    Error locate(Place place, int &start, int &size);
    Error fieldText(const RowView &row, const MdbTableDef *table, int column, QString &text);
    Error memoText(const RowView &row, const MdbColumn *column, const MdbField &field, QString &text);
    bool longValueRow(quint32 pointer, QByteArray &bytes);
    QString toText(const QByteArray &bytes);
    bool plainUnicodeIsOdd(const char *bytes, int size) const;

    bool inFile(quint32 page) const { return page != 0 && page < m_pages; }
    bool readPage(quint32 page) { return mdb_read_pg(m_mdb, page) == m_pageSize; }
    int slotCount() const { return mdb_get_int16(m_mdb->pg_buf, m_rowCountOffset); }
    int slotValue(int slot) const { return mdb_get_int16(m_mdb->pg_buf, m_rowCountOffset + 2 + 2 * slot); }
    int slotsEnd() const { return m_rowCountOffset + 2 + 2 * slotCount(); }
    bool isDataPageOf(const MdbTableDef *table) const
    {
        return m_mdb->pg_buf[0] == MDB_PAGE_DATA && quint32(mdb_get_int32(m_mdb->pg_buf, 4)) == table->entry->table_pg;
    }

    MdbHandle *m_mdb;
    quint32 m_pages;
    int m_pageSize;
    int m_rowCountOffset;
};

// Text comes out as UTF-8 from the code page of a Jet 3 file (its header's, unless one is given) or from
// Jet 4's UCS-2, whatever the environment asks of libmdb.
Error Reader::useCodePage(std::optional<int> codePage)
{
    QByteArray from = "UCS-2LE";
    if (m_mdb->f->jet_version == MDB_VER_JET3) {
        // A header without a code page is read as Western European, as libmdb does.
        const int page = codePage ? *codePage : m_mdb->f->code_page ? m_mdb->f->code_page : 1252;
        from = "CP" + QByteArray::number(page);
    }
    mdb_iconv_close(m_mdb);
    m_mdb->iconv_in = iconv_open("UTF-8", from.constData());
    m_mdb->iconv_out = iconv_open(from.constData(), "UTF-8");
    if (m_mdb->iconv_in != iconv_t(-1) && m_mdb->iconv_out != iconv_t(-1))
        return {};
    mdb_iconv_close(m_mdb);
    m_mdb->iconv_in = m_mdb->iconv_out = iconv_t(-1);
    if (codePage)
        return QStringLiteral("Code page %1 is not known").arg(*codePage);
    return QStringLiteral("The file's header names code page %1, which is not known: give the code page of "
                          "its text")
        .arg(m_mdb->f->code_page);
}

Error Reader::read(std::optional<int> codePage, std::vector<Row> &rows)
{
    if (auto error = useCodePage(codePage))
        return error;
    quint32 definition = 0;
    if (auto error = findPhoneTable(definition))
        return error;
    MdbCatalogEntry entry = tableEntry(definition, "TableT");
    Table table;
    if (auto error = openTable(entry, PhoneTable, table))
        return error;

    int columns[8];
    for (int field = 0; field < 8; ++field) {
        columns[field] = columnIndex(table.get(), ColumnNames[size_t(field)]);
        if (columns[field] < 0)
            return QStringLiteral("TableT has no column %1").arg(QLatin1String(ColumnNames[size_t(field)]));
        const int type = columnAt(table.get(), columns[field])->col_type;
        if (field == 0 && !isWholeNumber(type))
            return QStringLiteral("TableT's column Id does not hold whole numbers");
        if (field > 0 && !isText(type))
            return QStringLiteral("TableT's column %1 does not hold text")
                .arg(QLatin1String(ColumnNames[size_t(field)]));
    }

    std::vector<quint32> strangers;
    auto error = walk(
        table.get(), PhoneTable,
        [&](const RowView &row) -> Error {
            Row texts;
            for (int field = 0; field < 8; ++field) {
                if (auto problem = fieldText(row, table.get(), columns[field], texts[size_t(field)]))
                    return problem;
            }
            const auto expected = qsizetype(rows.size()) + 1;
            bool number = false;
            const qint64 id = texts[0].toLongLong(&number);
            if (!number)
                return at(row.place) + QStringLiteral("the row has no Id");
            if (!idInStep(expected, id))
                return at(row.place) + QStringLiteral("Id %1 where %2 was expected").arg(id).arg(expected);
            if (id > MaxRecords)
                return at(row.place) + QStringLiteral("a phone book holds at most %1 contacts").arg(MaxRecords);
            rows.push_back(std::move(texts));
            return {};
        },
        strangers);
    if (error)
        return error;
    if (rows.size() != table->num_rows) {
        return QStringLiteral("TableT's definition counts %1 rows, but its data pages hold %2%3")
            .arg(table->num_rows)
            .arg(rows.size())
            .arg(strangersNote(strangers));
    }
    return {};
}

// The catalog (the table MSysObjects, defined on page 2) names every table and the page of its definition.
Error Reader::findPhoneTable(quint32 &definition)
{
    MdbCatalogEntry entry = tableEntry(CatalogPage, "MSysObjects");
    Table catalog;
    if (auto error = openTable(entry, Catalog, catalog))
        return error;
    const int id = columnIndex(catalog.get(), "Id");
    const int name = columnIndex(catalog.get(), "Name");
    const int type = columnIndex(catalog.get(), "Type");
    if (id < 0 || name < 0 || type < 0 || !isWholeNumber(columnAt(catalog.get(), id)->col_type)
        || !isText(columnAt(catalog.get(), name)->col_type) || !isWholeNumber(columnAt(catalog.get(), type)->col_type))
        return QStringLiteral("Page %1, the definition of the catalog, is damaged").arg(CatalogPage);

    std::vector<quint32> found;
    std::vector<quint32> strangers;
    auto error = walk(
        catalog.get(), Catalog,
        [&](const RowView &row) -> Error {
            QString texts[3];
            const int columns[3] = {id, name, type};
            for (int i = 0; i < 3; ++i) {
                if (auto problem = fieldText(row, catalog.get(), columns[i], texts[i]))
                    return problem;
            }
            if ((texts[2].toInt() & 0x7f) == MDB_TABLE && texts[1].compare(PhoneTable, Qt::CaseInsensitive) == 0)
                found.push_back(quint32(texts[0].toLongLong() & 0xffffff));
            return {};
        },
        strangers);
    if (error)
        return error;
    if (found.empty())
        return QStringLiteral("The catalog has no table TableT%1").arg(strangersNote(strangers));
    if (found.size() > 1)
        return QStringLiteral("The catalog lists more than one table TableT");
    definition = found.front();
    return {};
}

// Reads a table's definition and columns, once the pages libmdb will follow from it are known to be there.
Error Reader::openTable(MdbCatalogEntry &entry, const QString &name, Table &table)
{
    const auto page = quint32(entry.table_pg);
    const QString damaged = QStringLiteral("Page %1, the definition of %2, is damaged").arg(page).arg(name);
    if (page >= m_pages)
        return QStringLiteral("Page %1, the definition of %2, lies beyond the end of the file").arg(page).arg(name);
    if (page == 0 || !readPage(page) || m_mdb->pg_buf[0] != MDB_PAGE_TABLE)
        return damaged;
    const MdbFormatConstants *format = m_mdb->fmt;
    const auto usedMap = quint32(mdb_get_int32(m_mdb->pg_buf, format->tab_usage_map_offset));
    const auto freeMap = quint32(mdb_get_int32(m_mdb->pg_buf, format->tab_free_map_offset));
    const int columns = mdb_get_int16(m_mdb->pg_buf, format->tab_num_cols_offset);
    if (!inFile(usedMap >> 8) || !inFile(freeMap >> 8) || columns < 1 || columns >= MDB_MAX_COLS)
        return damaged;
    auto next = quint32(mdb_get_int32(m_mdb->pg_buf, 4));
    for (int pages = 1; next != 0; ++pages) {
        if (pages > MaxDefinitionPages || !inFile(next) || !readPage(next) || m_mdb->pg_buf[0] != MDB_PAGE_TABLE)
            return damaged;
        next = quint32(mdb_get_int32(m_mdb->pg_buf, 4));
    }

    table.reset(mdb_read_table(&entry));
    if (!table || !mdb_read_columns(table.get()) || table->columns->len != guint(columns))
        return damaged;
    // A map of type 0 holds its bits; one of type 1 lists pages that hold them.
    const unsigned char *map = table->usage_map;
    const size_t mapSize = table->map_sz;
    if (!map || mapSize < 5 || map[0] > 1)
        return damaged;
    for (size_t at = 1; map[0] == 1 && at + 4 <= mapSize; at += 4) {
        const auto mapPage = quint32(mdb_get_int32(table->usage_map, int(at)));
        if (mapPage != 0 && !inFile(mapPage))
            return damaged;
    }
    return {};
}

// Visits the live rows of a table in stored order: its data pages in the order of its usage map, and on
// each page the slots in order. A slot flagged 0x8000 is skipped; one flagged 0x4000 is followed to the row
// it points to. Pages that the map lists but that are no data pages of the table are passed over and
// collected in strangers.
Error Reader::walk(MdbTableDef *table, const QString &name, const Visit &visit, std::vector<quint32> &strangers)
{
    quint32 page = 0;
    for (;;) {
        const quint32 next = mdb_map_find_next(m_mdb, table->usage_map, guint(table->map_sz), page);
        if (next == 0 || next == quint32(-1) || next <= page)
            return {};
        page = next;
        if (page >= m_pages)
            return QStringLiteral("Page %1, listed as holding rows of %2, lies beyond the end of the file")
                .arg(page)
                .arg(name);
        if (!readPage(page) || !isDataPageOf(table)) {
            strangers.push_back(page);
            continue;
        }
        if (slotsEnd() > m_pageSize)
            return QStringLiteral("Page %1: its row slots run past the end of the page").arg(page);
        for (int slot = 0; readPage(page) && slot < slotCount(); ++slot) {
            const int value = slotValue(slot);
            if (value & DeletedFlag)
                continue;
            const Place place{page, slot};
            if (auto error =
                    (value & PointerFlag) ? visitMovedRow(table, place, visit) : visitRow(table, place, place, visit))
                return error;
        }
    }
}

Error Reader::visitMovedRow(MdbTableDef *table, Place place, const Visit &visit)
{
    Place data = place;
    for (int hop = 0; hop < MaxPointerHops; ++hop) {
        int start = 0;
        int size = 0;
        if (auto error = locate(data, start, size))
            return error;
        if (size < 4)
            return at(data) + QStringLiteral("the pointer to the moved row is cut short");
        const auto pointer = quint32(mdb_get_int32(m_mdb->pg_buf, start));
        data = Place{pointer >> 8, int(pointer & 0xff)};
        if (!inFile(data.page) || !readPage(data.page) || !isDataPageOf(table) || data.slot >= slotCount()) {
            return at(place)
                   + QStringLiteral("the row was moved to page %1, slot %2, which does not hold it")
                         .arg(data.page)
                         .arg(data.slot);
        }
        if (!(slotValue(data.slot) & PointerFlag) || (slotValue(data.slot) & DeletedFlag))
            return visitRow(table, place, data, visit);
    }
    return at(place) + QStringLiteral("the row's pointers to where it moved go round in a circle");
}

// The row of slot `data` on the current page, standing at `place` in the table's order.
Error Reader::visitRow(MdbTableDef *table, Place place, Place data, const Visit &visit)
{
    RowView row{place, 0, 0, std::vector<MdbField>(table->num_cols)};
    if (auto error = locate(data, row.start, row.size))
        return error;
    if (row.size == 0 || mdb_crack_row(table, row.start, size_t(row.size), row.fields.data()) < 0)
        return at(data) + QStringLiteral("the row is damaged");
    return visit(row);
}

Error Reader::locate(Place place, int &start, int &size)
{
    int rowStart = 0;
    size_t rowSize = 0;
    if (mdb_find_row(m_mdb, place.slot, &rowStart, &rowSize) != 0)
        return at(place) + QStringLiteral("the row lies outside the page");
    start = rowStart & OffsetMask;
    size = int(rowSize);
    if (start < slotsEnd())
        return at(place) + QStringLiteral("the row overlaps the page's header");
    return {};
}

bool Reader::plainUnicodeIsOdd(const char *bytes, int size) const
{
    const bool compressed = size >= 2 && quint8(bytes[0]) == 0xff && quint8(bytes[1]) == 0xfe;
    return m_mdb->f->jet_version != MDB_VER_JET3 && !compressed && size % 2 != 0;
}

QString Reader::toText(const QByteArray &bytes)
{
    // At most three bytes of UTF-8 for each byte read: a code page's character or half a UCS-2 one.
    QByteArray utf8(3 * bytes.size() + 4, '\0');
    const int length =
        mdb_unicode2ascii(m_mdb, bytes.constData(), size_t(bytes.size()), utf8.data(), size_t(utf8.size()));
    return QString::fromUtf8(utf8.constData(), qMax(length, 0));
}

Error Reader::fieldText(const RowView &row, const MdbTableDef *table, int column, QString &text)
{
    const MdbField &field = row.fields[size_t(column)];
    const MdbColumn *definition = columnAt(table, column);
    const int type = definition->col_type;
    text.clear();
    if (field.is_null)
        return {};
    const char *bytes = reinterpret_cast<const char *>(m_mdb->pg_buf) + field.start;
    if (field.siz < fixedSize(type) || field.start < row.start || field.start + field.siz > row.start + row.size
        || (type == MDB_TEXT && plainUnicodeIsOdd(bytes, field.siz)))
        return at(row.place) + QStringLiteral("the %1 field is damaged").arg(QString::fromUtf8(definition->name));
    if (type == MDB_MEMO)
        return memoText(row, definition, field, text);
    char *value = mdb_col_to_string(m_mdb, m_mdb->pg_buf, field.start, type, field.siz);
    text = QString::fromUtf8(value);
    g_free(value);
    return {};
}

// A memo field holds a 12-byte head: its length with two flags in the top bits, a pointer to a row on a
// long-value page, and 4 unused bytes. Flag 0x80: the text follows the head in the row. Flag 0x40: it is
// the whole of the row pointed to. Neither: it runs through a chain of rows, each starting with a pointer
// to the next.
Error Reader::memoText(const RowView &row, const MdbColumn *column, const MdbField &field, QString &text)
{
    const QString damaged =
        at(row.place) + QStringLiteral("the %1 memo is damaged").arg(QString::fromUtf8(column->name));
    if (field.siz < MDB_MEMO_OVERHEAD)
        return damaged;
    const auto head = quint32(mdb_get_int32(m_mdb->pg_buf, field.start));
    const qsizetype length = head & 0x3fffffff;
    auto pointer = quint32(mdb_get_int32(m_mdb->pg_buf, field.start + 4));
    QByteArray bytes;
    if (head & 0x80000000u) {
        if (field.siz - MDB_MEMO_OVERHEAD != length)
            return damaged;
        bytes = QByteArray(reinterpret_cast<const char *>(m_mdb->pg_buf) + field.start + MDB_MEMO_OVERHEAD, length);
    } else if (head & 0x40000000u) {
        if (!longValueRow(pointer, bytes) || bytes.size() != length)
            return damaged;
    } else {
        // Every part adds at least one byte, so a chain that loops runs past the length.
        while (pointer != 0) {
            QByteArray part;
            if (!longValueRow(pointer, part) || part.size() < 5 || bytes.size() + part.size() - 4 > length)
                return damaged;
            pointer = quint32(mdb_get_int32(part.data(), 0));
            bytes += part.mid(4);
        }
        if (bytes.size() != length)
            return damaged;
    }
    if (plainUnicodeIsOdd(bytes.constData(), int(bytes.size())))
        return damaged;
    text = toText(bytes);
    return {};
}

// The bytes of a row on a long-value page; libmdb reads that page into its second buffer.
bool Reader::longValueRow(quint32 pointer, QByteArray &bytes)
{
    if (!inFile(pointer >> 8))
        return false;
    void *page = nullptr;
    int start = 0;
    size_t size = 0;
    if (mdb_find_pg_row(m_mdb, int(pointer), &page, &start, &size) != 0)
        return false;
    const auto *pageBytes = static_cast<const char *>(page);
    const int rowCount = mdb_get_int16(page, m_rowCountOffset);
    if (pageBytes[0] != MDB_PAGE_DATA || std::memcmp(pageBytes + 4, "LVAL", 4) != 0
        || start < m_rowCountOffset + 2 + 2 * rowCount)
        return false;
    bytes = QByteArray(pageBytes + start, qsizetype(size));
    return true;
}

} // namespace

std::optional<QString> readJetPhoneBook(const QString &path, std::optional<int> codePage, std::vector<Row> &rows)
{
    rows.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("The file cannot be read: %1").arg(file.errorString());
    const QByteArray head = file.read(VersionOffset + 1);
    if (head.size() < VersionOffset + 1 || !hasJetSignature(head))
        return QStringLiteral("The file is not a database of the Jet engine, version 3 or 4");
    const int version = quint8(head[VersionOffset]);
    if (version != MDB_VER_JET3 && version != MDB_VER_JET4)
        return QStringLiteral("The file was made by a later version of the Jet engine than 4");
    const qint64 pageSize = version == MDB_VER_JET3 ? 2048 : 4096;
    const qint64 size = file.size();
    if (size % pageSize != 0)
        return QStringLiteral("The file ends inside page %1: it was cut short").arg(size / pageSize);
    file.close();

    const QuietStderr quiet;
    Handle mdb(mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS));
    if (!mdb)
        return QStringLiteral("The file cannot be opened as a database of the Jet engine");
    auto error = Reader(mdb.get(), quint32(size / pageSize)).read(codePage, rows);
    if (error)
        rows.clear();
    return error;
}

} // namespace kestrum::jet
