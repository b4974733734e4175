#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <vector>

// Writes database files of the Jet engine, versions 3 and 4 (.mdb), holding a catalog and the phone book
// table TableT, from the page-format notes that mdbtools keeps (HACKING.md). Only what a reader of TableT
// meets is written: the header page, the catalog, TableT's definition, its usage maps, data pages and
// long-value pages. No indexes, no properties, no other system tables.
namespace jetfixture {

// One row of TableT: Id as text, then Surname, Name, Phone1, Phone2, Phone3, Address, Date.
using Row = std::array<QString, 8>;

enum class Version { Jet3, Jet4 };

struct Place {
    int page = 0;
    int slot = 0;
};

class JetWriter {
public:
    struct Options {
        Version version = Version::Jet3;
        quint16 codePage = 1252;    // Jet 3 text is written in this code page
        quint16 headerCodePage = 0; // the code page the header names; 0: codePage
        QByteArray password;        // the header's password field, which encrypts nothing
        bool compressText = true;   // Jet 4: compress text wherever that makes it shorter
        bool addressIsMemo = false; // Address as a memo (long text) column
        bool bitmapPages = false;   // TableT's usage map on pages of its own even when small
    };

    explicit JetWriter(const Options &options);

    int pageSize() const;
    // A new, empty data page of TableT; returns its number.
    int addDataPage();
    // A row at the next slot of a data page.
    Place addRow(int page, const Row &row);
    // A row at the next slot of the last data page, or of a new one when it is full.
    Place appendRow(const Row &row);
    // A deleted row: its slot flagged 0x8000, its bytes left on the page or gone.
    Place addDeletedRow(int page, const Row &row, bool keepBytes);
    // A row that grew when edited and was moved: first its slot, flagged 0x4000, which holds a pointer...
    Place addMovedRowSlot(int page);
    // ...then the row itself, which goes on `dataPage` in a slot flagged 0x8000 (read only through the
    // pointer).
    void addMovedRowData(Place slot, int dataPage, const Row &row);
    // A catalog entry for an earlier TableT, deleted with its bytes left, ahead of the live entry.
    void addDeletedCatalogEntry();
    // The row count that TableT's definition states; the number of rows added (not deleted) otherwise.
    void setStatedRowCount(int count);

    QByteArray build() const;

private:
    struct Slot {
        quint16 flags = 0;
        QByteArray bytes;
    };
    struct Page {
        bool longValues = false; // a long-value (LVAL) page rather than a data page
        quint32 owner = 0;       // the table definition page of a data page
        std::vector<Slot> entries;
        QByteArray bytes; // the whole page, when it is none of these
    };
    struct Field {
        bool fixed = false;
        bool null = false;
        QByteArray bytes;
    };

    int headerSize() const;
    int freeSpace(const Page &page) const;
    Place addSlot(int page, quint16 flags, const QByteArray &bytes);
    int addPage(bool longValues, quint32 owner);
    QByteArray encodeText(const QString &text, bool mayCompress) const;
    QByteArray memoField(const QString &text);
    QByteArray tableRow(const Row &row);
    QByteArray catalogRow(const QString &name, quint32 id, qint16 type, quint32 flags) const;
    QByteArray packRow(const std::vector<Field> &fields) const;
    QByteArray pageBytes(const Page &page) const;
    QByteArray headerPage() const;
    QByteArray usageMap(quint32 owner, std::vector<Page> &pages) const;
    QByteArray freeMap() const;

    Options m_options;
    std::vector<Page> m_pages; // by page number; 0, 2 and 3 are made in build()
    int m_liveRows = 0;
    int m_statedRows = -1;
    bool m_deletedCatalogEntry = false;
};

// Damage done to a finished file.
void setSlot(QByteArray &file, Version version, Place place, quint16 value);
void wipePage(QByteArray &file, Version version, int page);
// Overwrites bytes of a row, from `offset` within it.
void patchRow(QByteArray &file, Version version, Place place, int offset, const QByteArray &bytes);

} // namespace jetfixture
