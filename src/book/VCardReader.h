#pragma once

#include "book/Contact.h"

#include <QByteArray>

// vCard files (.vcf): versions 2.1, 3.0 and 4.0, several cards a file.
namespace kestrum::book {

// True when the text begins with a card.
bool looksLikeVCard(const QByteArray &content);

// Reads every card of the file; on a problem the contacts given so far are of no use.
InputStatus readVCard(const QString &file, const QByteArray &content, const ReadOptions &options,
                      const ContactSink &add);

} // namespace kestrum::book
