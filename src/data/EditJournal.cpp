#include "data/EditJournal.h"

namespace kestrum {

void EditJournal::read(const void *reader, qint64 dataVersion, qint64 totalChanges)
{
    m_edits.clear();
    m_readVersion = dataVersion;
    m_baseline = Baseline{reader, dataVersion, totalChanges};
}

void EditJournal::note(const TableEdit &edit)
{
    // Inside a write transaction too: take() answers nothing until it commits, and a
    // rollback stops following altogether, so an edit is handed over only once committed.
    m_edits.push_back(edit);
}

bool EditJournal::take(const void *reader, qint64 dataVersion, qint64 totalChanges, std::vector<TableEdit> &edits)
{
    edits.clear();
    if (!m_baseline || m_baseline->reader != reader || m_inTransaction)
        return false;
    qint64 noted = 0;
    for (const TableEdit &e : m_edits)
        noted += e.rows;
    if (dataVersion < 0 || dataVersion != m_baseline->dataVersion || totalChanges != m_baseline->totalChanges + noted) {
        m_baseline.reset();
        return false;
    }
    edits.swap(m_edits);
    m_baseline->totalChanges = totalChanges;
    return true;
}

bool EditJournal::holds(const void *reader, qint64 dataVersion, qint64 totalChanges) const
{
    return m_baseline && m_baseline->reader == reader && m_edits.empty() && dataVersion >= 0
           && dataVersion == m_baseline->dataVersion && totalChanges == m_baseline->totalChanges;
}

void EditJournal::begun()
{
    m_inTransaction = true;
}

void EditJournal::committed()
{
    m_inTransaction = false;
}

void EditJournal::rolledBack()
{
    // What was undone still counts in SQLite's change total: the reader reads afresh.
    if (m_inTransaction) {
        m_inTransaction = false;
        m_edits.clear();
        m_baseline.reset();
    }
}

void EditJournal::clear()
{
    *this = EditJournal();
}

} // namespace kestrum
