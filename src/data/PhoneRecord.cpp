/*
 * Helpers for the texts of a phone book row: column names, the blank-entry marker, short dates, a
 * code-unit text order and Id parsing. todayText joins dateSeparator and dateText, taking the day
 * set by setTodayForTests when that day is valid and the clock's day otherwise.
 */
#include "data/PhoneRecord.h"

#include <QLocale>

#include <string_view>

namespace kestrum {
namespace fieldmap {

QString fieldName(int column)
{
    // at() throws std::out_of_range for a column outside 0..7.
    return QString::fromLatin1(ColumnNames.at(size_t(column)));
}

} // namespace fieldmap

const QString &blankMarker()
{
    static const QString marker = QString(22, QLatin1Char(' ')) + QLatin1Char('-');
    return marker;
}

QChar dateSeparator()
{
    // Skip quoted literals and letters; the first other character separates the parts.
    const QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
    bool quoted = false;
    for (QChar ch : format) {
        if (ch == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && !ch.isLetter() && !ch.isSpace())
            return ch;
    }
    return QLatin1Char('/');
}

QString dateText(const QDate &date, QChar separator)
{
    // Each part is two zero-padded digits, and the year keeps only its last two, so 5 March 2024
    // with '.' gives "05.03.24".
    auto two = [](int v) { return QStringLiteral("%1").arg(v % 100, 2, 10, QLatin1Char('0')); };
    return two(date.day()) + separator + two(date.month()) + separator + two(date.year());
}

namespace {
QDate fixedToday;
} // namespace

QString todayText()
{
    return dateText(fixedToday.isValid() ? fixedToday : QDate::currentDate(), dateSeparator());
}

void setTodayForTests(const QDate &date)
{
    fixedToday = date;
}

int compareText(QStringView a, QStringView b)
{
    const std::u16string_view ua(a.utf16(), size_t(a.size()));
    const std::u16string_view ub(b.utf16(), size_t(b.size()));
    const int r = ua.compare(ub);
    // std::u16string_view::compare may return any int of the right sign; this folds it to -1, 0 or
    // 1.
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

qint16 idFromText(QStringView text)
{
    // Plain digits, the usual case, without the general number parser.
    if (!text.isEmpty() && text.size() <= 5) {
        int v = 0;
        bool digits = true;
        for (QChar ch : text) {
            if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) {
                digits = false;
                break;
            }
            v = v * 10 + (ch.unicode() - '0');
        }
        // Plain digits end here: "00042" gives 42, while "0" and "40000" give 0. Text with a sign,
        // with spaces or with more than five characters goes on to toInt below, so " 7" gives 7.
        if (digits)
            return (v >= 1 && v <= 32767) ? qint16(v) : qint16(0);
    }
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return (ok && v >= 1 && v <= 32767) ? qint16(v) : qint16(0);
}

} // namespace kestrum
