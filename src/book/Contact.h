#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// A contact as a reader of some file format finds it, before it becomes a row
// of the phone book, and what can go wrong with such a file.
namespace kestrum::book {

// What a number is, as far as the three number fields of a row care.
enum class NumberKind {
    Home,       // home or landline: Phone1
    Work,       // Phone2
    Mobile,     // Phone3
    WorkMobile, // a work mobile: Phone3, else Phone2
    Plain,      // no kind given (voice, other, main): Phone1
    Unfit,      // fax, pager, modem: no field takes it
};

struct NumberType {
    NumberKind kind = NumberKind::Plain;
    QString what; // for Unfit numbers, what they are ("fax")
};

struct PhoneNumber {
    QString text;
    NumberType type;
    bool preferred = false;
};

struct Contact {
    int line = 0; // where it begins in its file
    QString surname;
    QString name;
    QString displayName;  // the name as shown, for a contact without its parts
    QString organisation; // for a contact without any name
    QString address;      // its first address, as one line
    std::vector<PhoneNumber> numbers;
};

// The kind of a number from type words ("cell", "work", "x-fax"), as vCard
// parameters list them.
NumberType numberTypeOfWords(const QStringList &words);
// The kind of a number from a label a person or a program gave it ("Work Mobile",
// "* Home Fax", "_$!<HomeFAX>!$_").
NumberType numberTypeOfLabel(const QString &label);

// Lines of a multi-line text joined into one, each line trimmed, empty lines dropped;
// a text of one line is kept as it is.
QString oneLine(const QString &text, const QString &separator);
// An address from its parts, in the order people write them on one line.
QString addressLine(const QString &street, const QString &extended, const QString &poBox, const QString &city,
                    const QString &region, const QString &postalCode, const QString &country);

// A problem with an input file, or with the files as a whole when file is empty.
struct InputError {
    QString file;
    int line = 0; // 0 when the problem is not at one line
    QString problem;
    QString message() const;
};
using InputStatus = std::optional<InputError>;

// Takes each contact a reader finds, in file order, as soon as it is found, so that a
// large file's contacts are never all held as read; a problem it returns ends the reading.
using ContactSink = std::function<InputStatus(Contact &&)>;

struct ReadOptions {
    QString charset;             // the character set of text that names none; empty for UTF-8
    std::optional<int> codePage; // the code page of an old Jet 3 phone book whose header names the wrong one
};

} // namespace kestrum::book
