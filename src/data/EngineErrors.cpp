// The engine's errors in the program's words: SQLite's result codes described, and the errors about the book's Ids.
#include "data/EngineErrors.h"

#include <sqlite3.h>

namespace kestrum {

namespace {

QString describe(int code)
{
    // Extended result codes keep their primary code in the low eight bits, so an extended busy or
    // I/O code lands on the same case as its primary one.
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("The phone book is locked by another program.");
    case SQLITE_READONLY:
        return QStringLiteral("The phone book file cannot be written: it or its folder is read-only.");
    case SQLITE_IOERR:
        return QStringLiteral("The phone book file could not be read or written (input/output error).");
    case SQLITE_CORRUPT:
        return QStringLiteral("The phone book file is damaged.");
    case SQLITE_FULL:
        return QStringLiteral("The disk is full; the change was not written.");
    case SQLITE_CANTOPEN:
        return QStringLiteral("The phone book file could not be opened.");
    case SQLITE_NOTADB:
        return QStringLiteral("The file is not a phone book: it is not a database of the kind this program reads "
                              "(it may be damaged or of an older format).");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("Access to the phone book file was denied.");
    default:
        // An empty text here tells makeError to fall back on SQLite's own wording.
        return QString();
    }
}

} // namespace

namespace engine {

// The text is chosen in three steps: the program's description when describe knows the code, else
// SQLite's text, else a fixed fallback. What was being done goes first, on its own line. The
// number keeps only the primary code, so an extended busy code such as 261 reports 5.
EngineError makeError(int code, const QString &engineText, const QString &what)
{
    QString text = describe(code);
    if (text.isEmpty())
        text = engineText.isEmpty() ? QStringLiteral("The database engine failed.") : engineText;
    if (!what.isEmpty())
        text = what + QLatin1Char('\n') + text;
    return EngineError{code & 0xff, text};
}

// This ends with a newline so that callers can append the rest of the sentence straight after it.
// Callers that use it alone trim that newline.
QString aboutFile(const QString &path)
{
    return QStringLiteral("The phone book file\n%1\n").arg(path);
}

QString renumberFix()
{
    return QStringLiteral("Number the records afresh in table order with the sqlite3 shell:\n"
                          "UPDATE TableT SET Id = (SELECT count(*) FROM TableT t2 WHERE t2.rowid <= TableT.rowid);");
}

} // namespace engine

QString EngineError::message() const
{
    // For example, code 11 gives "Error 11", a blank line, and then the description.
    return QStringLiteral("Error %1\n\n%2").arg(number).arg(description);
}

EngineError idsOutOfStep(const QString &path)
{
    // This carries the Mismatch code and ends with the same shell fix as the Id problems
    // inspectIds finds when the book is read.
    return EngineError{engineerror::Mismatch,
                       engine::aboutFile(path)
                           + QStringLiteral("was changed unseen: its Ids no longer run 1, 2, 3 … in "
                                            "table order. Nothing was written.\n")
                           + engine::renumberFix()};
}

} // namespace kestrum
