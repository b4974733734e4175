#include "book/BookAccess.h"

namespace kestrum::book {

Status scanBook(const Database &db, const std::function<void(const Database::RawRow &)> &visit, BookScan &scan)
{
    scan = BookScan{};
    return db.forEachRow([&](const Database::RawRow &row) {
        ++scan.count;
        const QString id = row.texts[0].toString();
        if (scan.idProblem.isEmpty() && id != QString::number(scan.count)) {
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
