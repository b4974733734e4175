/*
 * Chooses a reader for an input file and feeds its contacts to a sink. readContacts opens the path
 * only when it is an ordinary file no larger than LargestInput, reads all its bytes, warns about
 * lone surrogates in UTF-16 or UTF-32 text, and refuses an empty file. It then asks each entry of
 * formats() in turn to recognise the content, vCard first, then CSV, then the old Jet phone book;
 * the first that gives a name reads the file. readJet turns the rows of the old table into
 * contacts.
 */
#include "book/Formats.h"

#include "book/CsvReader.h"
#include "book/VCardReader.h"
#include "data/Schema.h"
#include "jet/JetReader.h"

#include <QFile>
#include <QStringConverter>
#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum::book {

namespace {

// The rows of the old table TableT, each a contact with its three numbers in their own fields.
InputStatus readJet(const QString &path, const QByteArray &, const ReadOptions &options, const ContactSink &add)
{
    // Reads from the path, not from the bytes already read, and holds all rows before any contact
    // is given.
    std::vector<jet::Row> rows;
    if (const std::optional<QString> problem = jet::readJetPhoneBook(path, options.codePage, rows))
        return InputError{path, 0, *problem};
    int line = 0;
    for (const jet::Row &row : rows) {
        Contact c;
        // Counts rows from 1.
        c.line = ++line; // the row's place in the old table
        c.surname = row[1];
        c.name = row[2];
        // Row columns 3, 4 and 5 are the home, work and mobile numbers; empty ones are left out.
        const std::array<NumberKind, 3> kinds{NumberKind::Home, NumberKind::Work, NumberKind::Mobile};
        for (size_t k = 0; k < kinds.size(); ++k) {
            if (!row[3 + k].isEmpty())
                c.numbers.push_back(PhoneNumber{row[3 + k], NumberType{kinds[k], QString()}, false});
        }
        c.address = row[6];
        // A problem from the sink ends the reading at that row.
        if (InputStatus e = add(std::move(c)))
            return e;
    }
    return {};
}

// What kind of thing a path that is no ordinary file names.
QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe (FIFO)");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("no ordinary file");
}

// The lines of UTF-16 or UTF-32 text (after its byte-order mark) that hold half
// of a surrogate pair alone, which decoding turns into U+FFFD.
std::vector<int> loneSurrogateLines(const QByteArray &content)
{
    // The encoding comes from the data's byte-order mark; without one, or for UTF-8, there is
    // nothing to check.
    const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(content);
    if (!encoding || *encoding == QStringConverter::Utf8)
        return {};
    const bool wide = *encoding == QStringConverter::Utf32LE || *encoding == QStringConverter::Utf32BE;
    const bool little = *encoding == QStringConverter::Utf16LE || *encoding == QStringConverter::Utf32LE;
    const qsizetype unit = wide ? 4 : 2;
    // Reads code unit i, counting units rather than bytes, in the byte order of the mark.
    auto at = [&](qsizetype i) -> quint32 {
        const uchar *p = reinterpret_cast<const uchar *>(content.constData()) + i * unit;
        if (wide)
            return little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
        return little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
    };
    std::vector<int> lines;
    int line = 1;
    // Bytes after the last whole unit are not looked at.
    const qsizetype count = content.size() / unit;
    for (qsizetype i = 1; i < count; ++i) { // unit 0 is the mark
        const quint32 u = at(i);
        if (u == '\n') {
            ++line;
        } else if (u >= 0xd800 && u <= 0xdbff && !wide && i + 1 < count && at(i + 1) >= 0xdc00 && at(i + 1) <= 0xdfff) {
            ++i; // a whole pair
        } else if (u >= 0xd800 && u <= 0xdfff && (lines.empty() || lines.back() != line)) {
            lines.push_back(line);
        }
    }
    return lines;
}

} // namespace

const std::vector<Format> &formats()
{
    // The order matters: the first format that names the content reads it, so vCard is tested
    // before CSV, and CSV before Jet.
    static const std::vector<Format> all{
        {[](const QByteArray &content) { return looksLikeVCard(content) ? QStringLiteral("vCard") : QString(); },
         readVCard},
        {[](const QByteArray &content) {
             const QString layout = csvLayoutName(content);
             return layout.isEmpty() ? layout : layout + QStringLiteral(" CSV");
         },
         readCsv},
        {[](const QByteArray &content) {
             return hasJetSignature(content) ? QStringLiteral("old Kestrum phone book (Jet)") : QString();
         },
         readJet},
    };
    return all;
}

InputStatus readContacts(const QString &path, const ReadOptions &options, const ContactSink &add, QString &format,
                         QStringList &warnings)
{
    // Only an ordinary file is read: a named pipe could keep the import waiting for ever and a
    // device give bytes without end. Opened without waiting, and looked at once it is open, so
    // that nothing put in its place meanwhile is read either.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return InputError{path, 0,
                          QStringLiteral("cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(errno)))};
    struct stat st { };
    // st starts zeroed, so when fstat fails kindOf gets mode 0 and the message says "no ordinary
    // file".
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const QString kind = kindOf(st.st_mode);
        ::close(fd);
        return InputError{path, 0, QStringLiteral("is %1, not a file of contacts").arg(kind)};
    }
    // The size is rounded up to whole MB: 3 MB and one byte is shown as 4.
    if (st.st_size > LargestInput) {
        ::close(fd);
        return InputError{path, 0,
                          QStringLiteral("is %1 MB; files of more than %2 MB are not read")
                              .arg((st.st_size + (1 << 20) - 1) >> 20)
                              .arg(LargestInput >> 20)};
    }
    QFile file;
    // With AutoCloseHandle the QFile closes the descriptor from here on; only when open fails is
    // it closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return InputError{path, 0, QStringLiteral("cannot be read: %1").arg(file.errorString())};
    }
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return InputError{path, 0, QStringLiteral("cannot be read: %1").arg(file.errorString())};
    file.close();
    // Warnings are added before the empty and format checks, so they stand even when the file is
    // then refused.
    for (const int line : loneSurrogateLines(content))
        warnings << InputError{path, line,
                               QStringLiteral("warning: half of a UTF-16 surrogate pair stands alone; it is read as "
                                              "U+FFFD, the replacement character")}
                        .message();
    // A file of nothing but whitespace counts as empty.
    if (content.trimmed().isEmpty())
        return InputError{path, 0, QStringLiteral("the file is empty")};
    for (const Format &f : formats()) {
        // format holds the recognised name when a reader is chosen, and is left empty when none
        // matches.
        format = f.recognise(content);
        if (!format.isEmpty())
            return f.read(path, content, options, add);
    }
    return InputError{path, 1,
                      QStringLiteral("not a file of a known format: neither vCard (which begins with BEGIN:VCARD), "
                                     "nor CSV whose first line is the header of a Google Contacts, Outlook, "
                                     "Thunderbird or Kestrum export, nor an old phone book of the Jet engine")};
}

} // namespace kestrum::book
