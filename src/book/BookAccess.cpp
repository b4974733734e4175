/*
 * Walks every phone-book row once, counting the rows and keeping the first Id that fails its
 * position check, and turns engine errors into one-line messages.
 */
#include "book/BookAccess.h"

namespace kestrum::book {

Status scanBook(const Database &db, const std::function<void(const Database::RawRow &)> &visit, BookScan &scan)
{
    scan = BookScan{};
    return db.forEachRow([&](const Database::RawRow &row) {
        ++scan.count;
        const QString id = row.texts[0].toString();
        bool number = false;
        const qint64 value = id.toLongLong(&number);
        // The Id must print back exactly as the number it parses to, so "07" or " 7" fail although
        // both parse as 7; only then is idInStep consulted.
        const bool inStep = number && id == QString::number(value) && idInStep(scan.count, value);
        if (scan.idProblem.isEmpty() && !inStep) {
            scan.idProblem = QStringLiteral("record %1 in table order has the Id \"%2\", but the Ids must run 1, 2, "
                                            "3 … in table order")
                                 .arg(scan.count)
                                 .arg(id.left(40));
        }
        if (visit)
            visit(row);
    });
}

QString describe(const EngineError &error)
{
    return QStringLiteral("%1 (error %2)").arg(error.description.simplified()).arg(error.number);
}

} // namespace kestrum::book
