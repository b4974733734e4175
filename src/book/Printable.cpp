/*
 * Two treatments of the characters isControl picks out: printable writes them as visible escapes
 * for a terminal, and withoutControls removes them from text that is about to be stored.
 */
#include "book/Printable.h"

#include <algorithm>

namespace kestrum::book {

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

QString printable(const QString &text, bool keepLines)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A valid pair is copied whole, so characters outside the BMP pass through unchanged; only
        // an unpaired half reaches the escape branch.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
        } else if (c == u'\n' && keepLines) {
            out += c;
        } else if (c.isSurrogate() || isControl(c.unicode())) {
            const bool small = c.unicode() < 0x100;
            out += (small ? QStringLiteral("\\x") : QStringLiteral("\\u"))
                   + QString::number(c.unicode(), 16).toUpper().rightJustified(small ? 2 : 4, u'0');
        } else {
            out += c;
        }
    }
    return out;
}

QString withoutControls(const QString &text, int &dropped)
{
    dropped = 0;
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return isControl(c.unicode()); }))
        return text;
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\t')
            out += u' ';
        else if (isControl(c.unicode()))
            ++dropped;
        else
            out += c;
    }
    return out;
}

} // namespace kestrum::book
