#include "Formats.h"

#include "CsvReader.h"
#include "VCardReader.h"

#include <QFile>

namespace kestrum::book {

const std::vector<Format> &formats()
{
    static const std::vector<Format> all{
        {[](const QByteArray &content) { return looksLikeVCard(content) ? QStringLiteral("vCard") : QString(); },
         readVCard},
        {[](const QByteArray &content) {
             const QString layout = csvLayoutName(content);
             return layout.isEmpty() ? layout : layout + QStringLiteral(" CSV");
         },
         readCsv},
    };
    return all;
}

InputStatus readContacts(const QString &path, const ReadOptions &options, std::vector<Contact> &contacts,
                         QString &format)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return InputError{path, 0, QStringLiteral("cannot be read: %1").arg(file.errorString())};
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return InputError{path, 0, QStringLiteral("cannot be read: %1").arg(file.errorString())};
    if (content.trimmed().isEmpty())
        return InputError{path, 0, QStringLiteral("the file is empty")};
    for (const Format &f : formats()) {
        format = f.recognise(content);
        if (!format.isEmpty())
            return f.read(path, content, options, contacts);
    }
    return InputError{path, 1,
                      QStringLiteral("not a file of a known format: neither vCard (which begins with BEGIN:VCARD) "
                                     "nor CSV whose first line is the header of a Google Contacts, Outlook, "
                                     "Thunderbird or Kestrum export")};
}

} // namespace kestrum::book
