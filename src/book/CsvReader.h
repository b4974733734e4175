#pragma once

#include "book/Contact.h"

#include <QByteArray>

// CSV files with a header line, in the layouts that contact programs export:
// Google Contacts (both header generations), Outlook (English headers),
// Thunderbird (English headers) and this program's own.
namespace kestrum::book {

// The name of the layout whose header the first line is, or an empty text.
QString csvLayoutName(const QByteArray &content);

// Reads every record after the header; on a problem the contacts given so far are of no use.
InputStatus readCsv(const QString &file, const QByteArray &content, const ReadOptions &options, const ContactSink &add);

} // namespace kestrum::book
