// The text rules every part of the program shares: order, blank marker, date text, field map.
#include "data/ContactList.h"
#include "data/PhoneRecord.h"
#include "ordering/ColumnOrders.h"
#include "ordering/Searching.h"
#include "ordering/Sorting.h"
#include "windows/FieldLayout.h"

#include <QtTest>

using namespace kestrum;

class TextRules : public QObject {
    Q_OBJECT
private slots:
    void order_data();
    void order();
    void blankMarker();
    void dateText();
    void fieldMap();
    void idText_data();
    void idText();
    void currentItemRule();
    void stableSortByColumn();
    void sortKeepsItemWhoseIdHasNoMasterItem();
    void sortMatchesPlainStableSort();
    void ordersFollowTableChanges();
    void tableKeepsTextsAsRead();
    void compactingKeepsRowsAndOrders();
    void search_data();
    void search();
};

void TextRules::order_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected");
    QTest::newRow("blank marker before a name") << kestrum::blankMarker() << "Adams" << -1;
    QTest::newRow("capitals before small letters") << "Zeta"
                                                   << "alpha" << -1;
    QTest::newRow("day first in dates") << "01/12/99"
                                        << "02/01/00" << -1;
    QTest::newRow("digits as text") << "123"
                                    << "45" << -1;
    QTest::newRow("prefix first") << "Sm"
                                  << "Smith" << -1;
    QTest::newRow("equal") << "Παπαδόπουλος"
                           << "Παπαδόπουλος" << 0;
    QTest::newRow("no case folding") << "smith"
                                     << "Smith" << 1;
    QTest::newRow("Latin before Greek") << "Zorba"
                                        << "Άλφα" << -1;
    // U+FF21 is one code unit above the surrogates; code-unit order puts the surrogate pair first.
    QTest::newRow("UTF-16 units, not code points")
        << QString::fromUtf8("\xF0\x9F\x98\x80") << QString::fromUtf8("\xEF\xBC\xA1") << -1;
    QTest::newRow("empty first") << ""
                                 << " " << -1;
}

void TextRules::order()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    QCOMPARE(compareText(a, b), expected);
    QCOMPARE(compareText(b, a), -expected);
}

void TextRules::blankMarker()
{
    QCOMPARE(kestrum::blankMarker().size(), 23);
    QCOMPARE(kestrum::blankMarker(), QString(22, ' ') + '-');
}

void TextRules::dateText()
{
    QCOMPARE(kestrum::dateText(QDate(2000, 4, 27), '/'), QStringLiteral("27/04/00"));
    QCOMPARE(kestrum::dateText(QDate(2026, 12, 3), '.'), QStringLiteral("03.12.26"));
    // Today is the day set in place of the clock's, then the clock's again (read
    // before and after, as the day may turn in between).
    kestrum::setTodayForTests(QDate(2024, 2, 29));
    QCOMPARE(todayText(), kestrum::dateText(QDate(2024, 2, 29), dateSeparator()));
    kestrum::setTodayForTests(QDate());
    const QDate before = QDate::currentDate();
    const QString today = todayText();
    QVERIFY(today == kestrum::dateText(before, dateSeparator())
            || today == kestrum::dateText(QDate::currentDate(), dateSeparator()));
}

void TextRules::fieldMap()
{
    using namespace fieldmap;
    using namespace fieldlayout;
    QCOMPARE(columnHeaders(),
             QStringList({"ID", "Surname", "Name", "Home Phone", "Job Phone", "Mobile Phone", "Address", "Date"}));
    QCOMPARE(choiceTexts(), QStringList({"Surname", "Name", "Phone1", "Phone2", "Phone3", "Address", "Date"}));
    QCOMPARE(searchChoiceTexts().last(), QStringLiteral("Show all"));
    // Boxes put Name above Surname; columns put Surname first.
    QCOMPARE(boxOfColumn(1), 2);
    QCOMPARE(boxOfColumn(2), 1);
    QCOMPARE(columnOfBox(7), 7);
    QCOMPARE(labelCaption(labelOfBox(1)), QStringLiteral("Name"));
    QCOMPARE(labelCaption(labelOfBox(0)), QStringLiteral("ID"));
    QCOMPARE(labelCaption(labelOfBox(5)), QStringLiteral("Mobile Phone"));
    for (int c = 0; c < ColumnCount; ++c)
        QCOMPARE(columnOfBox(boxOfColumn(c)), c);
    QCOMPARE(fieldName(columnOfChoice(2)), QStringLiteral("Phone1"));
}

void TextRules::idText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("id");
    QTest::newRow("plain") << "42" << 42;
    QTest::newRow("largest") << "32767" << 32767;
    QTest::newRow("too large") << "32768" << 0;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("leading zeros") << "007" << 7;
    QTest::newRow("spaces") << " 12 " << 12;
    QTest::newRow("negative") << "-5" << 0;
    QTest::newRow("letters") << "12a" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("many digits") << "1000000000000" << 0;
}

void TextRules::idText()
{
    QFETCH(QString, text);
    QFETCH(int, id);
    QCOMPARE(int(idFromText(text)), id);
}

namespace {
// A list of a table of its own, rows of an Id and a surname (the other fields empty).
ContactList listOf(const std::vector<std::pair<QString, QString>> &idSurname)
{
    auto table = std::make_shared<ContactTable>();
    for (const auto &[id, surname] : idSurname)
        table->append(RowTexts{id, surname});
    ContactList list;
    list.assign(std::move(table));
    return list;
}
} // namespace

void TextRules::currentItemRule()
{
    ContactList list;
    QCOMPARE(list.current(), -1);
    list.assign(listOf({{"1", "A"}, {"2", "B"}, {"3", "C"}}));
    QCOMPARE(list.current(), 0);
    list.setCurrent(2);
    list.setCurrent(3); // out of range: stays
    list.setCurrent(-1);
    QCOMPARE(list.current(), 2);
    QCOMPARE(list.item(2).column(0), QStringLiteral("3"));
    list.clear();
    QCOMPARE(list.current(), -1);
    QCOMPARE(list.count(), 0);
}

namespace {

// The positions of a list's items in a plain stable sort by one column.
std::vector<int> plainStableSort(const ContactList &list, int column)
{
    std::vector<int> expected(size_t(list.count()));
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(),
                     [&](int a, int b) { return textLess(list.item(a).column(column), list.item(b).column(column)); });
    return expected;
}
} // namespace

void TextRules::stableSortByColumn()
{
    const ContactList master = listOf({{"1", "Smith"}, {"2", "Adams"}, {"3", "Smith"}, {"4", kestrum::blankMarker()}});
    ContactList display = master;
    QVERIFY(rebuildFromMaster(display, sortedOrder(display, 1), master));
    QStringList ids;
    for (const ContactItem &i : display)
        ids << i.column(0).toString();
    QCOMPARE(ids, QStringList({"4", "2", "1", "3"}));
    QCOMPARE(display.current(), 0);
    // Already in order and made from the master list: nothing to rebuild.
    const auto before = display;
    QVERIFY(!rebuildFromMaster(display, sortedOrder(display, 1), master));
    QCOMPARE(display, before);
    // Reversed input: equal keys keep their new relative order.
    ContactList reversed = listOf({{"3", "Smith"}, {"1", "Smith"}});
    QVERIFY(rebuildFromMaster(reversed, sortedOrder(reversed, 1), master));
    QCOMPARE(reversed.item(0).column(0), QStringLiteral("3"));
    ContactList empty;
    QVERIFY(sortedOrder(empty, 1).empty());
    // Ids that are not the items' places: each item is the master item its Id names, also
    // when the list shows the master's own rows.
    const ContactList swapped = listOf({{"2", "B"}, {"1", "A"}});
    ContactList shown = swapped;
    QVERIFY(rebuildFromMaster(shown, sortedOrder(shown, 1), swapped));
    QCOMPARE(shown.item(0), swapped.item(0));
    QCOMPARE(shown.item(1), swapped.item(1));
}

void TextRules::sortKeepsItemWhoseIdHasNoMasterItem()
{
    const ContactList master = listOf({{"1", "B"}});
    ContactList display = listOf({{"1", "B"}, {"7", "A"}, {"x", "C"}});
    QVERIFY(rebuildFromMaster(display, sortedOrder(display, 1), master));
    QCOMPARE(display.count(), 3);
    QCOMPARE(display.item(0).column(0), QStringLiteral("7"));
    QCOMPARE(display.item(0).column(1), QStringLiteral("A"));
    QCOMPARE(display.item(2).column(0), QStringLiteral("x"));
    // Sorted again, the kept items stay with the master item.
    QVERIFY(rebuildFromMaster(display, sortedOrder(display, 0), master));
    QStringList ids;
    for (const ContactItem &i : display)
        ids << i.column(0).toString();
    QCOMPARE(ids, QStringList({"1", "7", "x"}));
}

void TextRules::sortMatchesPlainStableSort()
{
    // Texts from a few units (the zero unit, a space, letters, Greek, a surrogate half,
    // the highest unit), each a part of one common text and a few more units: they
    // share long prefixes and tie often, also past the first eight and sixteen units and between a
    // text and the same text with zeros after it. Every other round draws from any of the
    // 65536 units, so that few of them fit in a key and ties go several keys deep. Sorted
    // from table order and from a shuffled order, where equal texts must keep the shuffled order.
    const QList<QChar> units{QChar(0), QChar(' '), QChar('A'), QChar('a'), QChar(0x03A9), QChar(0xD83D), QChar(0xFFFF)};
    QRandomGenerator rng(7);
    bool wide = false;
    const auto randomText = [&](int length) {
        QString text;
        for (int n = length; n > 0; --n)
            text += wide ? QChar(char16_t(rng.bounded(0x10000))) : units[int(rng.bounded(units.size()))];
        return text;
    };
    for (int round = 0; round < 20; ++round) {
        wide = round % 2 == 1;
        const QString common = randomText(20);
        // Large lists are sorted by counting rather than comparing, and one too large for
        // 16-bit ranks by comparing again: some rounds take those paths.
        const int size = round == 19 ? ColumnOrders::IndexedRows + 10 : (round % 5 == 0 ? 6000 : 400);
        std::vector<std::pair<QString, QString>> rows;
        for (int i = 0; i < size; ++i)
            rows.emplace_back(QString::number(i + 1),
                              common.left(int(rng.bounded(21))) + randomText(int(rng.bounded(4))));
        const ContactList list = listOf(rows);
        QCOMPARE(sortedOrder(list, 1), plainStableSort(list, 1));
        std::vector<int> shuffled = list.rows();
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        ContactList display;
        display.assign(list.table(), shuffled);
        QCOMPARE(sortedOrder(display, 1), plainStableSort(display, 1));
    }
}

void TextRules::ordersFollowTableChanges()
{
    // Random changes (appends, in-place changes, removals with and without renumbering,
    // now and then all rows cleared) to a table whose orders were made: the orders it
    // carries along must equal those of a table made afresh from the same texts.
    QRandomGenerator rng(11);
    const QList<QByteArray> keys{"Adams", "Smith", "Smith", "Taylor", kestrum::blankMarker().toUtf8(),
                                 "Ζήτα",  "adams", "Sm",    ""};
    const auto randomRow = [&](int id) {
        std::array<QByteArray, fieldmap::ColumnCount> row;
        row[0] = QByteArray::number(id);
        for (size_t c = 1; c < row.size(); ++c)
            row[c] = keys[int(rng.bounded(keys.size()))];
        return row;
    };
    const auto views = [](const std::array<QByteArray, fieldmap::ColumnCount> &row) {
        std::array<QUtf8StringView, fieldmap::ColumnCount> v;
        for (size_t c = 0; c < row.size(); ++c)
            v[c] = QUtf8StringView(row[c]);
        return v;
    };
    // Whether every Id is its row's place must follow too: now and then a row comes with
    // another Id, and a removal without renumbering leaves a gap. Every tenth change is
    // made on a copy, as the loader makes them.
    auto shared = std::make_shared<ContactTable>();
    for (int i = 0; i < 200; ++i)
        shared->appendUtf8(views(randomRow(i + 1)));
    for (int c = 1; c < fieldmap::ColumnCount; ++c)
        (void)ColumnOrders::of(*shared).ranks(c);
    QVERIFY(shared->idsArePositions());
    for (int round = 0; round < 300; ++round) {
        if (round % 10 == 9)
            shared = std::make_shared<ContactTable>(*shared);
        ContactTable &table = *shared;
        const int kind = int(rng.bounded(round % 97 == 96 ? 5 : 4));
        const int at = table.empty() ? 0 : int(rng.bounded(table.size()));
        const int otherId = rng.bounded(8) == 0 ? 1 : 0;
        if (kind == 0 || table.empty())
            table.appendUtf8(views(randomRow(table.size() + 1 + otherId)));
        else if (kind == 1)
            table.replaceUtf8(at, views(randomRow(at + 1 + otherId)));
        else if (kind == 2 || kind == 3)
            QVERIFY(table.remove(at, kind == 3));
        else
            table.clear();
        ContactTable fresh;
        for (const ContactItem &item : table.rows()) {
            RowTexts texts;
            for (int c = 0; c < fieldmap::ColumnCount; ++c)
                texts[size_t(c)] = item.column(c).toString();
            fresh.append(texts);
        }
        for (int c = 1; c < fieldmap::ColumnCount; ++c) {
            QCOMPARE(ColumnOrders::of(table).hasRanks(c), true);
            QCOMPARE(ColumnOrders::of(table).sortedRows(c), ColumnOrders::of(fresh).sortedRows(c));
            QCOMPARE(ColumnOrders::of(table).ranks(c), ColumnOrders::of(fresh).ranks(c));
        }
        QCOMPARE(table.idsArePositions(), fresh.idsArePositions());
    }
}

void TextRules::tableKeepsTextsAsRead()
{
    // The usual Ids and the blank marker are texts shared by every row; other texts
    // are the pool's. Each must read back exactly as it went in, from either form.
    const QStringList texts{"1",
                            "9",
                            "10",
                            "99",
                            "100",
                            "999",
                            "1000",
                            "9999",
                            "10000",
                            "32767",
                            "32768",
                            "0",
                            "007",
                            "+5",
                            "",
                            "Ζήτα",
                            "\uFEFFbom",
                            "Papadopoulos",
                            "Papadopoulos, Jo",
                            kestrum::blankMarker(),
                            kestrum::blankMarker() + " ",
                            QString(40000, QChar(0x03A9)),
                            QString(40000, QLatin1Char('a')) + QStringLiteral("Ζ")};
    ContactTable table;
    for (const QString &text : texts) {
        table.append({text, text});
        const QByteArray utf8 = text.toUtf8();
        std::array<QUtf8StringView, fieldmap::ColumnCount> raw;
        raw[0] = raw[1] = QUtf8StringView(utf8);
        table.appendUtf8(raw);
    }
    for (int i = 0; i < table.size(); ++i) {
        QCOMPARE(table.row(i).column(0), texts[i / 2]);
        QCOMPARE(table.row(i).column(1), texts[i / 2]);
    }
    // Bytes that are not plain UTF-8 read as the UTF-8 decoder reads them: malformed and
    // cut-off sequences, overlong forms, surrogates, noncharacters and four-byte letters,
    // alone and after ASCII and Greek.
    const QList<QByteArray> odd{"\xC0\x80",         "\xC1\xBF",     "\xE0\x80\x80", "\xED\xA0\x80",
                                "\xED\x9F\xBF",     "\xEF\xB7\x90", "\xEF\xB7\xAF", "\xEF\xB7\xB0",
                                "\xEF\xBF\xBD",     "\xEF\xBF\xBE", "\xEF\xBF\xBF", "\xF0\x9F\x98\x80",
                                "\xF4\x90\x80\x80", "\xCE",         "\xE2\x82",     "\x80",
                                "\xBF\xCE\xB1",     "\xFE",         "\xFF",         "\xCE\xB1\xCE",
                                "\xE2\x82\xAC"};
    ContactTable decoded;
    for (const QByteArray &bytes : odd) {
        for (const QByteArray &before : {QByteArray(), QByteArray("Smith, Jo"), QString("Ζήτα").toUtf8()}) {
            const QByteArray text = before + bytes + "z";
            std::array<QUtf8StringView, fieldmap::ColumnCount> raw{"1", QUtf8StringView(text)};
            decoded.appendUtf8(raw);
            QStringDecoder decoder(QStringDecoder::Utf8,
                                   QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
            const QString expected = decoder(text);
            QCOMPARE(decoded.row(decoded.size() - 1).column(1), expected);
        }
    }
    // A long text read from UTF-8 holds no more room than its UTF-16 units, whatever its script.
    ContactTable greek;
    const QByteArray omegas = QString(100000, QChar(0x03A9)).toUtf8();
    std::array<QUtf8StringView, fieldmap::ColumnCount> raw{"1", QUtf8StringView(omegas)};
    greek.appendUtf8(raw);
    QCOMPARE(greek.row(0).column(1).size(), qsizetype(100000));
    QVERIFY(greek.textHeld() <= 100000 + 64 * 1024);
}

void TextRules::compactingKeepsRowsAndOrders()
{
    // Replaced texts stay in the pool until the table is compacted: then only the texts
    // in use are held, and the rows read and sort as before.
    ContactTable table;
    std::array<QUtf8StringView, fieldmap::ColumnCount> raw;
    const QByteArray blank = kestrum::blankMarker().toUtf8();
    for (int i = 0; i < 50; ++i) {
        const QByteArray id = QByteArray::number(i + 1);
        const QByteArray name = "Name " + QByteArray::number((i * 7) % 50);
        const QByteArray greek = "Ζ" + name;
        raw = {id, name, greek, blank, "", "x", "y", "z"};
        table.appendUtf8(raw);
    }
    (void)ColumnOrders::of(table).sortedRows(1);
    const QByteArray long_(100000, 'L');
    // Each of ten rows gets a long text three times over: two of the three are replaced.
    for (int round = 0; round < 30; ++round) {
        const QByteArray id = QByteArray::number(round % 10 + 1);
        const QByteArray text = long_ + QByteArray::number(round);
        raw = {id, "Name", text, blank, "", "x", "y", "z"};
        table.replaceUtf8(round % 10, raw);
    }
    QVERIFY(table.textHeld() > 2 * table.textInUse());
    const auto compact = table.compacted();
    QVERIFY(compact->textHeld() < table.textInUse() + 256 * 1024);
    QCOMPARE(compact->rows(), table.rows());
    QCOMPARE(ColumnOrders::of(*compact).sortedRows(1), ColumnOrders::of(table).sortedRows(1));
    QCOMPARE(ColumnOrders::of(*compact).sortedRows(2), ColumnOrders::of(table).sortedRows(2));
    // The shared texts stay shared: a blank field and the usual Ids take no room.
    QCOMPARE(compact->row(0).column(3).utf16(), QStringView(kestrum::blankMarker()).utf16());
}

void TextRules::search_data()
{
    QTest::addColumn<QStringList>("surnames");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("expected");
    const QStringList three{"Adams", "Smith", "Taylor"};
    QTest::newRow("exact") << three << "Smith" << 0 << 1;
    QTest::newRow("last of equals") << QStringList{"Smith", "Smith", "Taylor"} << "Smith" << 0 << 1;
    QTest::newRow("best fit") << three << "Sm" << 0 << 1;
    QTest::newRow("all before: last") << three << "Zz" << 0 << 2;
    QTest::newRow("all after: unchanged") << three << "A" << 1 << 1;
    QTest::newRow("case: S before s") << QStringList{"Smith", "Taylor"} << "smith" << 0 << 1;
    QTest::newRow("empty list") << QStringList{} << "x" << -1 << -1;
}

void TextRules::search()
{
    QFETCH(QStringList, surnames);
    QFETCH(QString, text);
    QFETCH(int, current);
    QFETCH(int, expected);
    std::vector<std::pair<QString, QString>> rows;
    for (const QString &s : surnames)
        rows.emplace_back(QString::number(rows.size() + 1), s);
    const ContactList list = listOf(rows);
    QCOMPARE(searchPosition(list, 1, text, current), expected);
}

QTEST_GUILESS_MAIN(TextRules)
#include "tst_textrules.moc"
