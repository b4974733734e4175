#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tel {

// The number in a dial string: digits, '*', '#' and a leading '+', with the
// separators people write into numbers (spaces, '-', '.', '(', ')', '/') left
// out. Nothing when the string holds any other character, no digit, or more
// than MaxNumberLength characters of number: such a string never reaches a
// command line.
std::optional<QString> checkedNumber(QStringView dialString);
constexpr qsizetype MaxNumberLength = 40;

// The tel: link of a checked number ('#' escaped, as a link requires).
QString telLink(const QString &number);

// A command template split into words once, the way a shell splits words but
// without any expansion: blanks separate words, '...' keeps everything
// literally, "..." keeps everything but a backslash before '"', '\\', '$' or
// '`', and a backslash outside quotes keeps the next character. Nothing when a
// quote is left open, the template ends in a backslash, holds a control
// character or is empty.
std::optional<QStringList> splitWords(const QString &text);

// The program (the first word) and its arguments with %n replaced by the
// number, %u by its tel: link and %% by '%', inside any word; other text is
// left as it is. The number never adds a word.
QStringList fillCommand(const QStringList &words, const QString &number);

// An argument of the template holds %n or %u.
bool takesNumber(const QStringList &words);

} // namespace tel
