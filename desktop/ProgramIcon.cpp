/*
 * Builds the program's icon from two bundled resource images, at 48 and 256 pixels.
 */
#include "ProgramIcon.h"

namespace ui {

QIcon programIcon()
{
    QIcon icon;
    for (int size : {48, 256})
        icon.addFile(QStringLiteral(":/kestrum/icons/%1x%1/org.example.kestrum.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace ui
