#include "store/Store.h"

std::optional<TaskItem> Store::taskByID(const QUuid& id) const
{
    assertMainThread();
    // The selection and the inspector look up every selected task after each change; walking
    // every view for each of them grows with selection times cache.
    if (m_taskIndexStale) {
        m_taskIndex.clear();
        qsizetype count = 0;
        for (const QList<TaskItem>& tasks : m_views)
            count += tasks.size();
        m_taskIndex.reserve(count);
        // Walked backwards, so the copy met first walking forwards is the one written last.
        for (auto view = m_views.cend(); view != m_views.cbegin();) {
            --view;
            for (auto task = view->crbegin(); task != view->crend(); ++task)
                m_taskIndex.insert(task->id, &*task);
        }
        m_taskIndexStale = false;
    }
    const auto found = m_taskIndex.constFind(id);
    if (found == m_taskIndex.cend())
        return std::nullopt;
    return **found;
}
