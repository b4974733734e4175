/*
 * Runs the quick check on its own thread and Database, so that a stop from the owning thread can
 * interrupt it. m_mutex guards m_running and m_stopping. The thread publishes its open connection
 * in m_running, and stop sets the flag, interrupts that connection if there is one, then joins.
 * start always stops and joins the previous check first.
 */
#include "data/QuickCheck.h"

#include "data/Engine.h"

namespace kestrum {

QuickCheck::~QuickCheck()
{
    stop();
}

void QuickCheck::start(const QString &path, Done done)
{
    stop();
    m_stopping = false;
    m_thread = std::thread([this, path, done = std::move(done)] {
        Database database;
        Status e = database.openForCheck(path);
        {
            const std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
            if (!e)
                m_running = &database;
        }
        QStringList problems;
        if (!e)
            e = database.quickCheck(problems);
        {
            const std::lock_guard lock(m_mutex);
            // Cleared before database is destroyed at the end of the lambda, so stop never
            // interrupts a connection that is gone.
            m_running = nullptr;
            if (m_stopping)
                return;
        }
        database.close();
        // A file so damaged that the check itself fails is damaged all the same.
        if (e) {
            const int code = e->number;
            if (code == engineerror::Corrupt || code == engineerror::NotADb)
                problems << e->description;
        }
        if (!e || !problems.isEmpty())
            done(problems);
    });
}

void QuickCheck::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        if (m_running)
            m_running->interrupt();
    }
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace kestrum
