/*
 * Checks a phone book and reports every problem found, each as one line: first the findings of the
 * opening checks, then SQLite's integrity check. bookProblems gathers the problems, and checkBook
 * prints each one after the book's name. An empty list gives Done and any other list gives
 * Unsound.
 */
#include "book/Commands.h"

#include "book/BookAccess.h"
#include "book/Printable.h"

#include <QVariant>

namespace kestrum::book {

QStringList bookProblems(const QString &path)
{
    // The checks the program makes when it opens the book, every problem they find,
    // and SQLite's own check of the file unless it is no database at all.
    Database db;
    // A file that cannot even be opened gives that single error and nothing more.
    if (Status e = db.openForCheck(path))
        return {describe(*e)};
    QStringList problems;
    const std::vector<EngineError> found = db.inspect();
    for (const EngineError &e : found)
        problems << describe(e);
    // Only the first finding is tested for NotADb; when it matches, the problems so far are
    // returned without the integrity check.
    if (!found.empty() && found.front().number == engineerror::NotADb)
        return problems;
    QVariant integrity;
    const QString integritySql =
        QStringLiteral("SELECT group_concat(integrity_check, char(10)) FROM pragma_integrity_check");
    // group_concat joins the check's rows with newlines, so a sound file gives exactly "ok"; a
    // failed query is itself reported as a problem.
    if (Status e = db.queryValue(integritySql, {}, integrity))
        problems << describe(*e);
    else if (integrity.toString() != QLatin1String("ok"))
        for (const QString &line : integrity.toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            problems << QStringLiteral("integrity check: ") + line;
    return problems;
}

int checkBook(const QString &book, QTextStream &out, QTextStream &)
{
    const QStringList problems = bookProblems(book);
    for (const QString &p : problems)
        out << printable(book) << ": " << printable(p) << '\n';
    if (problems.isEmpty()) {
        out << printable(book) << ": the phone book is sound." << Qt::endl;
        return exitstatus::Done;
    }
    // Two problems end with "2 problems found.", one with "1 problem found.".
    out << problems.size() << (problems.size() == 1 ? " problem" : " problems") << " found." << Qt::endl;
    return exitstatus::Unsound;
}

} // namespace kestrum::book
