/*
 * Reads a port number from text: a loop admits only ASCII digits, then toInt and the bounds allow
 * just 1..32767, so "40000" fails.
 */
#include "common/PortNumber.h"

#include <limits>

namespace kestrum {

std::optional<qint16> portNumberFromText(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < 1 || n > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return qint16(n);
}

} // namespace kestrum
