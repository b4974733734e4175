/*
 * Reads contact exports in CSV. detect tries comma, then semicolon, then tab on the first line and
 * asks layoutOf which known header the cells form: this program's own by its exact first six
 * cells, otherwise Google, Thunderbird or Outlook by the column names present, first match
 * winning. A Layout records which column indices feed each part of a Contact. readCsv decodes the
 * bytes, then parseRecords streams every record through a callback that skips the header and blank
 * records and turns the rest into contacts with contactOf, handing each to the sink at once.
 * csvLayoutName runs only the detection.
 */
#include "book/CsvReader.h"

#include "book/TextInput.h"

#include <QHash>
#include <QRegularExpression>

#include <optional>
#include <utility>

namespace kestrum::book {

namespace {

// One parsed record: its cells in order, and the line its first character is on, counted across
// line breaks inside quoted fields.
struct Record {
    int line = 0;
    QStringList fields;
};

// RFC 4180 records: fields in double quotes may hold separators, line breaks and
// doubled quotes. A quoted field must end where its cell does.
InputStatus parseRecords(const QString &file, QStringView text, QChar separator,
                         const std::function<InputStatus(Record &&)> &take)
{
    // FieldStart is before a cell's first character, Plain inside an unquoted cell, Quoted between
    // the quotes of a quoted cell, and AfterQuote just past its closing quote, where only a
    // separator or a line break may follow.
    enum class State { FieldStart, Plain, Quoted, AfterQuote };
    State state = State::FieldStart;
    Record record;
    QString field;
    int line = 1;
    // The line of the opening quote, so that both quote errors point to where the faulty field
    // begins rather than to where the text ends.
    int quoteLine = 0;
    record.line = 1;
    // Pushes the field even when it is empty, so "a,,b" gives three fields, the middle one empty.
    auto endField = [&] {
        record.fields << field;
        field.clear();
        state = State::FieldStart;
    };
    InputStatus taken;
    // The sink's result stays in taken, and the loop tests it before each character, so an error
    // from the sink ends parsing right after that record.
    auto endRecord = [&] {
        endField();
        taken = take(std::move(record));
        record = Record{};
        // line has already been advanced past the break that ended this record, so the next record
        // starts on the following line.
        record.line = line;
    };
    // A separator ends the field, a line break the record; false for any other character.
    auto cellEnds = [&](QChar c, bool lineBreak) {
        if (c == separator) {
            endField();
        } else if (lineBreak) {
            ++line;
            endRecord();
        } else {
            return false;
        }
        return true;
    };
    // Walks the text one UTF-16 unit at a time; i is also advanced inside the loop to skip the LF
    // of a CRLF and the second quote of a doubled quote.
    for (qsizetype i = 0; i < text.size() && !taken; ++i) {
        const QChar c = text[i];
        const bool lineBreak = c == QLatin1Char('\n') || c == QLatin1Char('\r');
        if (lineBreak && c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i; // CRLF is one break
        switch (state) {
        case State::Quoted:
            if (c == QLatin1Char('"')) {
                // Two quotes inside a quoted field stand for one: "say ""hi""" becomes say "hi".
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    state = State::AfterQuote;
                }
            } else if (lineBreak) {
                // A break inside quotes is kept as a single '\n' whatever form it had, and still
                // counted so that later records keep their true lines.
                ++line;
                field += QLatin1Char('\n');
            } else {
                field += c;
            }
            break;
        case State::AfterQuote:
            // Only a separator or a line break may end a quoted cell: "ab"c is refused, reported
            // at the line of its opening quote.
            if (!cellEnds(c, lineBreak)) {
                return InputError{file, quoteLine,
                                  QStringLiteral("a quoted field that begins here is followed by more text before "
                                                 "the next separator: a double quote too many or too few")};
            }
            break;
        case State::FieldStart:
            // A quote opens a quoted field only as a cell's first character; anywhere else in a
            // plain cell it is kept as text.
            if (c == QLatin1Char('"')) {
                state = State::Quoted;
                quoteLine = line;
                break;
            }
            // Any other first character is handled exactly as one inside a plain cell.
            [[fallthrough]];
        case State::Plain:
            if (!cellEnds(c, lineBreak)) {
                field += c;
                state = State::Plain;
            }
            break;
        }
    }
    // The text ended while still inside quotes, so the field never closed.
    if (state == State::Quoted)
        return InputError{file, quoteLine,
                          QStringLiteral("a quoted field that begins here never ends: a double quote too many or "
                                         "too few")};
    // Delivers a last record that has no line break after it; a text ending with a break leaves
    // nothing pending, so no empty record follows, while a trailing "a," still gives the two
    // fields "a" and "".
    if (!taken && (state != State::FieldStart || !field.isEmpty() || !record.fields.isEmpty()))
        endRecord();
    // Empty unless the sink returned a problem.
    return taken;
}

// A number's column and kind; with typeColumn at -1 the kind is fixed, otherwise the label in that
// column decides it per record.
struct NumberColumn {
    int column = -1;
    NumberType type;
    int typeColumn = -1; // Google: the number's label stands in a column of its own
};

// Column indices of one address block, -1 for each part the header lacks; reading column -1 yields
// empty text.
struct AddressColumns {
    int formatted = -1, street = -1, street2 = -1, street3 = -1, extended = -1, poBox = -1, city = -1, region = -1,
        postalCode = -1, country = -1;
};

// Where a layout keeps what a contact needs, by column index.
struct Layout {
    QString title;
    // Columns in order of preference: contactOf takes the first cell among them that is not blank.
    std::vector<int> surname, name, display, organisation; // the first that holds text counts
    std::vector<NumberColumn> numbers;
    std::vector<AddressColumns> addresses; // the first that holds text counts
    bool multiValues = false;              // Google joins several values of one cell with " ::: "
};

class HeaderIndex {
public:
    explicit HeaderIndex(const QStringList &header)
    {
        // Inserting from the last column back lets the first of two equally named columns win, as
        // each later insert overwrites the earlier one.
        for (int i = int(header.size()) - 1; i >= 0; --i)
            m_columns.insert(header[i].trimmed(), i);
    }
    // -1 when the header has no such column.
    int operator[](const QString &name) const { return m_columns.value(name, -1); }
    bool has(const QString &name) const { return m_columns.contains(name); }
    // The columns of those names that exist, in the order given.
    std::vector<int> columns(std::initializer_list<const char *> names) const
    {
        std::vector<int> found;
        for (const char *n : names)
            if (const int c = (*this)[QLatin1String(n)]; c >= 0)
                found.push_back(c);
        return found;
    }
    // The numbered groups of Google's header: "Phone 1 - Value", "Phone 2 - Value", ...
    int groups(const QString &prefix, const QString &suffix) const
    {
        int n = 0;
        // Counts groups only while they follow each other from 1: with "Phone 1 - Value" and
        // "Phone 3 - Value" but no 2, the count is 1.
        while (has(prefix + QStringLiteral(" %1 - ").arg(n + 1) + suffix))
            ++n;
        return n;
    }

private:
    QHash<QString, int> m_columns;
};

const NumberType Home{NumberKind::Home, {}};
const NumberType Work{NumberKind::Work, {}};
const NumberType Mobile{NumberKind::Mobile, {}};
const NumberType Plain{NumberKind::Plain, {}};
NumberType unfit(const char *what)
{
    return {NumberKind::Unfit, QString::fromLatin1(what)};
}

void addNumbers(Layout &layout, const HeaderIndex &index, std::initializer_list<const char *> columns, NumberType type)
{
    // Only the named columns that are present are added, each with its kind fixed.
    for (const int c : index.columns(columns))
        layout.numbers.push_back({c, type, -1});
}

// The columns of one address: prefix + each name, the names given per part with '|' between alternatives.
AddressColumns addressColumns(const HeaderIndex &index, const QString &prefix, const char *formatted,
                              const char *street, const char *street2, const char *street3, const char *extended,
                              const char *poBox, const char *city, const char *region, const char *postalCode,
                              const char *country)
{
    // Tries the '|' alternatives in turn and returns the first present; an empty names string
    // splits into nothing and gives -1. With prefix "Home ", "Address PO Box|PO Box" tries "Home
    // Address PO Box", then "Home PO Box".
    auto find = [&](const char *names) {
        for (const QString &n : QString::fromLatin1(names).split(QLatin1Char('|'), Qt::SkipEmptyParts))
            if (const int c = index[prefix + n]; c >= 0)
                return c;
        return -1;
    };
    return AddressColumns{find(formatted), find(street), find(street2), find(street3),    find(extended),
                          find(poBox),     find(city),   find(region),  find(postalCode), find(country)};
}

std::optional<Layout> ownLayout(const QStringList &header)
{
    // The first six cells must match exactly, untrimmed, as exportContacts writes them; more
    // columns after them are allowed.
    static const QStringList own{"Surname", "Name", "Home", "Job", "Mobile", "Address"};
    if (header.size() < own.size() || header.mid(0, own.size()) != own)
        return std::nullopt;
    Layout l;
    l.title = QStringLiteral("Kestrum");
    l.surname = {0};
    l.name = {1};
    l.numbers = {{2, Home, -1}, {3, Work, -1}, {4, Mobile, -1}};
    // Aggregate initialisation sets only the first member, so column 5 is read as a formatted
    // one-line address.
    l.addresses = {AddressColumns{5}};
    return l;
}

std::optional<Layout> googleLayout(const HeaderIndex &index)
{
    const int phones = index.groups(QStringLiteral("Phone"), QStringLiteral("Value"));
    // Any one of these marks is enough for Google, and since this test runs before Thunderbird's
    // and Outlook's, a header that passes it never reaches them.
    const bool google = phones > 0 || index.groups(QStringLiteral("E-mail"), QStringLiteral("Value")) > 0
                        || index.has("Address 1 - Formatted") || index.has("Given Name") || index.has("File As");
    if (!google)
        return std::nullopt;
    Layout l;
    l.title = QStringLiteral("Google Contacts");
    l.multiValues = true;
    // The older header says Given/Family Name and Phone N - Type; the newer First/Last Name and Phone N - Label.
    l.surname = index.columns({"Family Name", "Last Name"});
    l.name = index.columns({"Given Name", "First Name"});
    l.display = index.columns({"Name", "File As", "Nickname"});
    l.organisation = index.columns({"Organization 1 - Name", "Organization Name"});
    for (int n = 1; n <= phones; ++n) {
        const QString group = QStringLiteral("Phone %1 - ").arg(n);
        // The older header's Type column, else the newer Label column; the label then gives the
        // number's kind and whether it is the preferred one.
        int type = index[group + QStringLiteral("Type")];
        if (type < 0)
            type = index[group + QStringLiteral("Label")];
        l.numbers.push_back({index[group + QStringLiteral("Value")], Plain, type});
    }
    const int addresses = index.groups(QStringLiteral("Address"), QStringLiteral("Formatted"));
    // Counts address groups both by Formatted and by Street and takes the larger, so a header with
    // only street parts still gets its addresses.
    for (int n = 1; n <= std::max(addresses, index.groups(QStringLiteral("Address"), QStringLiteral("Street"))); ++n)
        l.addresses.push_back(addressColumns(index, QStringLiteral("Address %1 - ").arg(n), "Formatted", "Street", "",
                                             "", "Extended Address", "PO Box", "City", "Region", "Postal Code",
                                             "Country"));
    return l;
}

std::optional<Layout> thunderbirdLayout(const HeaderIndex &index)
{
    if (!index.has("Display Name") || !(index.has("Mobile Number") || index.has("Primary Email")))
        return std::nullopt;
    Layout l;
    l.title = QStringLiteral("Thunderbird");
    l.surname = index.columns({"Last Name"});
    l.name = index.columns({"First Name"});
    l.display = index.columns({"Display Name", "Nickname"});
    l.organisation = index.columns({"Organization"});
    addNumbers(l, index, {"Home Phone"}, Home);
    addNumbers(l, index, {"Work Phone"}, Work);
    addNumbers(l, index, {"Mobile Number"}, Mobile);
    addNumbers(l, index, {"Fax Number"}, unfit("fax"));
    addNumbers(l, index, {"Pager Number"}, unfit("pager"));
    // With prefix "Home " the columns looked for are "Home Address", "Home Address 2", "Home
    // City", "Home State", "Home ZipCode" and "Home Country"; Home comes before Work, so a home
    // address is preferred.
    for (const char *where : {"Home", "Work"})
        l.addresses.push_back(addressColumns(index, QString::fromLatin1(where) + QLatin1Char(' '), "", "Address",
                                             "Address 2", "", "", "", "City", "State", "ZipCode", "Country"));
    return l;
}

std::optional<Layout> outlookLayout(const HeaderIndex &index)
{
    // Tried last: a name column together with any one phone or e-mail column is enough.
    const bool outlook = (index.has("First Name") || index.has("Last Name"))
                         && (index.has("Mobile Phone") || index.has("Business Phone") || index.has("Home Phone")
                             || index.has("E-mail Address"));
    if (!outlook)
        return std::nullopt;
    Layout l;
    l.title = QStringLiteral("Outlook");
    l.surname = index.columns({"Last Name"});
    l.name = index.columns({"First Name"});
    l.display = index.columns({"Display Name", "Full Name", "Nickname"});
    l.organisation = index.columns({"Company"});
    addNumbers(l, index, {"Home Phone", "Home Phone 2"}, Home);
    addNumbers(l, index, {"Business Phone", "Business Phone 2", "Company Main Phone"}, Work);
    addNumbers(l, index, {"Mobile Phone", "Car Phone"}, Mobile);
    addNumbers(
        l, index,
        {"Primary Phone", "Other Phone", "Callback", "Radio Phone", "Assistant's Phone", "ISDN", "TTY/TDD Phone"},
        Plain);
    addNumbers(l, index, {"Home Fax", "Business Fax", "Other Fax"}, unfit("fax"));
    addNumbers(l, index, {"Pager"}, unfit("pager"));
    addNumbers(l, index, {"Telex"}, unfit("telex"));
    for (const char *where : {"Home", "Business", "Other"})
        l.addresses.push_back(addressColumns(index, QString::fromLatin1(where) + QLatin1Char(' '), "", "Street",
                                             "Street 2", "Street 3", "", "Address PO Box|PO Box", "City", "State",
                                             "Postal Code", "Country/Region|Country"));
    return l;
}

std::optional<Layout> layoutOf(const QStringList &header)
{
    // The own layout is tested on the raw cells, before any trimming by HeaderIndex.
    if (auto own = ownLayout(header))
        return own;
    const HeaderIndex index(header);
    if (auto google = googleLayout(index))
        return google;
    if (auto thunderbird = thunderbirdLayout(index))
        return thunderbird;
    return outlookLayout(index);
}

// The layout of a header line and the separator it uses: commas, else semicolons or tabs.
std::optional<Layout> detect(QStringView firstLine, QChar &separator)
{
    // A semicolon header split at commas is one cell naming no layout, so the next separator gets
    // its turn; comma wins whenever it already yields a known layout.
    for (const QChar s : {QLatin1Char(','), QLatin1Char(';'), QLatin1Char('\t')}) {
        std::vector<Record> records;
        auto keep = [&](Record &&r) {
            records.push_back(std::move(r));
            return InputStatus();
        };
        // A parse error in the first line only rules out that separator, so no file name is needed
        // for it.
        if (parseRecords(QString(), firstLine, s, keep) || records.empty())
            continue;
        if (auto layout = layoutOf(records.front().fields)) {
            separator = s;
            return layout;
        }
    }
    return std::nullopt;
}

QString firstLineOf(const QString &text)
{
    // Only up to the first LF, with a CR before it dropped.
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    QString line = end < 0 ? text : text.left(end);
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

Contact contactOf(const Layout &layout, const Record &record)
{
    auto field = [&](int column) {
        // A record shorter than the header reads as empty in its missing columns.
        return column >= 0 && column < record.fields.size() ? record.fields[column] : QString();
    };
    auto first = [&](const std::vector<int> &columns) {
        for (const int c : columns)
            if (const QString v = field(c); !v.trimmed().isEmpty())
                return v;
        return QString();
    };
    auto values = [&](const QString &cell) {
        // Google puts several values in one cell, as "555 ::: 666"; other layouts keep the cell
        // whole.
        return layout.multiValues ? cell.split(QStringLiteral(" ::: ")) : QStringList{cell};
    };
    Contact c;
    c.line = record.line;
    c.surname = first(layout.surname);
    c.name = first(layout.name);
    c.displayName = first(layout.display);
    c.organisation = first(layout.organisation);
    for (const NumberColumn &n : layout.numbers) {
        const QString cell = field(n.column);
        if (cell.trimmed().isEmpty())
            continue;
        NumberType type = n.type;
        bool preferred = false;
        if (n.typeColumn >= 0) {
            const QString label = field(n.typeColumn).trimmed();
            type = numberTypeOfLabel(label);
            // A label like "* Mobile" marks the preferred number; the whole label still goes to
            // numberTypeOfLabel.
            preferred = label.startsWith(QLatin1Char('*')); // Google marks the primary one
        }
        // Each value of a multi-valued cell becomes its own number with the cell's kind and flag,
        // so "555 ::: 666" gives two numbers.
        for (const QString &v : values(cell))
            if (!v.trimmed().isEmpty())
                c.numbers.push_back({v, type, preferred});
    }
    for (const AddressColumns &a : layout.addresses) {
        // A formatted address is preferred to its parts; of several values only the first is used,
        // its lines joined with ", ".
        if (const QString formatted = field(a.formatted); !formatted.trimmed().isEmpty())
            c.address = oneLine(values(formatted).first(), QStringLiteral(", "));
        else
            c.address = addressLine(addressLine(field(a.street), field(a.street2), field(a.street3), {}, {}, {}, {}),
                                    field(a.extended), field(a.poBox), field(a.city), field(a.region),
                                    field(a.postalCode), field(a.country));
        // Address blocks are tried in layout order until one yields text; otherwise the last try
        // stays.
        if (!c.address.trimmed().isEmpty())
            break;
    }
    return c;
}

} // namespace

QString csvLayoutName(const QByteArray &content)
{
    // Looks only at the first 64 KiB and decodes it as UTF-8, whatever character set the file
    // uses.
    const FileBytes bytes = withoutByteOrderMark(content.left(65536));
    QChar separator;
    const auto layout = detect(firstLineOf(QString::fromUtf8(bytes.bytes)), separator);
    return layout ? layout->title : QString();
}

InputStatus readCsv(const QString &file, const QByteArray &content, const ReadOptions &options, const ContactSink &add)
{
    const FileBytes bytes = withoutByteOrderMark(content);
    QString text;
    // When withoutByteOrderMark reports a mark the rest is read as UTF-8 and options.charset is
    // not used.
    if (bytes.marked) {
        text = QString::fromUtf8(bytes.bytes);
    } else {
        TextDecoder decoder(options.charset);
        QString problem;
        if (!decoder.decode(bytes.bytes, {}, text, problem)) {
            // Name the first line that is not text of the set.
            const Lines lines = splitLines(bytes.bytes);
            int line = 0;
            for (size_t i = 0; i < lines.size() && !line; ++i) {
                QString ignored, lineProblem;
                if (!decoder.decode(lines[i], {}, ignored, lineProblem))
                    line = int(i) + 1;
            }
            // The hint is added only when no character set was given.
            if (options.charset.isEmpty())
                problem += QStringLiteral("; give its character set with --charset (for example --charset "
                                          "windows-1253)");
            return InputError{file, line, problem};
        }
    }
    QChar separator;
    const auto layout = detect(firstLineOf(text), separator);
    if (!layout)
        return InputError{file, 1, QStringLiteral("the first line is not the header of a known CSV layout")};
    // Each record becomes a contact as soon as it is read; the first is the header.
    bool header = true;
    return parseRecords(file, text, separator, [&](Record &&r) -> InputStatus {
        // A record whose cells are all blank, as an empty line or ",,,", is skipped, not turned
        // into an empty contact.
        const bool empty =
            std::all_of(r.fields.begin(), r.fields.end(), [](const QString &f) { return f.trimmed().isEmpty(); });
        // True for the first record only, which is the header already used by detect.
        const bool isHeader = std::exchange(header, false);
        if (isHeader || empty)
            return {};
        // A problem from the sink goes back to parseRecords, which stops reading there.
        return add(contactOf(*layout, r));
    });
}

} // namespace kestrum::book
