// What a path names, looked at before anything opens it: an ordinary file, or why it cannot be a phone book.
#include "data/Engine.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace kestrum {

// lstat looks at the path itself and stat at what it leads to, so a link is told apart from its
// target and the message can say "a link to". Only the file system's entries are looked at;
// nothing is opened.
Status checkBookFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat entry { };
    struct stat target { };
    const bool link = ::lstat(name.constData(), &entry) == 0 && S_ISLNK(entry.st_mode);
    if (::stat(name.constData(), &target) != 0) {
        const int error = errno;
        // Both ENOENT and ENOTDIR mean the path leads nowhere: a missing file, a link to nothing,
        // or a path running through something that is not a folder.
        if (error == ENOENT || error == ENOTDIR) {
            return EngineError{
                engineerror::CantOpen,
                QStringLiteral("Could not find the phone book file\n%1").arg(path)
                    + (link ? QStringLiteral("\n(it is a link to a file that does not exist)") : QString())};
        }
        // Any other errno, such as a folder that may not be searched, is reported with the
        // system's own text.
        return EngineError{engineerror::CantOpen, QStringLiteral("Could not look at the phone book file\n%1\n%2")
                                                      .arg(path, QString::fromLocal8Bit(std::strerror(error)))};
    }
    // Only a regular file passes, whether it is reached directly or through links.
    if (S_ISREG(target.st_mode))
        return {};
    QString kind;
    if (S_ISDIR(target.st_mode))
        kind = QStringLiteral("a folder");
    else if (S_ISFIFO(target.st_mode))
        kind = QStringLiteral("a named pipe (FIFO)");
    else if (S_ISCHR(target.st_mode) || S_ISBLK(target.st_mode))
        kind = QStringLiteral("a device");
    else if (S_ISSOCK(target.st_mode))
        kind = QStringLiteral("a socket");
    else
        kind = QStringLiteral("no ordinary file");
    // Every refusal carries CantOpen, so it reads like a file that SQLite could not open.
    return EngineError{engineerror::CantOpen,
                       QStringLiteral("The phone book\n%1\nis %2%3, not a phone book file: Kestrum keeps its "
                                      "contacts in an ordinary file of that name.")
                           .arg(path, link ? QStringLiteral("a link to ") : QString(), kind)};
}

} // namespace kestrum
