/*
 * Writes every row of a phone book to a vCard 3.0 or CSV file, chosen by the file's suffix. The
 * whole output is built in memory while scanBook visits the rows, each row's columns 1 to 6
 * (surname, name, home, job, mobile and address, as the CSV header names them) going through
 * appendCard or appendCsvRow. Only when the scan succeeds is the file written, through QSaveFile.
 * The CSV header is the one ownLayout in the CSV reader recognises, so such an export can be read
 * back.
 */
#include "book/Commands.h"

#include "book/BookAccess.h"
#include "book/Mapping.h"
#include "book/Printable.h"
#include "common/BookFiles.h"

#include <QFileInfo>
#include <QSaveFile>

namespace kestrum::book {

namespace {

constexpr qsizetype FoldAt = 75; // octets per line of a vCard, as RFC 2426 asks

// A text value of a vCard: backslash, comma, semicolon and line breaks escaped.
QString escaped(const QString &text, bool separators = true)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\') || (separators && (c == QLatin1Char(',') || c == QLatin1Char(';'))))
            out += QLatin1Char('\\');
        // A CR gets no backslash of its own: CR, LF and CRLF each become the two characters \n.
        if (c == QLatin1Char('\r')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            out += QStringLiteral("\\n");
        } else if (c == QLatin1Char('\n')) {
            out += QStringLiteral("\\n");
        } else {
            out += c;
        }
    }
    return out;
}

// One content line, folded so that no line passes 75 octets, never inside a UTF-8 sequence.
void appendLine(QByteArray &out, const QString &line)
{
    // Counts bytes of the UTF-8 form, not characters: a line of 100 ASCII bytes becomes 75 bytes,
    // then CRLF and a space, then the other 25.
    const QByteArray bytes = line.toUtf8();
    qsizetype start = 0;
    qsizetype room = FoldAt;
    while (bytes.size() - start > room) {
        qsizetype end = start + room;
        // Backs up over continuation bytes, those of the form 10xxxxxx, so the split falls before
        // the lead byte of a multi-byte character.
        while (end > start && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
            --end; // back to the start of a character
        out += bytes.mid(start, end - start);
        out += "\r\n ";
        start = end;
        // Each continuation line starts with a space, leaving 74 bytes of content so that it too
        // stays at 75.
        room = FoldAt - 1; // the leading space counts
    }
    out += bytes.mid(start);
    out += "\r\n";
}

void appendCard(QByteArray &out, const RowTexts &row)
{
    const QString surname = shown(row[1]), name = shown(row[2]), address = shown(row[6]);
    appendLine(out, QStringLiteral("BEGIN:VCARD"));
    appendLine(out, QStringLiteral("VERSION:3.0"));
    // Family name, then given name, the three further name parts left empty.
    appendLine(out, QStringLiteral("N:%1;%2;;;").arg(escaped(surname), escaped(name)));
    // Trimming drops the joining space when one of the two names is empty.
    appendLine(out, QStringLiteral("FN:") + escaped((name + QLatin1Char(' ') + surname).trimmed()));
    // Entries 0 to 2 go with row columns 3 to 5, the home, job and mobile numbers; an empty number
    // gets no TEL line.
    static const char *types[] = {"HOME,VOICE", "WORK,VOICE", "CELL"};
    for (int k = 0; k < 3; ++k) {
        // Commas and semicolons stay as they are: they are pauses and extensions in a number.
        if (const QString number = shown(row[size_t(3 + k)]); !number.isEmpty())
            appendLine(out, QStringLiteral("TEL;TYPE=%1:").arg(QLatin1String(types[k])) + escaped(number, false));
    }
    if (!address.isEmpty())
        appendLine(out, QStringLiteral("ADR;TYPE=HOME:;;%1;;;;").arg(escaped(address)));
    appendLine(out, QStringLiteral("END:VCARD"));
}

// A CSV field, quoted when it holds a comma, a quote or a line break.
QString csvField(const QString &text)
{
    // Semicolons stay unquoted, as the separator written is a comma.
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void appendCsvRow(QByteArray &out, const RowTexts &row)
{
    QStringList fields;
    for (int c = 1; c <= 6; ++c)
        fields << csvField(shown(row[size_t(c)]));
    out += fields.join(QLatin1Char(',')).toUtf8();
    out += "\r\n";
}

} // namespace

int exportContacts(const QString &book, const QString &file, QTextStream &out, QTextStream &err)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    const bool vcard = suffix == QLatin1String("vcf") || suffix == QLatin1String("vcard");
    if (!vcard && suffix != QLatin1String("csv")) {
        err << QStringLiteral("kestrum-book: export: name the file FILE.vcf (vCard) or FILE.csv (CSV): %1")
                   .arg(printable(file))
            << Qt::endl;
        return exitstatus::Usage;
    }
    if (const std::optional<QString> problem = overwritesBook(file, book)) {
        err << "kestrum-book: " << printable(*problem) << "\nNothing was written." << Qt::endl;
        return exitstatus::BadFile;
    }
    Database db;
    if (Status e = db.open(book)) {
        err << "kestrum-book: " << printable(describe(*e)) << Qt::endl;
        return exitstatus::BadBook;
    }
    QByteArray bytes;
    if (!vcard)
        bytes = "Surname,Name,Home,Job,Mobile,Address\r\n";
    BookScan scan;
    RowTexts row;
    const Status read = scanBook(
        db,
        [&](const Database::RawRow &raw) {
            // The same row is reused: each visit overwrites columns 1 to 6 before the row is
            // appended.
            for (int c = 1; c <= 6; ++c)
                row[size_t(c)] = raw.texts[size_t(c)].toString();
            vcard ? appendCard(bytes, row) : appendCsvRow(bytes, row);
        },
        scan);
    if (read) {
        err << "kestrum-book: " << printable(describe(*read)) << Qt::endl;
        return exitstatus::BadBook;
    }
    // Reports the count ahead of writing only for books larger than ProgressEvery.
    if (scan.count > ProgressEvery)
        err << QStringLiteral("kestrum-book: writing %1 contacts to %2").arg(scan.count).arg(printable(file))
            << Qt::endl;

    // The whole file or none of it: a file that was there stays as it was when writing fails.
    QSaveFile target(file);
    // If opening, writing all bytes or committing fails, commit does not replace the target, so an
    // existing file keeps its content.
    if (!target.open(QIODevice::WriteOnly) || target.write(bytes) != bytes.size() || !target.commit()) {
        err << QStringLiteral("kestrum-book: %1: cannot be written: %2").arg(printable(file), target.errorString())
            << Qt::endl;
        return exitstatus::BadFile;
    }
    out << QStringLiteral("%1 contacts written to %2 (%3).")
               .arg(scan.count)
               .arg(printable(file), vcard ? QStringLiteral("vCard 3.0") : QStringLiteral("CSV"))
        << Qt::endl;
    return exitstatus::Done;
}

} // namespace kestrum::book
