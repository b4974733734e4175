#pragma once

#include <QString>

// Text from files and phone books on its way to a terminal or into a stored
// field: control characters and bidirectional controls could move the cursor,
// set the terminal's title, clear the screen or turn a line around.
namespace kestrum::book {

// Whether c is a C0 or C1 control character, DEL, or a bidirectional embedding,
// override or isolate (U+202A to U+202E, U+2066 to U+2069).
bool isControl(char32_t c);

// The text with every such character, and every lone surrogate, written as an
// escape (\x1B, \u202E); newlines kept when keepLines.
QString printable(const QString &text, bool keepLines = false);

// The text without such characters, a tab turned into a space; dropped counts
// the characters left out.
QString withoutControls(const QString &text, int &dropped);

} // namespace kestrum::book
