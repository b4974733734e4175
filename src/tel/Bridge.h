#pragma once

#include "tel/HayesModem.h"

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>

#include <memory>

namespace tel {

// A stand-in modem on a pseudo-terminal, linked as comN in a folder: each
// number dialled on it is handed to a command, run without a shell.
class Bridge : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString folder;
        int port = 5;
        // Program and arguments, holding %n or %u.
        QStringList command{QStringLiteral("xdg-open"), QStringLiteral("%u")};
        // End at the hang-up after the first dialling.
        bool once = false;
    };

    explicit Bridge(Options options, QObject *parent = nullptr);
    // Removes the link, if it is still this bridge's own.
    ~Bridge() override;

    // Opens the pseudo-terminal and links it; false with errorString() when
    // the link's name is taken or the line cannot be made.
    bool start();
    QString errorString() const { return m_error; }
    QString linkPath() const;
    QString linePath() const { return m_linePath; }

    // How long a command may run before the dialling counts as handed over.
    static constexpr int HandOverMs = 2000;

signals:
    // The one call of a --once bridge is over.
    void done();

private:
    void readLine();
    void write(const QByteArray &bytes);
    void runCommand(const QString &number);
    void removeLink();

    Options m_options;
    HayesModem m_modem;
    int m_master = -1;
    int m_slave = -1;
    QString m_linePath;
    bool m_linked = false;
    bool m_called = false;
    int m_calls = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QString m_error;
};

// One line on stderr, prefixed with the program's name.
void log(const QString &text);

} // namespace tel
