#pragma once

#include "data/Schema.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>

// One row of TableT: its fields by list column, and the rules for their texts.
namespace kestrum {

namespace fieldmap {

// List columns: 0 is the Id, 1 to 7 the data fields.
inline constexpr int ColumnCount = int(ColumnNames.size());
inline constexpr int DataColumns = 7;

// Field name of list column 0..7 ("Id", "Surname", ... "Date").
QString fieldName(int column);

} // namespace fieldmap

// The fields of one row, by list column 0..7 (Id as text).
using RowTexts = std::array<QString, fieldmap::ColumnCount>;

// The text stored for an empty entry: 22 spaces and a hyphen.
const QString &blankMarker();

// The system's date separator (the first non-letter of its short date format).
QChar dateSeparator();
// A date as "dd/mm/yy" with the given separator in place of "/".
QString dateText(const QDate &date, QChar separator);
// Today's date text with the system's separator.
QString todayText();
// Makes todayText give this day in place of the clock's, so that tests cannot fail at midnight; a
// null date gives the clock's day again.
void setTodayForTests(const QDate &date);

// Text order: UTF-16 code units compared one by one, case-sensitive, a prefix first.
int compareText(QStringView a, QStringView b);
inline bool textLess(QStringView a, QStringView b)
{
    return compareText(a, b) < 0;
}

// An Id read from the table or a list item as a 16-bit number; 0 when it is none.
qint16 idFromText(QStringView text);

} // namespace kestrum
