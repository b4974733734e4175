#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <array>
#include <string_view>

// The phone book file: its one table and that table's fields, the rules its Ids follow, and how
// the older Jet file of the same name is told. Every reader and writer of a book takes them from here.
namespace kestrum {

// The fields of TableT in list column order: the Id, then the seven data fields.
inline constexpr std::array<const char *, 8> ColumnNames{"Id",     "Surname", "Name",    "Phone1",
                                                         "Phone2", "Phone3",  "Address", "Date"};

// Ids are 16-bit numbers: the phone book holds at most this many records.
inline constexpr int MaxRecords = 32767;

// The Ids run 1, 2, 3 … in table order: whether the record at this place (from 1) carries the Id it must.
constexpr bool idInStep(qint64 position, qint64 id)
{
    return id == position;
}

namespace schema {
// Text put together at compile time from the column names.
struct SqlText {
    std::array<char, 256> text{};
    std::size_t size = 0;
    constexpr void add(std::string_view part)
    {
        for (const char c : part)
            text[size++] = c;
    }
};

constexpr SqlText columnList()
{
    SqlText sql;
    for (std::size_t c = 0; c < ColumnNames.size(); ++c) {
        sql.add(c ? ", " : "");
        sql.add(ColumnNames[c]);
    }
    return sql;
}

constexpr SqlText createTable()
{
    SqlText sql;
    sql.add("CREATE TABLE TableT (");
    for (std::size_t c = 0; c < ColumnNames.size(); ++c) {
        sql.add(c ? ", " : "");
        sql.add(ColumnNames[c]);
        sql.add(c ? " TEXT" : " INTEGER NOT NULL");
    }
    sql.add(")");
    return sql;
}

inline constexpr SqlText ColumnListText = columnList();
inline constexpr SqlText CreateTableText = createTable();
} // namespace schema

// The fields as a statement names them, in column order: "Id, Surname, Name, … Date".
inline constexpr const char *ColumnList = schema::ColumnListText.text.data();

// The phone book's one table, as the build and the tests create it.
inline constexpr const char *CreateTableSql = schema::CreateTableText.text.data();

// A file of the Jet engine (the older phone book) holds "Standard Jet DB" and a 0 in bytes 4 to 19.
inline constexpr qsizetype JetSignatureEnd = 20;

// Whether the first bytes of a file are those of a Jet database.
inline bool hasJetSignature(QByteArrayView head)
{
    return head.size() >= JetSignatureEnd
           && head.sliced(4, JetSignatureEnd - 4) == QByteArrayView("Standard Jet DB\0", JetSignatureEnd - 4);
}

// Whether the file at the path begins as a Jet database does; false when it cannot be read.
inline bool isJetFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && hasJetSignature(file.read(JetSignatureEnd));
}

} // namespace kestrum
