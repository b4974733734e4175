#include "book/Mapping.h"

#include "book/Printable.h"

#include <QSet>

#include <algorithm>
#include <array>

namespace kestrum::book {

namespace {

constexpr int NoField = -1;

// The fields a contact fills, in the order of Row::controlsDroppedFrom's bits.
constexpr std::array<const char *, 6> Filled{"Surname", "Name", "Phone1", "Phone2", "Phone3", "Address"};

// The list column of a field, as the field map places it (every field named here is in the map).
int columnOf(const char *field)
{
    int c = 0;
    while (fieldmap::fieldName(c) != QLatin1String(field))
        ++c;
    return c;
}

// The field (0 to 2 for Phone1 to Phone3) a number takes first, and the one it takes when that is full.
int firstField(NumberKind kind)
{
    switch (kind) {
    case NumberKind::Home:
    case NumberKind::Plain:
        return 0;
    case NumberKind::Work:
        return 1;
    case NumberKind::Mobile:
    case NumberKind::WorkMobile:
        return 2;
    case NumberKind::Unfit:
        break;
    }
    return NoField;
}

int secondField(NumberKind kind)
{
    return kind == NumberKind::WorkMobile ? 1 : NoField;
}

QString whyLeftOut(const PhoneNumber &n, bool allFull)
{
    switch (n.type.kind) {
    case NumberKind::Unfit:
        return n.type.what;
    case NumberKind::Home:
        return QStringLiteral("second home");
    case NumberKind::Work:
        return QStringLiteral("second job");
    case NumberKind::Mobile:
    case NumberKind::WorkMobile:
        return QStringLiteral("second mobile");
    case NumberKind::Plain:
        break;
    }
    return allFull ? QStringLiteral("fourth number") : QStringLiteral("no type, home field taken");
}

// A number reduced to what is dialled, so that "210 123-456" and "210123456" are one number.
QString dialled(const QString &number)
{
    QString out;
    for (const QChar c : number)
        if (c.isLetterOrNumber() || c == QLatin1Char('+') || c == QLatin1Char('*') || c == QLatin1Char('#'))
            out += c;
    return out;
}

QString stored(const QString &text)
{
    return text.trimmed().isEmpty() ? blankMarker() : text;
}

} // namespace

Row rowOf(const Contact &contact)
{
    Row row;
    QString surname = oneLine(contact.surname, QStringLiteral(" "));
    const QString name = oneLine(contact.name, QStringLiteral(" "));
    if (surname.trimmed().isEmpty() && name.trimmed().isEmpty()) {
        surname = oneLine(contact.displayName, QStringLiteral(" "));
        if (surname.trimmed().isEmpty())
            surname = oneLine(contact.organisation, QStringLiteral(" "));
    }

    // The preferred numbers first, each to its own field, then the rest to a second choice.
    std::vector<const PhoneNumber *> order;
    for (const PhoneNumber &n : contact.numbers)
        order.push_back(&n);
    std::stable_sort(order.begin(), order.end(),
                     [](const PhoneNumber *a, const PhoneNumber *b) { return a->preferred && !b->preferred; });
    std::array<QString, 3> phones;
    std::vector<const PhoneNumber *> waiting;
    for (const PhoneNumber *n : order) {
        const int field = firstField(n->type.kind);
        if (field != NoField && phones[size_t(field)].isEmpty())
            phones[size_t(field)] = oneLine(n->text, QStringLiteral(" "));
        else
            waiting.push_back(n);
    }
    QSet<QString> placed;
    for (const QString &p : phones)
        if (!p.isEmpty())
            placed.insert(dialled(p));
    for (const PhoneNumber *n : waiting) {
        const int field = secondField(n->type.kind);
        if (field != NoField && phones[size_t(field)].isEmpty()) {
            phones[size_t(field)] = oneLine(n->text, QStringLiteral(" "));
            placed.insert(dialled(n->text));
            continue;
        }
        // A number that is already stored, or already reported, is no loss.
        const QString key = dialled(n->text);
        if (placed.contains(key))
            continue;
        placed.insert(key);
        const bool allFull = std::none_of(phones.begin(), phones.end(), [](const QString &p) { return p.isEmpty(); });
        row.leftOut.push_back({oneLine(n->text, QStringLiteral(" ")), whyLeftOut(*n, allFull)});
    }

    std::array<QString, 6> texts{surname,   name,      phones[0],
                                 phones[1], phones[2], oneLine(contact.address, QStringLiteral(", "))};
    for (size_t k = 0; k < texts.size(); ++k) {
        int dropped = 0;
        texts[k] = withoutControls(texts[k], dropped);
        if (dropped > 0) {
            row.controlsDroppedFrom |= quint8(1u << k);
            row.controlsDropped += dropped;
        }
        row.fields[size_t(columnOf(Filled[k]))] = stored(texts[k]);
    }
    row.nothingToStore = texts[0].trimmed().isEmpty() && texts[1].trimmed().isEmpty() && texts[2].trimmed().isEmpty();
    return row;
}

QString shown(const QString &field)
{
    return field == blankMarker() ? QString() : field;
}

QString displayName(const RowTexts &fields)
{
    static const size_t name = size_t(columnOf("Name"));
    static const size_t surname = size_t(columnOf("Surname"));
    const QString both = (shown(fields[name]) + QLatin1Char(' ') + shown(fields[surname])).trimmed();
    return both.isEmpty() ? QStringLiteral("(no name)") : both;
}

} // namespace kestrum::book
