/*
 * Places, indexed by list column, gives the entry box that shows each column and the label beside
 * that box. columnOfBox() searches Places for a box, and labelOfBox() goes through columnOfBox().
 */
#include "windows/FieldLayout.h"

#include <array>

namespace kestrum::fieldlayout {

namespace {
// Per list column 0..7: the box that shows it, the label beside that box.
struct Place {
    int box;
    int label;
};
// Column 0 (ID) sits in box 0 beside label 6, captioned "ID". Column 1 (Surname) sits in box 2
// beside label 1, captioned "Surname".
constexpr std::array<Place, fieldmap::ColumnCount> Places{{
    {0, 6},
    {2, 1},
    {1, 0},
    {3, 2},
    {4, 3},
    {5, 4},
    {6, 5},
    {7, 7},
}};
constexpr std::array<const char *, BoxCount> LabelCaptions{"Name",         "Surname", "Home Phone", "Job Phone",
                                                           "Mobile Phone", "Address", "ID",         "Date"};
} // namespace

int boxOfColumn(int column)
{
    // at() throws std::out_of_range for a column outside 0..7.
    return Places.at(size_t(column)).box;
}

int columnOfBox(int box)
{
    for (int c = 0; c < fieldmap::ColumnCount; ++c)
        if (Places[size_t(c)].box == box)
            return c;
    return -1;
}

int labelOfBox(int box)
{
    return Places.at(size_t(columnOfBox(box))).label;
}

QString labelCaption(int label)
{
    return QString::fromLatin1(LabelCaptions.at(size_t(label)));
}

const QStringList &columnHeaders()
{
    // The headers are in list column order, so at(c) is column c's header.
    static const QStringList headers{"ID",        "Surname",      "Name",    "Home Phone",
                                     "Job Phone", "Mobile Phone", "Address", "Date"};
    return headers;
}

const QStringList &choiceTexts()
{
    // Choice c picks column c + 1 through columnOfChoice(), so ID has no choice.
    static const QStringList choices{"Surname", "Name", "Phone1", "Phone2", "Phone3", "Address", "Date"};
    return choices;
}

const QStringList &searchChoiceTexts()
{
    // "Show all" lands at index 7, which is ShowAllChoice.
    static const QStringList items = choiceTexts() + QStringList{"Show all"};
    return items;
}

} // namespace kestrum::fieldlayout
