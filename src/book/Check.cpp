#include "Commands.h"

#include "BookAccess.h"
#include "Saving.h"

#include <QVariant>

namespace kestrum::book {

QStringList bookProblems(const QString &path)
{
    Database db;
    if (Status e = db.open(path))
        return {describe(*e)};
    QStringList problems;
    BookScan scan;
    if (Status e = scanBook(db, {}, scan))
        problems << describe(*e);
    if (!scan.idProblem.isEmpty())
        problems << scan.idProblem;
    if (scan.count > MaxRecords)
        problems << QStringLiteral("it holds %1 records, more than the most, %2").arg(scan.count).arg(MaxRecords);
    QVariant integrity;
    const QString integritySql =
        QStringLiteral("SELECT group_concat(integrity_check, char(10)) FROM pragma_integrity_check");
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
        out << book << ": " << p << '\n';
    if (problems.isEmpty()) {
        out << book << ": the phone book is sound." << Qt::endl;
        return exitstatus::Done;
    }
    out << problems.size() << (problems.size() == 1 ? " problem" : " problems") << " found." << Qt::endl;
    return exitstatus::Unsound;
}

} // namespace kestrum::book
