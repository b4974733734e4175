#pragma once

#include "book/Contact.h"

#include "data/Engine.h"

// How a contact becomes a row of the phone book: which number goes into which
// field, which numbers find no field and why.
namespace kestrum::book {

struct LeftOut {
    QString number;
    QString why; // "fax", "second mobile", "fourth number", ...
};

struct Row {
    RowTexts fields; // by list column; the data fields as stored (the blank marker for empty ones)
    std::vector<LeftOut> leftOut;
    // The data fields that lost control characters (bit 0 for Surname to bit 5 for
    // Address), and how many characters in all.
    quint8 controlsDroppedFrom = 0;
    int controlsDropped = 0;
    bool nothingToStore = false; // no name, surname or home number: the entry window would refuse it
};

// The contact as a row, without its Id and date. Control characters and bidirectional
// controls are left out of its fields (a tab becomes a space).
Row rowOf(const Contact &contact);

// The field as a person reads it: empty for the blank marker.
QString shown(const QString &field);
// A row's name for messages: name and surname, or "(no name)".
QString displayName(const RowTexts &fields);

} // namespace kestrum::book
