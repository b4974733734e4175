/*
 * Maps the type words and labels that contact files give phone numbers to a NumberKind, and
 * flattens multi-line text and address parts to one line. numberTypeOfLabel splits a label into
 * words for numberTypeOfWords, and addressLine joins the parts that oneLine flattens.
 */
#include "book/Contact.h"

#include <QRegularExpression>

namespace kestrum::book {

namespace {

bool isAny(const QString &word, std::initializer_list<const char *> words)
{
    for (const char *w : words)
        if (word == QLatin1String(w))
            return true;
    return false;
}

} // namespace

NumberType numberTypeOfWords(const QStringList &words)
{
    bool home = false, work = false, mobile = false;
    for (QString w : words) {
        w = w.toLower();
        // Words are compared lower-cased with one leading "x-" removed, so "X-Mobile" counts as
        // "mobile".
        if (w.startsWith(QLatin1String("x-")))
            w = w.mid(2);
        // A fax, pager, modem, BBS or telex word decides at once, whatever came before it, and the
        // unfit kind carries that word.
        if (w == QLatin1String("fax"))
            return {NumberKind::Unfit, QStringLiteral("fax")};
        if (w == QLatin1String("pager"))
            return {NumberKind::Unfit, QStringLiteral("pager")};
        if (isAny(w, {"modem", "bbs", "telex"}))
            return {NumberKind::Unfit, w};
        if (isAny(w, {"cell", "cellular", "mobile", "iphone", "car", "pcs"}))
            mobile = true;
        else if (isAny(w, {"home", "landline", "residence"}))
            home = true;
        else if (isAny(w, {"work", "business", "office", "job", "company"}))
            work = true;
    }
    // Mobile outranks home, and home outranks work: {"work", "cell"} gives WorkMobile, {"home",
    // "work"} gives Home, and no known word gives Plain.
    if (mobile)
        return {work ? NumberKind::WorkMobile : NumberKind::Mobile, QString()};
    if (home)
        return {NumberKind::Home, QString()};
    if (work)
        return {NumberKind::Work, QString()};
    return {NumberKind::Plain, QString()};
}

NumberType numberTypeOfLabel(const QString &label)
{
    QString text = label;
    // Apple's stock labels come wrapped as _$!<Name>!$_.
    static const QRegularExpression wrapped(QStringLiteral("^_\\$!<(.*)>!\\$_$"));
    if (const auto m = wrapped.match(text); m.hasMatch())
        text = m.captured(1);
    if (text.contains(QLatin1String("iphone"), Qt::CaseInsensitive))
        return {NumberKind::Mobile, QString()};
    // Words split at spaces, punctuation and a small letter followed by a capital ("HomeFAX").
    static const QRegularExpression camel(QStringLiteral("(\\p{Ll})(\\p{Lu})"));
    // "HomeFAX" becomes "Home FAX" and then the words Home and FAX, which yields the unfit fax
    // kind.
    text.replace(camel, QStringLiteral("\\1 \\2"));
    static const QRegularExpression nonLetters(QStringLiteral("[^\\p{L}]+"));
    return numberTypeOfWords(text.split(nonLetters, Qt::SkipEmptyParts));
}

QString oneLine(const QString &text, const QString &separator)
{
    // Text with no line break is returned untouched, even untrimmed.
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|\\r|\\n"));
    QStringList lines;
    // Each line is trimmed and blank lines are dropped, so "a\n\n b " with ", " gives "a, b".
    for (const QString &line : text.split(breaks)) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines << trimmed;
    }
    return lines.join(separator);
}

QString addressLine(const QString &street, const QString &extended, const QString &poBox, const QString &city,
                    const QString &region, const QString &postalCode, const QString &country)
{
    QStringList parts;
    for (const QString *part : {&street, &extended, &poBox, &city, &region, &postalCode, &country}) {
        const QString line = oneLine(*part, QStringLiteral(", "));
        // A part of spaces only is skipped; a part without breaks is kept untrimmed.
        if (!line.trimmed().isEmpty())
            parts << line;
    }
    return parts.join(QStringLiteral(", "));
}

QString InputError::message() const
{
    if (file.isEmpty())
        return problem;
    // A line of 0 or less means no line is known, giving "file: problem".
    if (line > 0)
        return QStringLiteral("%1: line %2: %3").arg(file).arg(line).arg(problem);
    return QStringLiteral("%1: %2").arg(file, problem);
}

} // namespace kestrum::book
