#include "windows/Main.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrum"));
    // Ties the windows to the menu entry (and its icon) on Wayland.
    QApplication::setDesktopFileName(QStringLiteral("org.example.kestrum"));
    if (const int code = Module::Main())
        return code;
    return QApplication::exec();
}
