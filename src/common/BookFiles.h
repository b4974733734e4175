#pragma once

#include <QString>

#include <optional>

// The files that make up a phone book on disk, so that nothing the companions
// write can land on them.
namespace kestrum {

// Which file of the phone book at book target is, if it is one: the book itself
// ("the phone book …") or one of its journal files, -journal, -wal or -shm ("the
// journal … of the phone book …"), named directly, through a symbolic link
// (followed as far as it leads, also to a file not there yet), as a hard link
// (the same device and inode) or by another path. Nothing for any other file.
std::optional<QString> bookFileAt(const QString &target, const QString &book);

// The complaint about writing to target when it is a file of the phone book.
std::optional<QString> overwritesBook(const QString &target, const QString &book);

} // namespace kestrum
