#pragma once

#include "book/Contact.h"

#include <QByteArray>

#include <functional>

// The file formats that contacts come in, each recognised from the file's content.
namespace kestrum::book {

struct Format {
    // What the content is ("vCard", "Google Contacts CSV"), or an empty text when it is not of this format.
    std::function<QString(const QByteArray &content)> recognise;
    // Appends the file's contacts in file order; the path lets a reader open the file its own way.
    std::function<InputStatus(const QString &path, const QByteArray &content, const ReadOptions &options,
                              const ContactSink &add)>
        read;
};

// Every format, in the order they are tried.
const std::vector<Format> &formats();

// The largest file read, in bytes.
inline constexpr qint64 LargestInput = qint64(256) << 20;

// Reads the contacts of one ordinary file of at most LargestInput bytes in whatever known
// format it is; format gets its name, warnings what was read other than written.
InputStatus readContacts(const QString &path, const ReadOptions &options, const ContactSink &add, QString &format,
                         QStringList &warnings);

} // namespace kestrum::book
