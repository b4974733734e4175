#include "book/Formats.h"

#include "book/CsvReader.h"
#include "book/VCardReader.h"
#include "jet/JetReader.h"

#include <QFile>

namespace kestrum::book {

namespace {

// An old phone book of the Jet engine: bytes 4 to 19 of the file.
bool looksLikeJet(const QByteArray &content)
{
    return content.size() >= 20 && content.mid(4, 16) == QByteArray("Standard Jet DB\0", 16);
}

// The rows of the old table TableT, each a contact with its three numbers in their own fields.
InputStatus readJet(const QString &path, const QByteArray &, const ReadOptions &options, std::vector<Contact> &contacts)
{
    std::vector<jet::Row> rows;
    if (const std::optional<QString> problem = jet::readJetPhoneBook(path, options.codePage, rows))
        return InputError{path, 0, *problem};
    int line = 0;
    for (const jet::Row &row : rows) {
        Contact c;
        c.line = ++line; // the row's place in the old table
        c.surname = row[1];
        c.name = row[2];
        const std::array<NumberKind, 3> kinds{NumberKind::Home, NumberKind::Work, NumberKind::Mobile};
        for (size_t k = 0; k < kinds.size(); ++k) {
            if (!row[3 + k].isEmpty())
                c.numbers.push_back(PhoneNumber{row[3 + k], NumberType{kinds[k], QString()}, false});
        }
        c.address = row[6];
        contacts.push_back(std::move(c));
    }
    return {};
}

} // namespace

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
        {[](const QByteArray &content) {
             return looksLikeJet(content) ? QStringLiteral("old Kestrum phone book (Jet)") : QString();
         },
         readJet},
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
                      QStringLiteral("not a file of a known format: neither vCard (which begins with BEGIN:VCARD), "
                                     "nor CSV whose first line is the header of a Google Contacts, Outlook, "
                                     "Thunderbird or Kestrum export, nor an old phone book of the Jet engine")};
}

} // namespace kestrum::book
