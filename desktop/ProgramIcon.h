#pragma once

#include <QIcon>

namespace ui {

// The program's icon (a phone book with a handset), at 48 and 256 pixels.
QIcon programIcon();

} // namespace ui
