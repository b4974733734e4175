#pragma once

#include "data/PhoneRecord.h"

#include <QString>
#include <QStringList>

// Where the windows show each field of a record: its entry box and the label beside it,
// its list column's header, its choice in the sort and search drop-downs.
namespace kestrum::fieldlayout {

// Entry boxes txt_infos(0..7) and labels lbl_infos(0..7).
inline constexpr int BoxCount = 8;
// Index of "Show all" in the search drop-down.
inline constexpr int ShowAllChoice = 7;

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

} // namespace kestrum::fieldlayout
