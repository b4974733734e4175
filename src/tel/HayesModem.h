#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace tel {

// The command side of a Hayes modem, played on plain bytes: what the program
// on the line sends goes into receive(); answers come out through send. A
// dial string is checked before anything else sees it: a good one goes out
// through dial and is answered when dialled() is called with its result, a bad
// one is answered ERROR at once.
//
// Command lines start with AT (either case) and end with a carriage return;
// backspace edits the line, line feeds and text before the AT are ignored.
// D, DT and DP dial the rest of the line (a final ';' allowed); E0/E1 turn the
// echo off/on, V0/V1 choose digit or word answers, Z restores both, H hangs up;
// other commands are taken and answered OK. The echo starts off, so a program
// that looks for "OK" never finds it in the echo of its own dial string.
class HayesModem {
public:
    // Bytes to write back to the line.
    std::function<void(const QByteArray &)> send;
    // A checked number to hand on; answer it with dialled().
    std::function<void(const QString &number)> dial;
    // A dial string that was refused.
    std::function<void(const QString &dialString)> refused;
    // H was answered.
    std::function<void()> hungUp;

    void receive(const QByteArray &bytes);
    // The result of the last dial: OK or ERROR, unless a later command line
    // has dropped it meanwhile (a modem stops dialling at the next command).
    void dialled(bool ok);
    bool dialling() const { return m_dialPending; }

    static constexpr qsizetype MaxLine = 255;

private:
    enum class Result { Ok, Error, None };
    Result run(const QByteArray &line);
    void answer(Result result);

    QByteArray m_line;
    bool m_overflow = false;
    bool m_echo = false;
    bool m_words = true;
    bool m_dialPending = false;
};

} // namespace tel
