#pragma once

#include "data/Schema.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>

// One row of TableT and the fixed map that ties its fields to entry boxes,
// list columns, drop-down choices and label captions.
namespace kestrum {

namespace fieldmap {

// List columns: 0 is the Id, 1 to 7 the data fields.
inline constexpr int ColumnCount = int(ColumnNames.size());
inline constexpr int DataColumns = 7;
// Entry boxes txt_infos(0..7) and labels lbl_infos(0..7).
inline constexpr int BoxCount = 8;
// Index of "Show all" in the search drop-down.
inline constexpr int ShowAllChoice = 7;

// Field name of list column 0..7 ("Id", "Surname", ... "Date").
QString fieldName(int column);
// Column chosen by a sort or search choice index 0..6.
constexpr int columnOfChoice(int choice)
{
    return choice + 1;
}
// Entry box that shows list column 0..7, and back.
int boxOfColumn(int column);
int columnOfBox(int box);
// Label that stands beside a box, and a label's caption.
int labelOfBox(int box);
QString labelCaption(int label);
// Column header texts in column order.
const QStringList &columnHeaders();
// The seven choice texts of the sort and search drop-downs.
const QStringList &choiceTexts();
// The search drop-down's items: the seven choices and "Show all".
const QStringList &searchChoiceTexts();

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
