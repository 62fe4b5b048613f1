#include "screens/SearchResults.h"

#include "api/TextRules.h"
#include "platform/ContinuousTimer.h"
#include "platform/Transport.h"
#include "screens/Rows.h"
#include "store/Store.h"

#include <chrono>

namespace {

constexpr std::chrono::milliseconds searchRest{250};  // typing pauses this long before a search

} // namespace

SearchResults::SearchResults(Store& store, Nav& nav, QString query, QWidget* parent)
    : TaskPage(store, nav, {}, parent)
    , m_query(std::move(query))
    , m_rest(new ContinuousTimer(this))
{
    connect(m_rest, &ContinuousTimer::timeout, this, &SearchResults::search);
    connect(&m_store, &Store::searchFailedChanged, this, &SearchResults::rebuild);
    m_rest->start(searchRest);
    rebuild();
}

void SearchResults::setQuery(QString query)
{
    if (query == m_query)
        return;
    m_query = std::move(query);
    // The search of an older text is dropped; the new text waits for its own rest.
    cancelSearch();
    m_rest->start(searchRest);
}

void SearchResults::cancelSearch()
{
    if (!m_searching)
        return;
    m_searching->cancel();
    m_searching->deleteLater();
    m_searching = nullptr;
}

void SearchResults::search()
{
    cancelSearch();
    m_searching = new Cancellation(this);
    detach(m_store.search(trimBlanks(m_query), m_searching));
}

QList<ListRow> SearchResults::rows() const
{
    const QList<TaskItem> results = viewTasks(m_store, QStringLiteral("search"));
    QList<TaskItem> open;
    QList<TaskItem> done;
    for (const TaskItem& task : results) {
        if (task.doneAt)
            done.append(task);
        else if (!task.done)
            open.append(task);
    }
    QList<ListRow> rows{headingRow(tr("Search"), std::nullopt)};
    rows.append(taskRows(open, QStringLiteral("search"), {.showList = true}));
    if (!done.isEmpty()) {
        rows.append(sectionHeaderRow(QStringLiteral("done"), tr("Done")));
        rows.append(taskRows(done, QStringLiteral("search"), {.showList = true}));
    }
    if (m_store.nextOffsets().contains(QStringLiteral("search")))
        rows.append(loadMoreRow(QStringLiteral("search")));
    return rows;
}

std::optional<QString> SearchResults::message() const
{
    if (m_store.searchFailed())
        return tr("Couldn’t search tasks.");
    if (m_store.views().contains(QStringLiteral("search")) && m_store.views().value(QStringLiteral("search")).isEmpty())
        return tr("No tasks match.");
    return std::nullopt;
}
