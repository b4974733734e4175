#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <map>
#include <vector>

// Reading the text of an input file: byte-order marks, lines, character sets.
namespace kestrum::book {

// A file's bytes with any byte-order mark removed; UTF-16 and UTF-32 text is
// turned into UTF-8, after which the text's own names of character sets no
// longer apply (marked says so).
struct FileBytes {
    QByteArray bytes;
    bool marked = false;
};
FileBytes withoutByteOrderMark(const QByteArray &raw);

// The lines of bytes, split at LF with a CR before it dropped (no empty line after a final
// LF); line i is numbered i + 1. Only where each begins is kept, four bytes a line; a line
// asked for points into the bytes, which the index shares.
class Lines {
public:
    explicit Lines(const QByteArray &bytes);
    size_t size() const { return m_starts.size(); }
    QByteArray operator[](size_t i) const;

private:
    QByteArray m_bytes;
    std::vector<quint32> m_starts; // files are at most 256 MB
};
Lines splitLines(const QByteArray &bytes);

// Turns bytes of a named character set into text, keeping one decoder per set.
class TextDecoder {
public:
    // fallback: the set of text that names none; empty for UTF-8.
    explicit TextDecoder(const QString &fallback);
    // False when the set is unknown or the bytes are not text of it; problem then says which.
    bool decode(const QByteArray &bytes, const QByteArray &charset, QString &text, QString &problem);

private:
    QByteArray m_fallback;
    std::map<QByteArray, QStringDecoder> m_decoders;
};

// True when the name is a character set this program can read.
bool knownCharset(const QString &name);

} // namespace kestrum::book
