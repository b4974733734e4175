#pragma once

#include <QString>

#include <optional>

namespace kestrum {

// A port number typed as text: only a whole number 1..32767 written in plain ASCII
// digits (no sign, no spaces, no other scripts' digits) is one.
std::optional<qint16> portNumberFromText(const QString &text);

} // namespace kestrum
