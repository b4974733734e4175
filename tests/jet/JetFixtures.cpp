/*
 * Builds the Jet reader's test cases. Each fixture pairs a Jet 3 or Jet 4 file with either the
 * rows the reader must return or the exact error it must give. The file is made in memory by
 * JetWriter and is sometimes damaged afterwards. Helpers produce row sets, lay them on one or two
 * data pages and wrap them with reads or fails; fixtures() combines writer options with these
 * helpers. The damage helpers edit built bytes in place, so their page and slot numbers depend on
 * the writer's fixed layout, where the first data page is page 6.
 */
#include "JetFixtures.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <functional>

namespace jetfixture {
namespace {

// A filler of 22 spaces and a dash. It is stored like any other text and must read back unchanged.
const QString Blank = QString(22, u' ') + u'-';

// Column 0 holds the Id as decimal text, which tableRow parses with toInt; column 6 is Address,
// the one that may become a memo.
Row row(int id, const QString &surname, const QString &name, const QString &phone1, const QString &phone2,
        const QString &phone3, const QString &address, const QString &date)
{
    return {QString::number(id), surname, name, phone1, phone2, phone3, address, date};
}

// An empty Phone2 and a Phone3 that holds no value (null) both read back as empty.
std::vector<Row> plainRows()
{
    // JetWriter writes row 3's empty Phone2 as a present field of zero length, and its null Phone3
    // as a null field with its mask bit clear.
    return {
        row(1, "Adams", "John", "2101234567", "2107654321", "6971234567", "12 Oak Street, Leeds", "27/04/00"),
        row(2, "Baker", "Mary", "2109876543", Blank, Blank, "3 Elm Road, York", "02/05/00"),
        row(3, "Clark", "Anne", "2105550100", "", QString(), Blank, "15/06/01"),
    };
}

// Greek letters need code page 1253 in Jet 3. In Jet 4 they lie above 0x100, so compressedUcs2 has
// to switch to two-byte characters for them.
std::vector<Row> greekRows()
{
    return {
        row(1, "Παπαδόπουλος", "Γιώργος", "2101234567", Blank, "6944123456", "Ερμού 12, 10563 Athens", "03/05/01"),
        row(2, "Οικονόμου", "Ελένη", "2310654321", "2310111222", Blank, "Τσιμισκή 5, Θεσσαλονίκη", "15/11/02"),
        row(3, "Smith", "Ζωή", "2810333444", Blank, Blank, "Κνωσού 7, Ηράκλειο", "21/01/03"),
    };
}

// Text of one length made by repeating a phrase.
QString longText(const QString &phrase, int length)
{
    // For the 22-character phrase "Flat 4, 17 Long Street; " and length 500: 500 / 22 + 1 = 23
    // repeats give 506 characters, cut to 500. An empty phrase would divide by zero.
    return phrase.repeated(length / int(phrase.size()) + 1).left(length);
}

// Rows whose addresses take each way a memo is stored: in the row, in one long-value row, in a chain.
std::vector<Row> memoRows(Version version)
{
    // Jet 3 stores one byte per character. 20 bytes fit within InlineMemoBytes and stay in the
    // row. 500 bytes fit one long-value row, since a whole page holds 2036. 3000 bytes need a
    // chain of 2032-byte chunks over 2 pages.
    if (version == Version::Jet3) {
        return {
            row(1, "Adams", "John", "2101234567", Blank, Blank, "12 Oak Street, Leeds", "27/04/00"),
            row(2, "Baker", "Mary", "2109876543", Blank, Blank, longText("Flat 4, 17 Long Street; ", 500), "02/05/00"),
            row(3, "Clark", "Anne", "2105550100", Blank, Blank, longText("Farm 9, Moor Lane, ", 3000), "15/06/01"),
        };
    }
    // The 600 Latin characters may be compressed, giving 602 bytes in one long-value row. The 1500
    // Greek characters exceed CompressibleMemoChars and take 3000 plain bytes, which still fit one
    // row; that row goes on the same long-value page, which has room left. The 2500 Greek
    // characters take 5000 bytes, more than the 4080 a page holds, so they form a chain.
    return {
        row(1, "Παπαδόπουλος", "Γιώργος", "2101234567", Blank, Blank, "Ερμού 12", "03/05/01"),
        row(2, "Baker", "Mary", "2109876543", Blank, Blank, longText("Flat 4, 17 Long Street; ", 600), "02/05/00"),
        row(3, "Οικονόμου", "Ελένη", "2310654321", Blank, Blank, longText("Οδός Αιόλου 17, Αθήνα· ", 1500), "15/11/02"),
        row(4, "Smith", "Ζωή", "2810333444", Blank, Blank, longText("Κνωσού 7, Ηράκλειο· ", 2500), "21/01/03"),
    };
}

// The rows as read with the wrong code page: Greek written in code page 1253, read as 1252.
std::vector<Row> misread(std::vector<Row> rows)
{
    // A fresh encoder and decoder are made for each text, so no state carries over between texts.
    // Ids, digits and dates are ASCII and come through unchanged.
    for (Row &texts : rows) {
        for (QString &text : texts) {
            QStringEncoder greek("windows-1253");
            QStringDecoder western("windows-1252");
            text = western.decode(greek.encode(text));
        }
    }
    return rows;
}

// Every field except the version keeps the default of JetWriter::Options.
JetWriter::Options options(Version version)
{
    JetWriter::Options options;
    options.version = version;
    return options;
}

// A file holding the rows, the first `perPage` of them on one data page and the rest on the next.
QByteArray file(const JetWriter::Options &options, const std::vector<Row> &rows, size_t perPage = 2)
{
    // Both data pages are added before any row, so they are pages 6 and 7; long-value pages made
    // by memo rows follow them. With the default perPage of 2 and three rows, rows 0 and 1 go to
    // page 6 and row 2 to page 7.
    JetWriter writer(options);
    const int first = writer.addDataPage();
    const int second = rows.size() > perPage ? writer.addDataPage() : first;
    for (size_t i = 0; i < rows.size(); ++i)
        writer.addRow(i < perPage ? first : second, rows[i]);
    return writer.build();
}

// The bytes are taken by value, so a base file such as plain3 stays intact for the other fixtures
// built from it.
QByteArray damaged(QByteArray bytes, const std::function<void(QByteArray &)> &damage)
{
    damage(bytes);
    return bytes;
}

// Four rows, the second of which grew when edited and was moved: to the next page in Jet 3, to the end of
// its own page in Jet 4. Either way its data comes after a later row's.
QByteArray movedRowFile(Version version, const std::vector<Row> &rows)
{
    // In Jet 4 the slots on the one page are row 0, the pointer slot (1), row 2, the moved data
    // (3) and row 3 (4). In Jet 3, page 7 holds the moved data in slot 0 and row 3 in slot 1. The
    // moved data carries DeletedFlag, so it can only be reached through the pointer.
    JetWriter writer(options(version));
    const int page = writer.addDataPage();
    const int dataPage = version == Version::Jet3 ? writer.addDataPage() : page;
    writer.addRow(page, rows[0]);
    const Place moved = writer.addMovedRowSlot(page);
    writer.addRow(page, rows[2]);
    writer.addMovedRowData(moved, dataPage, rows[1]);
    writer.addRow(dataPage, rows[3]);
    return writer.build();
}

// Row 2 gets a longer Address, which is what makes it move, and a fourth row follows it.
std::vector<Row> movedRows()
{
    std::vector<Row> rows = plainRows();
    rows[1][6] = "Flat 2, The Old Rectory, 3 Elm Road, York YO1 7HH";
    rows.push_back(row(4, "Dixon", "Paul", "2104443322", Blank, Blank, "8 Ash Grove, Hull", "01/02/02"));
    return rows;
}

// Deleted rows between the live ones, one with its bytes left, one without.
QByteArray deletedRowsFile(Version version, bool deletedCatalogEntry)
{
    // The deleted rows are not counted in the table's row count, so it stays 3. With
    // deletedCatalogEntry, a deleted TableT catalog row that points at page 1 comes before the
    // live catalog rows.
    const std::vector<Row> rows = plainRows();
    JetWriter writer(options(version));
    if (deletedCatalogEntry)
        writer.addDeletedCatalogEntry();
    const int page = writer.addDataPage();
    writer.addRow(page, rows[0]);
    writer.addDeletedRow(page, row(2, "Gone", "Old", "2100000000", Blank, Blank, "Nowhere", "01/01/00"), true);
    writer.addRow(page, rows[1]);
    writer.addDeletedRow(page, row(3, "Lost", "Old", "2100000001", Blank, Blank, "Nowhere", "01/01/00"), false);
    writer.addRow(page, rows[2]);
    writer.addDeletedRow(page, row(4, "Left", "Old", "2100000002", Blank, Blank, "Nowhere", "01/01/00"), true);
    return writer.build();
}

// One contact more than a phone book holds, in a file large enough that its usage map needs a page.
QByteArray tooManyRowsFile()
{
    // appendRow opens a new data page whenever the last one fills. The expected error puts the
    // last row on page 558, past the 472 pages a Jet 4 type-0 map can mark, so usageMap switches
    // to bitmap pages.
    JetWriter writer(options(Version::Jet4));
    for (int id = 1; id <= 32768; ++id)
        writer.appendRow(
            row(id, "Surname" + QString::number(id), "Name", QString::number(2100000000 + id), "", "", "", "01/01/00"));
    return writer.build();
}

// An empty error marks the fixture as one that must read.
Fixture reads(const QString &name, const QByteArray &bytes, const std::vector<Row> &rows,
              std::optional<int> codePage = std::nullopt)
{
    return Fixture{name, bytes, codePage, rows, {}};
}

Fixture fails(const QString &name, const QByteArray &bytes, const QString &error,
              std::optional<int> codePage = std::nullopt)
{
    return Fixture{name, bytes, codePage, {}, error};
}

} // namespace

std::vector<Fixture> fixtures()
{
    // Each variant copies a base and changes one setting. greekHeaderSaysWestern3 encodes its text
    // in 1253 while its header states 1252, so the same file is expected to read correctly when
    // told 1253, to misread when left to its header, and to fail with an unknown code page.
    const JetWriter::Options jet3 = options(Version::Jet3);
    const JetWriter::Options jet4 = options(Version::Jet4);
    JetWriter::Options greek3 = jet3;
    greek3.codePage = 1253;
    JetWriter::Options greekHeaderSaysWestern3 = greek3;
    greekHeaderSaysWestern3.headerCodePage = 1252;
    JetWriter::Options uncompressed4 = jet4;
    uncompressed4.compressText = false;
    JetWriter::Options memo3 = jet3;
    memo3.addressIsMemo = true;
    JetWriter::Options memo4 = jet4;
    memo4.addressIsMemo = true;
    JetWriter::Options password3 = jet3;
    password3.password = "secret";
    JetWriter::Options password4 = jet4;
    password4.password = "secret";
    JetWriter::Options bitmapPages4 = jet4;
    bitmapPages4.bitmapPages = true;

    // With three rows at two per page, plain3 and plain4 span pages 0 to 7. Cutting 1000 bytes
    // leaves part of page 7; cutting 4096 from plain4 removes page 7 whole. Pages 2 and 5 are the
    // catalog's definition and rows.
    const QByteArray plain3 = file(jet3, plainRows());
    const QByteArray plain4 = file(jet4, plainRows());
    const QByteArray greekHeaderSaysWestern = file(greekHeaderSaysWestern3, greekRows());
    // With perPage 3, page 6 holds all three rows, page 7 the single long-value row, and pages 8
    // and 9 the chain of row 3. The memo-chain fixture wipes page 9 on that basis.
    const QByteArray memoFile3 = file(memo3, memoRows(Version::Jet3), 3);
    // Swapping the Ids of rows 1 and 2 makes the Id sequence 1, 3, 2.
    std::vector<Row> outOfOrder = plainRows();
    std::swap(outOfOrder[1][0], outOfOrder[2][0]);

    return {
        reads("jet3-plain", plain3, plainRows()),
        reads("jet4-plain", plain4, plainRows()),
        reads("jet3-greek-1253", file(greek3, greekRows()), greekRows()),
        reads("jet4-greek-compressed", file(jet4, greekRows()), greekRows()),
        reads("jet4-greek-plain-ucs2", file(uncompressed4, greekRows()), greekRows()),
        reads("jet3-greek-header-1252-given-1253", greekHeaderSaysWestern, greekRows(), 1253),
        reads("jet3-greek-header-1252", greekHeaderSaysWestern, misread(greekRows())),
        fails("jet3-unknown-code-page", greekHeaderSaysWestern, "Code page 12345 is not known", 12345),
        reads("jet3-moved-row", movedRowFile(Version::Jet3, movedRows()), movedRows()),
        reads("jet4-moved-row", movedRowFile(Version::Jet4, movedRows()), movedRows()),
        reads("jet3-deleted-rows", deletedRowsFile(Version::Jet3, false), plainRows()),
        reads("jet4-deleted-rows-and-catalog-entry", deletedRowsFile(Version::Jet4, true), plainRows()),
        reads("jet3-memo-address", memoFile3, memoRows(Version::Jet3)),
        reads("jet4-memo-address", file(memo4, memoRows(Version::Jet4), 4), memoRows(Version::Jet4)),
        reads("jet3-password", file(password3, plainRows()), plainRows()),
        reads("jet4-password", file(password4, plainRows()), plainRows()),

        reads("jet4-usage-map-on-a-page", file(bitmapPages4, plainRows()), plainRows()),
        reads("jet4-empty-table", JetWriter(jet4).build(), {}),
        fails("jet4-32768-rows", tooManyRowsFile(), "Page 558, slot 31: a phone book holds at most 32767 contacts"),

        fails("not-jet", QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0'),
              "The file is not a database of the Jet engine, version 3 or 4"),
        fails("jet3-cut-short", plain3.left(plain3.size() - 1000), "The file ends inside page 7: it was cut short"),
        fails("jet4-cut-at-page-end", plain4.left(plain4.size() - 4096),
              "Page 7, listed as holding rows of TableT, lies beyond the end of the file"),
        fails("jet4-catalog-definition-wiped", damaged(plain4, [](QByteArray &f) { wipePage(f, Version::Jet4, 2); }),
              "Page 2, the definition of the catalog, is damaged"),
        fails("jet3-catalog-rows-wiped", damaged(plain3, [](QByteArray &f) { wipePage(f, Version::Jet3, 5); }),
              "The catalog has no table TableT (page 5, listed as holding its rows, holds none)"),
        fails("jet3-garbage-slot",
              damaged(plain3,
                      [](QByteArray &f) {
                          // The low 13 bits give offset 0xabc, which is 2748 and beyond a
                          // 2048-byte Jet 3 page; no flag bits are set.
                          setSlot(f, Version::Jet3, {6, 1}, 0x0abc);
                      }),
              "Page 6, slot 1: the row lies outside the page"),
        fails("jet4-slot-into-header",
              damaged(plain4,
                      [](QByteArray &f) {
                          // An offset of 8 lies inside Jet 4's 14-byte page header.
                          setSlot(f, Version::Jet4, {6, 1}, 0x0008);
                      }),
              "Page 6, slot 1: the row overlaps the page's header"),
        fails("jet4-row-layout-damaged",
              damaged(plain4,
                      [](QByteArray &f) {
                          // The first two bytes of a Jet 4 row are its column count, which this
                          // makes 0xffff.
                          patchRow(f, Version::Jet4, {6, 1}, 0, "\xff\xff");
                      }),
              "Page 6, slot 1: the row is damaged"),
        fails("jet3-memo-chain-wiped", damaged(memoFile3, [](QByteArray &f) { wipePage(f, Version::Jet3, 9); }),
              "Page 6, slot 2: the Address memo is damaged"),
        fails("jet3-ids-out-of-order", file(jet3, outOfOrder), "Page 6, slot 1: Id 3 where 2 was expected"),
        fails(
            "jet4-row-count-wrong",
            [&] {
                JetWriter writer(jet4);
                const int page = writer.addDataPage();
                for (const Row &texts : plainRows())
                    writer.addRow(page, texts);
                // All three rows sit on page 6, and a stated count of 4 replaces the live count of
                // 3.
                writer.setStatedRowCount(4);
                return writer.build();
            }(),
            "TableT's definition counts 4 rows, but its data pages hold 3"),
    };
}

} // namespace jetfixture
