#pragma once

#include <QString>

namespace kestrum {

// Keeps a second copy of the program off a phone book that one copy has open:
// two copies appending would both take the same next Id. The lock is the
// kernel's (flock on the file itself), so it goes with the process that held
// it, however that process ended; SQLite's own locks are of another kind and
// are not disturbed. Look at the path with checkBookFile first: only an
// ordinary file is locked, and nothing else is opened.
class BookLock {
public:
    enum class Result { Locked, HeldElsewhere, Failed };

    BookLock() = default;
    ~BookLock() { release(); }
    BookLock(const BookLock &) = delete;
    BookLock &operator=(const BookLock &) = delete;

    Result acquire(const QString &path);
    void release();

private:
    int m_fd = -1;
};

} // namespace kestrum
