/*
 * Plays the command side of a modem over bytes. receive() gathers characters into a line, and at
 * each carriage return hands what follows the first AT to run(); answer() turns run()'s result
 * into OK or ERROR through send. A good dial string goes out through dial and stays open in
 * m_dialPending until dialled() answers it or the next command line drops it. Echo and word
 * answers persist from line to line.
 */
#include "tel/HayesModem.h"

#include "tel/TelNumber.h"

namespace tel {

namespace {
constexpr char CR = '\r';
constexpr char LF = '\n';
constexpr char BS = '\b';

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}
} // namespace

void HayesModem::receive(const QByteArray &bytes)
{
    for (const char c : bytes) {
        // The echo goes out before a carriage return runs the line, so the echoed CR comes before
        // the answer.
        if (m_echo && send)
            send(QByteArray(1, c));
        if (c == CR) {
            const QByteArray line = m_line;
            const bool overflow = m_overflow;
            m_line.clear();
            m_overflow = false;
            // Text before the first AT is skipped in either case: "xx ate0" runs "e0". A line
            // without AT gets no answer.
            const qsizetype at = line.toUpper().indexOf("AT");
            // Once a line has gone past MaxLine, it is answered ERROR, even when it holds no AT.
            if (overflow)
                answer(Result::Error);
            else if (at >= 0)
                answer(run(line.mid(at + 2)));
        } else if (c == BS) {
            // A backspace on an empty line does nothing.
            m_line.chop(1);
        } else if (c == LF) {
            continue;
        } else if (m_line.size() < MaxLine) {
            m_line += c;
        } else {
            m_overflow = true;
        }
    }
}

HayesModem::Result HayesModem::run(const QByteArray &line)
{
    // A new command line ends a dialling that has not been answered yet.
    m_dialPending = false;
    for (qsizetype i = 0; i < line.size();) {
        const char c = upper(line[i++]);
        if (c == ' ')
            continue;
        if (c == 'D') {
            // In "DT 555-1234;" the T and ';' are removed, and checkedNumber() drops the blank and
            // '-' to give "5551234".
            QByteArray rest = line.mid(i).trimmed();
            if (!rest.isEmpty() && (upper(rest[0]) == 'T' || upper(rest[0]) == 'P'))
                rest.remove(0, 1);
            if (rest.endsWith(';'))
                rest.chop(1);
            const QString dialString = QString::fromLatin1(rest);
            const std::optional<QString> number = checkedNumber(dialString);
            if (!number) {
                if (refused)
                    refused(dialString);
                return Result::Error;
            }
            // Answered by dialled(), which the handler may call before it returns.
            m_dialPending = true;
            if (dial)
                dial(*number);
            return Result::None;
        }
        if (c == '+')
            return Result::Ok; // an extended command takes the rest of the line
        // &X takes the next character as its letter, whatever that character is.
        if (c == '&') {
            if (i == line.size())
                return Result::Error;
            ++i;
        } else if (c < 'A' || c > 'Z') {
            return Result::Error;
        }
        // The digits after a letter are its value, 0 when there are none, so a bare E turns the
        // echo off.
        const qsizetype start = i;
        while (i < line.size() && isDigit(line[i]))
            ++i;
        const int value = line.mid(start, i - start).toInt();
        if (c == 'S') {
            // S register: Sn=v or Sn?
            if (i < line.size() && (line[i] == '=' || line[i] == '?')) {
                ++i;
                while (i < line.size() && isDigit(line[i]))
                    ++i;
            }
        } else if (c == 'E') {
            m_echo = value != 0;
        } else if (c == 'V') {
            m_words = value != 0;
        } else if (c == 'Z') {
            m_echo = false;
            m_words = true;
        } else if (c == 'H') {
            // H sends its OK before hungUp runs, and the rest of the line is dropped.
            answer(Result::Ok);
            if (hungUp)
                hungUp();
            return Result::None;
        }
    }
    return Result::Ok;
}

void HayesModem::dialled(bool ok)
{
    // A dial that a later line dropped, or that was already answered, gets no second answer.
    if (!m_dialPending)
        return;
    m_dialPending = false;
    answer(ok ? Result::Ok : Result::Error);
}

void HayesModem::answer(Result result)
{
    if (result == Result::None || !send)
        return;
    const bool ok = result == Result::Ok;
    // V0 answers with digits: 0 for OK, 4 for ERROR.
    if (m_words)
        send(ok ? QByteArrayLiteral("\r\nOK\r\n") : QByteArrayLiteral("\r\nERROR\r\n"));
    else
        send(ok ? QByteArrayLiteral("0\r") : QByteArrayLiteral("4\r"));
}

} // namespace tel
