#pragma once

// The statement wrapper over SQLite's C API that every engine file runs its SQL through.
#include "data/Engine.h"

#include <QByteArray>
#include <QVariant>

#include <array>
#include <charconv>

#include <sqlite3.h>

namespace kestrum {

// A prepared statement, finalized when it goes out of scope.
class Statement {
public:
    Statement() = default;
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // False when SQLite refused it; the connection holds the error.
    bool prepare(sqlite3 *db, const QByteArray &sql)
    {
        return sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &m_stmt, nullptr) == SQLITE_OK;
    }
    // Binds the values in order: whole numbers, real numbers, bytes as a blob, the rest as text.
    bool bind(const QVariantList &values)
    {
        for (int i = 0; i < int(values.size()); ++i) {
            const QVariant &v = values[i];
            int rc = SQLITE_OK;
            switch (v.metaType().id()) {
            case QMetaType::UnknownType:
            case QMetaType::Nullptr:
                rc = sqlite3_bind_null(m_stmt, i + 1);
                break;
            case QMetaType::Bool:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::LongLong:
                rc = sqlite3_bind_int64(m_stmt, i + 1, v.toLongLong());
                break;
            case QMetaType::Float:
            case QMetaType::Double:
                rc = sqlite3_bind_double(m_stmt, i + 1, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = v.toByteArray();
                rc = sqlite3_bind_blob64(m_stmt, i + 1, bytes.constData(), sqlite3_uint64(bytes.size()),
                                         SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray text = v.toString().toUtf8();
                rc = sqlite3_bind_text64(m_stmt, i + 1, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                         SQLITE_UTF8);
                break;
            }
            }
            if (rc != SQLITE_OK)
                return false;
        }
        return true;
    }
    // A statement of only spaces or comments prepares to nothing and is done at once.
    int step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_DONE; }

    int columns() const { return sqlite3_data_count(m_stmt); }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    int type(int column) const { return sqlite3_column_type(m_stmt, column); }
    QUtf8StringView utf8(int column) const
    {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return text ? QUtf8StringView(text, sqlite3_column_bytes(m_stmt, column)) : QUtf8StringView();
    }
    QString text(int column) const { return utf8(column).toString(); }
    StoredValue stored(int column) const
    {
        StoredValue v;
        switch (type(column)) {
        case SQLITE_INTEGER:
            v.kind = StoredValue::Kind::Integer;
            v.integer = integer(column);
            break;
        case SQLITE_FLOAT:
            v.kind = StoredValue::Kind::Real;
            v.real = sqlite3_column_double(m_stmt, column);
            break;
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            // The bytes as stored: a text is not checked or converted on the way.
            v.kind = type(column) == SQLITE_TEXT ? StoredValue::Kind::Text : StoredValue::Kind::Blob;
            const auto *bytes = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
            v.bytes = QByteArray(bytes ? bytes : "", sqlite3_column_bytes(m_stmt, column));
            break;
        }
        default:
            break;
        }
        return v;
    }
    // Binds a text that lives as long as the program (a literal).
    bool bindLiteral(int parameter, const char *text)
    {
        return sqlite3_bind_text(m_stmt, parameter, text, -1, SQLITE_STATIC) == SQLITE_OK;
    }
    // Binds a value as stored, to the parameter of that number.
    bool bindStored(int parameter, const StoredValue &v)
    {
        switch (v.kind) {
        case StoredValue::Kind::Null:
            return sqlite3_bind_null(m_stmt, parameter) == SQLITE_OK;
        case StoredValue::Kind::Integer:
            return sqlite3_bind_int64(m_stmt, parameter, v.integer) == SQLITE_OK;
        case StoredValue::Kind::Real:
            return sqlite3_bind_double(m_stmt, parameter, v.real) == SQLITE_OK;
        case StoredValue::Kind::Text:
            return sqlite3_bind_text64(m_stmt, parameter, v.bytes.constData(), sqlite3_uint64(v.bytes.size()),
                                       SQLITE_TRANSIENT, SQLITE_UTF8)
                   == SQLITE_OK;
        case StoredValue::Kind::Blob:
            return sqlite3_bind_blob64(m_stmt, parameter, v.bytes.constData(), sqlite3_uint64(v.bytes.size()),
                                       SQLITE_TRANSIENT)
                   == SQLITE_OK;
        }
        return false;
    }
    // A row's texts by list column: the Id at idColumn and the seven fields after it. An Id
    // stored as a number is written out into digits here, as SQLite would write it, without
    // converting the value it holds in place.
    void rowTexts(int idColumn, std::array<QUtf8StringView, fieldmap::ColumnCount> &texts, char (&digits)[24]) const
    {
        if (type(idColumn) == SQLITE_INTEGER) {
            const auto written = std::to_chars(digits, digits + sizeof digits, integer(idColumn));
            texts[0] = QUtf8StringView(digits, written.ptr - digits);
        } else {
            texts[0] = utf8(idColumn);
        }
        fieldTexts(idColumn, texts);
    }
    // The seven fields after the Id at idColumn, by list column (texts[0] is left as it is).
    void fieldTexts(int idColumn, std::array<QUtf8StringView, fieldmap::ColumnCount> &texts) const
    {
        for (int c = 1; c < fieldmap::ColumnCount; ++c)
            texts[size_t(c)] = utf8(idColumn + c);
    }
    QVariant value(int column) const
    {
        switch (type(column)) {
        case SQLITE_INTEGER:
            return QVariant(integer(column));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(m_stmt, column));
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(m_stmt, column)),
                                       sqlite3_column_bytes(m_stmt, column)));
        case SQLITE_TEXT:
            return QVariant(text(column));
        default:
            return QVariant();
        }
    }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

} // namespace kestrum
