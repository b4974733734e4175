#include "common/BookFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>

#include <sys/stat.h>
#include <unistd.h>

namespace kestrum {

namespace {

// The path a write to path ends up at: symbolic links followed, also one that
// leads nowhere yet (a write would make its target). Gives up after 40 links, as
// the system does.
QString landingPath(const QString &path)
{
    QString current = QFileInfo(path).absoluteFilePath();
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            break;
        const QByteArray name = QFile::encodeName(current);
        char target[4096];
        const ssize_t n = ::readlink(name.constData(), target, sizeof target - 1);
        if (n < 0)
            break;
        const QString next = QFile::decodeName(QByteArray(target, n));
        current = QDir::cleanPath(QDir::isAbsolutePath(next) ? next : info.absolutePath() + QLatin1Char('/') + next);
    }
    // The folder as the system finds it, so that "a/../b" and a linked folder compare equal.
    const QFileInfo info(current);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(current) : folder + QLatin1Char('/') + info.fileName();
}

bool sameFile(const QString &a, const QString &b)
{
    struct stat first { };
    struct stat second { };
    return ::stat(QFile::encodeName(a).constData(), &first) == 0
           && ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev
           && first.st_ino == second.st_ino;
}

} // namespace

std::optional<QString> bookFileAt(const QString &target, const QString &book)
{
    const QString landing = landingPath(target);
    const QString bookLanding = landingPath(book);
    static const std::array<const char *, 4> suffixes{"", "-journal", "-wal", "-shm"};
    for (const char *suffix : suffixes) {
        const QString file = bookLanding + QLatin1String(suffix);
        if (landing == file || sameFile(landing, file)) {
            return *suffix ? QStringLiteral("the journal %1 of the phone book %2").arg(file, book)
                           : QStringLiteral("the phone book %1").arg(book);
        }
    }
    return std::nullopt;
}

std::optional<QString> overwritesBook(const QString &target, const QString &book)
{
    const std::optional<QString> what = bookFileAt(target, book);
    if (!what)
        return std::nullopt;
    return QStringLiteral("%1 is %2; writing it would destroy the contacts. Name another file.").arg(target, *what);
}

} // namespace kestrum
