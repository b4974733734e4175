#pragma once

#include "book/Contact.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

// The commands of kestrum-book. Each writes its report to out and its
// complaints and progress to err, and returns the program's exit status.
namespace kestrum::book {

namespace exitstatus {
inline constexpr int Done = 0;
inline constexpr int Unsound = 1; // check found problems
inline constexpr int Usage = 2;   // a wrong command line
inline constexpr int BadFile = 3; // a file named on the command line could not be read, understood or written
inline constexpr int BadBook = 4; // the phone book could not be opened or written, is in use, or has no room
} // namespace exitstatus

// More contacts than this in one go get progress reports.
inline constexpr int ProgressEvery = 5000;

struct ImportRequest {
    QString book;
    QStringList files;
    ReadOptions options;
    bool dryRun = false;
};

// Adds the files' contacts after the last record, all in one transaction.
int importContacts(const ImportRequest &request, QTextStream &out, QTextStream &err);

// Writes every record in table order: vCard 3.0 for a .vcf file, CSV for a .csv one.
int exportContacts(const QString &book, const QString &file, QTextStream &out, QTextStream &err);

// Copies the phone book to file through SQLite, consistent also while Kestrum has it open.
int backupBook(const QString &book, const QString &file, QTextStream &out, QTextStream &err);
// Puts a backup in the phone book's place through SQLite, once it passes every check the
// program makes of a phone book; refused while Kestrum has the book open.
int restoreBook(const QString &book, const QString &file, QTextStream &out, QTextStream &err);

// Every problem of the phone book at path; none when it is sound.
QStringList bookProblems(const QString &path);
int checkBook(const QString &book, QTextStream &out, QTextStream &err);

} // namespace kestrum::book
