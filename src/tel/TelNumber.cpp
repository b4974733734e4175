/*
 * Turns a dial string into a number and the number into a command line. checkedNumber() drops
 * separators and admits only dial characters, and telLink() builds the number's tel: form.
 * fillCommand() puts either form into the words that splitWords() cut from the template.
 * takesNumber() reads the words through the same expandPercent() as fillCommand(), so a template
 * it accepts places the number somewhere.
 */
#include "tel/TelNumber.h"

namespace tel {

namespace {
bool isSeparator(QChar c)
{
    return c == u' ' || c == u'-' || c == u'.' || c == u'(' || c == u')' || c == u'/';
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Each %x of the word in turn: %n, %u and %% are replaced, any other text is kept.
template<typename Replace>
QString expandPercent(const QString &word, Replace replace)
{
    QString out;
    for (qsizetype i = 0; i < word.size(); ++i) {
        // A '%' at the end of a word, or before an unknown code, is kept as it stands: "50%" and
        // "%x" stay whole.
        if (word[i] == u'%' && i + 1 < word.size()) {
            if (const std::optional<QString> by = replace(word[i + 1])) {
                out += *by;
                // Skipping the code character makes "%%n" give "%n", not the number.
                ++i;
                continue;
            }
        }
        out += word[i];
    }
    return out;
}
} // namespace

std::optional<QString> checkedNumber(QStringView dialString)
{
    QString number;
    bool hasDigit = false;
    for (const QChar c : dialString) {
        if (isSeparator(c))
            continue;
        // A '+' only opens an international number.
        if (!(isDigit(c) || c == u'*' || c == u'#' || (c == u'+' && number.isEmpty())))
            return std::nullopt;
        hasDigit = hasDigit || isDigit(c);
        number += c;
    }
    // "()-" and "*#" are refused because they hold no digit. The limit counts characters after the
    // separators are gone.
    if (!hasDigit || number.size() > MaxNumberLength)
        return std::nullopt;
    return number;
}

QString telLink(const QString &number)
{
    QString link = QStringLiteral("tel:") + number;
    // Only '#' is escaped, so "*31#" gives "tel:*31%23".
    link.replace(u'#', QStringLiteral("%23"));
    return link;
}

std::optional<QStringList> splitWords(const QString &text)
{
    QStringList words;
    QString word;
    bool inWord = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Tab is the only control character a template may hold.
        if (c.unicode() < 0x20 && c != u'\t')
            return std::nullopt;
        if (c == u' ' || c == u'\t') {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
            continue;
        }
        // A quote opens a word even when nothing is inside it, so '' gives an empty word of its
        // own.
        inWord = true;
        if (c == u'\\') {
            if (++i == text.size())
                return std::nullopt;
            word += text[i];
        } else if (c == u'\'') {
            // Single quotes copy everything up to the next one, backslashes included.
            const qsizetype end = text.indexOf(u'\'', i + 1);
            if (end < 0)
                return std::nullopt;
            word += text.mid(i + 1, end - i - 1);
            i = end;
        } else if (c == u'"') {
            for (++i;; ++i) {
                if (i == text.size())
                    return std::nullopt;
                if (text[i] == u'"')
                    break;
                // Inside double quotes, a backslash before any other character is kept in the
                // word.
                if (text[i] == u'\\' && i + 1 < text.size() && QStringView(u"\"\\$`").contains(text[i + 1]))
                    ++i;
                word += text[i];
            }
        } else {
            word += c;
        }
    }
    if (inWord)
        words << word;
    if (words.isEmpty())
        return std::nullopt;
    return words;
}

QStringList fillCommand(const QStringList &words, const QString &number)
{
    if (words.isEmpty())
        return words;
    const QString link = telLink(number);
    // The program word is copied unfilled, so a '%' in it stays literal.
    QStringList filled{words.first()};
    for (const QString &word : words.mid(1)) {
        filled << expandPercent(word, [&](QChar code) -> std::optional<QString> {
            if (code == u'n')
                return number;
            if (code == u'u')
                return link;
            if (code == u'%')
                return QStringLiteral("%");
            return std::nullopt;
        });
    }
    return filled;
}

bool takesNumber(const QStringList &words)
{
    bool found = false;
    for (const QString &word : words.mid(1)) {
        expandPercent(word, [&](QChar code) -> std::optional<QString> {
            // %% is consumed as a pair, so "%%n" does not count as taking the number.
            found = found || code == u'n' || code == u'u';
            return code == u'%' ? std::optional<QString>(QStringLiteral("%")) : std::nullopt;
        });
    }
    return found;
}

} // namespace tel
