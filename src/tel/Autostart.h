#pragma once

#include <QString>
#include <QStringList>

namespace tel {

// The Exec value of a desktop entry that runs the program with the arguments:
// each word quoted where it must be, '%' doubled, and backslashes and tabs
// escaped as the entry file's strings require.
QString execValue(const QStringList &command);

// An autostart entry that starts the bridge with the desktop session.
QString autostartEntry(const QStringList &command);

} // namespace tel
