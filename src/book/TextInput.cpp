/*
 * Prepares a file's raw bytes for parsing. withoutByteOrderMark strips a mark and re-encodes
 * UTF-16 or UTF-32 text as UTF-8. Lines indexes the result by line without copying it. TextDecoder
 * turns each value's bytes into a QString in the set the value names, or else in the fallback.
 */
#include "book/TextInput.h"

#include <QByteArrayView>

namespace kestrum::book {

FileBytes withoutByteOrderMark(const QByteArray &raw)
{
    const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(raw);
    if (!encoding)
        return {raw, false};
    // A UTF-8 mark is three bytes, so the rest is already the text wanted and needs no decoding.
    if (*encoding == QStringConverter::Utf8)
        return {raw.mid(3), true};
    QStringDecoder decoder(*encoding); // drops the mark itself
    QString text = decoder(raw);
    // Half of a surrogate pair alone is no character: U+FFFD stands for it, as for any
    // other text that cannot be read (the file's reader warns of it).
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return {text.toUtf8(), true};
}

Lines::Lines(const QByteArray &bytes)
    : m_bytes(bytes)
{
    qsizetype start = 0;
    while (start < bytes.size()) {
        m_starts.push_back(quint32(start));
        const qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            break;
        start = end + 1;
    }
}

QByteArray Lines::operator[](size_t i) const
{
    const qsizetype start = m_starts[i];
    qsizetype stop = i + 1 < m_starts.size() ? qsizetype(m_starts[i + 1]) - 1 : m_bytes.size();
    if (i + 1 == m_starts.size() && m_bytes.endsWith('\n'))
        --stop;
    if (stop > start && m_bytes[stop - 1] == '\r')
        --stop;
    // fromRawData copies nothing, so the line stays valid only while this object's bytes are
    // alive.
    return QByteArray::fromRawData(m_bytes.constData() + start, stop - start);
}

Lines splitLines(const QByteArray &bytes)
{
    return Lines(bytes);
}

TextDecoder::TextDecoder(const QString &fallback)
    : m_fallback(fallback.isEmpty() ? QByteArray("UTF-8") : fallback.toLatin1())
{ }

bool TextDecoder::decode(const QByteArray &bytes, const QByteArray &charset, QString &text, QString &problem)
{
    const QByteArray name = charset.isEmpty() ? m_fallback : charset;
    const bool utf8 = name.compare("UTF-8", Qt::CaseInsensitive) == 0 || name.compare("UTF8", Qt::CaseInsensitive) == 0;
    if (utf8) {
        if (!QByteArrayView(bytes).isValidUtf8()) {
            problem = QStringLiteral("the text is not valid UTF-8");
            return false;
        }
        text = QString::fromUtf8(bytes);
        return true;
    }
    auto it = m_decoders.find(name);
    if (it == m_decoders.end())
        it = m_decoders.emplace(name, QStringDecoder(name.constData())).first;
    QStringDecoder &decoder = it->second;
    if (!decoder.isValid()) {
        problem = QStringLiteral("unknown character set \"%1\"").arg(QString::fromLatin1(name));
        return false;
    }
    // The decoder is kept between calls, so any state left by an earlier value is cleared first.
    decoder.resetState();
    text = decoder(bytes);
    if (decoder.hasError()) {
        problem = QStringLiteral("the text is not valid %1").arg(QString::fromLatin1(name));
        return false;
    }
    return true;
}

bool knownCharset(const QString &name)
{
    // An empty name counts as unknown here, even though decode takes an empty charset to mean the
    // fallback.
    return !name.isEmpty() && QStringDecoder(name.toLatin1().constData()).isValid();
}

} // namespace kestrum::book
