/*
 * Reads vCard files into contacts. The bytes lose any byte-order mark and are split into lines.
 * CardReader::read walks the lines, and nextProperty joins the physical lines of each property.
 * Properties between BEGIN:VCARD and END:VCARD are collected, and cards nested after an AGENT are
 * skipped. At each END, makeContact decodes the wanted values (quoted-printable first, then the
 * character set) and hands the contact to the sink. The first problem stops reading and is
 * reported with the file and line.
 */
#include "book/VCardReader.h"

#include "book/TextInput.h"

#include <QHash>
#include <QUrl>

namespace kestrum::book {

namespace {

// The most properties one card may have: a contact has a few dozen at most, and each is held
// until its card ends.
constexpr size_t MaxProperties = 10000;

// One property line of a card, its value still as written.
struct Property {
    // The 1-based line number of the property's first physical line; errors about the whole
    // property point here.
    int line = 0;
    QByteArray group; // upper case, without the dot
    QByteArray name;  // upper case
    QStringList types;
    QByteArray encoding; // lower case
    QByteArray charset;
    QByteArray valueKind; // the VALUE parameter, lower case
    bool preferred = false;
    QByteArray value;
    // Pairs of an offset within value and a line number. The first pair is always {0, line}, and
    // only quoted-printable continuations add more, so lineAt can name the line of a bad escape.
    std::vector<std::pair<qsizetype, int>> segments; // where each physical line of the value begins
};

bool isQuotedPrintable(const QByteArray &encoding)
{
    // Compared in lower case because parseHeader lowers every encoding it stores.
    return encoding == "quoted-printable" || encoding == "qp";
}

bool isBase64(const QByteArray &encoding)
{
    return encoding == "b" || encoding == "base64";
}

// Strips one pair of double quotes around a parameter value.
QByteArray unquote(QByteArray v)
{
    // Needs two characters, so a lone '"' is not treated as both the opening and the closing
    // quote.
    if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
        v = v.mid(1, v.size() - 2);
    return v;
}

// Splits at the separator outside double quotes.
QList<QByteArray> splitOutsideQuotes(const QByteArray &text, char separator)
{
    QList<QByteArray> parts;
    // Each double quote flips quoted, so for TEL;TYPE="a;b";PREF the parts are TEL, TYPE="a;b" and
    // PREF. An unclosed quote keeps the rest of the text as one part.
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == separator && !quoted) {
            parts << text.mid(start, i - start);
            start = i + 1;
        }
    }
    // The last part is always appended, so even empty text yields one part and parseHeader's
    // parts.first() always exists.
    parts << text.mid(start);
    return parts;
}

// The end of the name and parameters: the first colon outside double quotes, or -1.
qsizetype headerEnd(const QByteArray &line)
{
    // Follows the same quote rule as splitOutsideQuotes, so a colon inside a quoted parameter
    // value does not end the header.
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted)
            return i;
    }
    return -1;
}

// Reads "group.NAME;param;KEY=value,value" into the property; false when it is no property.
bool parseHeader(const QByteArray &header, Property &p)
{
    const QList<QByteArray> parts = splitOutsideQuotes(header, ';');
    QByteArray name = parts.first().trimmed().toUpper();
    // The name is upper-cased before the split, so the group is upper case too. lastIndexOf puts
    // every dot but the last into the group: a.b.TEL gives group A.B.
    if (const qsizetype dot = name.lastIndexOf('.'); dot >= 0) {
        p.group = name.left(dot);
        name = name.mid(dot + 1);
    }
    if (name.isEmpty())
        return false;
    // Any other character means the line is not a property header, for example a line of data that
    // happens to contain a colon.
    for (char ch : name)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '_'))
            return false;
    p.name = name;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts[i].trimmed();
        if (param.isEmpty())
            continue;
        const qsizetype eq = param.indexOf('=');
        if (eq < 0) {
            // vCard 2.1 lets a parameter stand bare: TEL;CELL;QUOTED-PRINTABLE
            const QByteArray word = param.toLower();
            // 8bit and 7bit are stored as the encoding, but decodedValue only decodes
            // quoted-printable, so such values are read as plain bytes.
            if (isQuotedPrintable(word) || isBase64(word) || word == "8bit" || word == "7bit")
                p.encoding = word;
            else if (word == "pref")
                p.preferred = true;
            else
                p.types << QString::fromUtf8(word);
            continue;
        }
        const QByteArray key = param.left(eq).trimmed().toUpper();
        const QByteArray value = param.mid(eq + 1).trimmed();
        if (key == "TYPE") {
            // Commas split both outside quotes and inside a quoted item: TYPE="work,voice",pref
            // gives the types work and voice and marks the number preferred.
            for (const QByteArray &item : splitOutsideQuotes(value, ','))
                for (const QByteArray &type : unquote(item.trimmed()).split(','))
                    if (!type.trimmed().isEmpty()) {
                        const QString word = QString::fromUtf8(type.trimmed()).toLower();
                        if (word == QLatin1String("pref"))
                            p.preferred = true;
                        else
                            p.types << word;
                    }
        } else if (key == "ENCODING") {
            p.encoding = unquote(value).toLower();
        } else if (key == "CHARSET") {
            // The charset is kept as written; TextDecoder compares UTF-8 names case-insensitively
            // and passes other names to QStringDecoder.
            p.charset = unquote(value);
        } else if (key == "VALUE") {
            p.valueKind = unquote(value).toLower();
        } else if (key == "PREF") {
            // Any PREF parameter marks the property preferred, whatever its value.
            p.preferred = true;
        }
    }
    return true;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The physical line of the file that holds byte offset of a value.
int lineAt(const Property &p, qsizetype offset)
{
    int line = p.line;
    for (const auto &[start, number] : p.segments)
        if (start <= offset)
            line = number;
    return line;
}

// Text unescaped: \\ \, \; \: and \n (or \N) for a line break.
void appendUnescaped(QString &out, QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A backslash that ends the text has nothing to escape and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar next = text[++i];
        if (next == QLatin1Char('n') || next == QLatin1Char('N'))
            out += QLatin1Char('\n');
        else if (next == QLatin1Char('\\') || next == QLatin1Char(',') || next == QLatin1Char(';')
                 || next == QLatin1Char(':'))
            out += next;
        else {
            // Unknown escapes such as \t keep both characters.
            out += c;
            out += next;
        }
    }
}

QString unescaped(QStringView text)
{
    QString out;
    out.reserve(text.size());
    appendUnescaped(out, text);
    return out;
}

// The components of a structured value (N, ADR, ORG), split at unescaped semicolons, unescaped.
QStringList components(QStringView text)
{
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The character after a backslash is skipped, so an escaped semicolon does not split. Each
        // part is unescaped only after the split: Doe\;Jr;John gives "Doe;Jr" and "John".
        if (text[i] == QLatin1Char('\\'))
            ++i;
        else if (text[i] == QLatin1Char(';')) {
            parts << unescaped(text.mid(start, i - start));
            start = i + 1;
        }
    }
    parts << unescaped(text.mid(start));
    return parts;
}

QString component(const QStringList &parts, int index)
{
    // Components missing from a short value read as empty text.
    return index < parts.size() ? parts[index] : QString();
}

class CardReader {
public:
    CardReader(const QString &file, const ReadOptions &options, bool marked)
        : m_file(file)
        , m_decoder(options.charset)
        , m_marked(marked)
        , m_namedFallback(!options.charset.isEmpty())
    { }

    InputStatus read(const Lines &lines, const ContactSink &add);

private:
    InputStatus nextProperty(const Lines &lines, size_t &i, Property &p);
    InputStatus decodedValue(const Property &p, QString &text);
    InputStatus makeContact(const std::vector<Property> &props, Contact &c);
    InputError error(int line, const QString &problem) const { return InputError{m_file, line, problem}; }

    QString m_file;
    TextDecoder m_decoder;
    // When the file had a byte-order mark, the CHARSET parameters of properties are ignored and
    // only the decoder's fallback applies.
    bool m_marked;
    bool m_namedFallback;
};

// Joins one property's physical lines: folded lines (a leading space or tab),
// quoted-printable soft line breaks (a trailing '='), and base64 data that
// runs on over lines without indentation up to an empty line.
InputStatus CardReader::nextProperty(const Lines &lines, size_t &i, Property &p)
{
    // Line numbers are 1-based, one more than the index into lines.
    const int first = int(i) + 1;
    p = Property{};
    p.line = first;
    QByteArray text = lines[i];
    p.segments.push_back({0, first});
    qsizetype colon = headerEnd(text);
    // The header usually stands whole on the first line; it says whether soft line breaks follow.
    const bool whole = colon >= 0 && parseHeader(text.left(colon), p);
    if (whole && isQuotedPrintable(p.encoding)) {
        // Each trailing '=' is removed and the next line appended as it is. A following
        // BEGIN:VCARD or END:VCARD stops with an error, so a broken value cannot swallow the next
        // card.
        while (text.endsWith('=')) {
            if (i + 1 >= lines.size())
                return error(int(i) + 1, QStringLiteral("broken quoted-printable text: the line ends in '=' (the "
                                                        "text goes on) but the file ends"));
            const QByteArray next = lines[i + 1].trimmed().toUpper();
            if (next == "END:VCARD" || next == "BEGIN:VCARD")
                return error(int(i) + 1, QStringLiteral("broken quoted-printable text: the line ends in '=' (the "
                                                        "text goes on) but the card ends"));
            text.chop(1);
            ++i;
            // The offset in the value where the appended line starts. For
            // N;ENCODING=QUOTED-PRINTABLE:ab= the colon is at 27 and the chopped text is 30 bytes
            // long, so the next line starts at value offset 2.
            p.segments.push_back({text.size() - (colon + 1), int(i) + 1});
            text += lines[i];
        }
    } else {
        bool folded = false;
        // A following line that starts with a space or tab continues this one; that first
        // character is dropped.
        while (i + 1 < lines.size() && !lines[i + 1].isEmpty() && (lines[i + 1][0] == ' ' || lines[i + 1][0] == '\t')) {
            ++i;
            text += lines[i].mid(1);
            folded = true;
        }
        // The header may itself be folded or may have failed to parse from one line, so the
        // property is parsed again from the joined text. The segments are kept across the reset.
        if (folded || !whole) {
            const std::vector<std::pair<qsizetype, int>> segments = std::move(p.segments);
            p = Property{};
            p.line = first;
            p.segments = segments;
            colon = headerEnd(text);
            if (colon < 0 || !parseHeader(text.left(colon), p))
                return error(first, QStringLiteral("this is no vCard property (a name, then ':' and a value): "
                                                   "\"%1\"")
                                        .arg(QString::fromUtf8(text.left(60))));
        }
    }
    // colon comes from whichever parse was kept, so the value is everything after the header in
    // the joined text.
    p.value = text.mid(colon + 1);
    if (isBase64(p.encoding)) {
        // Unindented base64 lines, up to an empty line or a line with a colon, are stepped over
        // but not appended. makeContact skips base64 properties, so their values are never needed
        // whole.
        while (i + 1 < lines.size() && !lines[i + 1].trimmed().isEmpty() && !lines[i + 1].contains(':'))
            ++i;
    }
    return {};
}

InputStatus CardReader::decodedValue(const Property &p, QString &text)
{
    QByteArray bytes = p.value;
    // Each '=' must be followed by two hex digits, which make one byte: =C3=A9 gives the bytes
    // 0xC3 and 0xA9. Soft breaks were already removed by nextProperty.
    if (isQuotedPrintable(p.encoding)) {
        QByteArray out;
        out.reserve(bytes.size());
        for (qsizetype k = 0; k < bytes.size(); ++k) {
            if (bytes[k] != '=') {
                out += bytes[k];
                continue;
            }
            const int hi = k + 1 < bytes.size() ? hexDigit(bytes[k + 1]) : -1;
            const int lo = k + 2 < bytes.size() ? hexDigit(bytes[k + 2]) : -1;
            if (hi < 0 || lo < 0)
                return error(lineAt(p, k), QStringLiteral("broken quoted-printable text: \"%1\" is not '=' and two "
                                                          "hexadecimal digits")
                                               .arg(QString::fromLatin1(bytes.mid(k, 3))));
            out += char(hi * 16 + lo);
            k += 2;
        }
        bytes = out;
    }
    QString problem;
    const QByteArray charset = m_marked ? QByteArray() : p.charset;
    if (!m_decoder.decode(bytes, charset, text, problem)) {
        // The --charset hint is added only when no set was named anywhere: not by the property,
        // not in the options, and not by a byte-order mark.
        if (charset.isEmpty() && !m_namedFallback && !m_marked)
            problem += QStringLiteral(" and names no character set; give it with --charset (for example "
                                      "--charset windows-1253)");
        // Character-set problems are reported at the property's first line, since they concern the
        // whole value.
        return error(p.line, problem);
    }
    return {};
}

InputStatus CardReader::makeContact(const std::vector<Property> &props, Contact &c)
{
    // Labels that Apple's programs give grouped properties: item1.TEL with item1.X-ABLABEL.
    QHash<QByteArray, QString> labels;
    // Labels are collected in a first pass, so a TEL that comes before its X-ABLABEL in the card
    // still gets its label. For a repeated group, the last label wins.
    for (const Property &p : props) {
        if (p.name == "X-ABLABEL" && !p.group.isEmpty()) {
            QString label;
            if (InputStatus e = decodedValue(p, label))
                return e;
            labels.insert(p.group, unescaped(label));
        }
    }
    // Only the first N, FN, ORG and LABEL are used, and the first ADR that gives a non-empty
    // address; every TEL is kept.
    bool haveName = false, haveAddress = false;
    QString label;
    for (const Property &p : props) {
        if (isBase64(p.encoding))
            continue; // photos, sounds and keys
        const bool wanted = p.name == "N" || p.name == "FN" || p.name == "ORG" || p.name == "TEL" || p.name == "ADR"
                            || p.name == "LABEL";
        if (!wanted)
            continue;
        QString value;
        if (InputStatus e = decodedValue(p, value))
            return e;
        if (p.name == "N" && !haveName) {
            // The N components begin with the family name and then the given name, so component 0
            // is the surname and component 1 is the name.
            const QStringList parts = components(value);
            c.surname = component(parts, 0);
            c.name = component(parts, 1);
            haveName = true;
        } else if (p.name == "FN" && c.displayName.isEmpty()) {
            c.displayName = unescaped(value);
        } else if (p.name == "ORG" && c.organisation.isEmpty()) {
            c.organisation = component(components(value), 0);
        } else if (p.name == "ADR" && !haveAddress) {
            const QStringList parts = components(value);
            // The ADR components follow the standard vCard order (post office box, extended
            // address, street, locality, region, postal code, country) and are passed with the
            // street first.
            c.address = addressLine(component(parts, 2), component(parts, 1), component(parts, 0), component(parts, 3),
                                    component(parts, 4), component(parts, 5), component(parts, 6));
            // An ADR that gives an empty address does not count, so a later ADR can still fill it.
            haveAddress = !c.address.isEmpty();
        } else if (p.name == "LABEL" && label.isEmpty()) {
            label = oneLine(unescaped(value), QStringLiteral(", "));
        } else if (p.name == "TEL") {
            PhoneNumber number;
            number.text = unescaped(value);
            // The TYPE words decide first, and the group's label overrides them only when it maps
            // to a kind other than Plain.
            number.type = numberTypeOfWords(p.types);
            if (const auto it = labels.constFind(p.group); !p.group.isEmpty() && it != labels.constEnd()) {
                const NumberType fromLabel = numberTypeOfLabel(*it);
                if (fromLabel.kind != NumberKind::Plain)
                    number.type = fromLabel;
            }
            // A tel: URI loses its scheme and is percent-decoded, so tel:%2B30210 gives +30210.
            // Another URI marked VALUE=uri becomes Unfit and is named after its scheme, such as
            // "sip address".
            if (number.text.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                number.text = QUrl::fromPercentEncoding(number.text.mid(4).toUtf8());
            else if (p.valueKind == "uri") {
                const qsizetype scheme = number.text.indexOf(QLatin1Char(':'));
                number.type = {NumberKind::Unfit, QStringLiteral("%1 address").arg(number.text.left(scheme))};
            }
            number.preferred = p.preferred;
            // Blank numbers are dropped, so they are neither placed nor reported as left out.
            if (!number.text.trimmed().isEmpty())
                c.numbers.push_back(number);
        }
    }
    if (!haveAddress)
        c.address = label;
    return {};
}

InputStatus CardReader::read(const Lines &lines, const ContactSink &add)
{
    std::vector<Property> props;
    int begun = 0;  // line of the open card's BEGIN, 0 outside a card
    int nested = 0; // cards inside it (a vCard 2.1 AGENT)
    // True when the property just read was an AGENT with an empty value, so a BEGIN right after it
    // opens an embedded card instead of meaning that an END is missing.
    bool afterAgent = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Blank lines between properties are skipped.
        if (lines[i].trimmed().isEmpty())
            continue;
        Property p;
        // nextProperty may move i past continuation lines, so the loop goes on after the whole
        // property.
        if (InputStatus e = nextProperty(lines, i, p))
            return e;
        const bool isBegin = p.name == "BEGIN" && p.value.trimmed().toUpper() == "VCARD";
        const bool isEnd = p.name == "END" && p.value.trimmed().toUpper() == "VCARD";
        const bool agentStart = p.name == "AGENT" && p.value.trimmed().isEmpty();
        // Outside a card, only BEGIN:VCARD is accepted; anything else stops the read.
        if (!begun) {
            if (isBegin) {
                begun = p.line;
                props.clear();
                continue;
            }
            if (isEnd)
                return error(p.line, QStringLiteral("END:VCARD without a BEGIN:VCARD before it"));
            return error(p.line, QStringLiteral("\"%1\" stands outside any card (cards run from BEGIN:VCARD to "
                                                "END:VCARD)")
                                     .arg(QString::fromUtf8(lines[size_t(p.line - 1)].left(60))));
        }
        if (isBegin) {
            if (!afterAgent)
                return error(p.line, QStringLiteral("a new card begins, but the card begun at line %1 has no "
                                                    "END:VCARD")
                                         .arg(begun));
            ++nested;
        } else if (isEnd && nested > 0) {
            --nested;
        } else if (isEnd) {
            Contact c;
            // The contact is numbered by its BEGIN line, which is where its messages point.
            c.line = begun;
            if (InputStatus e = makeContact(props, c))
                return e;
            // An error from the sink, such as too many contacts, stops the read like a parse
            // error.
            if (InputStatus e = add(std::move(c)))
                return e;
            begun = 0;
        } else if (nested == 0) {
            // The count is bounded because each card's properties are held until its END.
            if (props.size() >= MaxProperties)
                return error(begun, QStringLiteral("the card begun here has more than %1 properties; no contact has "
                                                   "that many")
                                        .arg(MaxProperties));
            props.push_back(std::move(p));
        }
        // Holds only for the property directly after the AGENT; any other property in between
        // clears it.
        afterAgent = agentStart && nested == 0;
    }
    if (begun)
        return error(begun, QStringLiteral("the card begun here has no END:VCARD (the file ends first)"));
    return {};
}

} // namespace

bool looksLikeVCard(const QByteArray &content)
{
    // Only the first 4096 bytes are examined. A byte-order mark is removed and UTF-16 or UTF-32
    // text converted, then leading whitespace is trimmed and BEGIN:VCARD is matched regardless of
    // case.
    const QByteArray bytes = withoutByteOrderMark(content.left(4096)).bytes;
    const QByteArray start = bytes.trimmed().left(11).toUpper();
    return start == "BEGIN:VCARD";
}

InputStatus readVCard(const QString &file, const QByteArray &content, const ReadOptions &options,
                      const ContactSink &add)
{
    const FileBytes text = withoutByteOrderMark(content);
    CardReader reader(file, options, text.marked);
    // The Lines temporary lives until read returns, so the lines it hands out stay valid
    // throughout.
    return reader.read(splitLines(text.bytes), add);
}

} // namespace kestrum::book
