#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <thread>

namespace kestrum {

class Database;

// SQLite's quick check of a phone book file, on a connection and a thread of its
// own, so that a large book never holds up the windows while it is checked.
class QuickCheck {
public:
    // What the check found wrong (empty when nothing); called on the check's thread,
    // and not at all when the check could not be made (the file locked a long
    // while, say) or was stopped.
    using Done = std::function<void(const QStringList &problems)>;

    QuickCheck() = default;
    // Stops a check still running and waits for its thread.
    ~QuickCheck();
    QuickCheck(const QuickCheck &) = delete;
    QuickCheck &operator=(const QuickCheck &) = delete;

    void start(const QString &path, Done done);

private:
    void stop();

    std::thread m_thread;
    std::mutex m_mutex;
    Database *m_running = nullptr; // the check's connection while it checks
    bool m_stopping = false;
};

} // namespace kestrum
