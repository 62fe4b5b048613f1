/*
 * Turns a search text into a page of matching tasks. A changed text starts the rest timer again,
 * and when it fires search() asks the Store, whose answer is read back as the view "search".
 * TaskPage rebuilds the rows when the Store's views or paging change, and the failure notice
 * follows searchFailedChanged. The search started by the timer has one Cancellation, which is
 * dropped before another takes its place.
 */
#include "screens/SearchResults.h"

#include "api/TextRules.h"
#include "platform/ContinuousTimer.h"
#include "platform/Transport.h"
#include "screens/Rows.h"
#include "store/Store.h"
#include "ui/Style.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <chrono>

namespace {

constexpr std::chrono::milliseconds searchRest{250};  // typing pauses this long before a search
const QString searchKey = QStringLiteral("search");

} // namespace

SearchGroups searchGroups(const QList<TaskItem>& results)
{
    SearchGroups groups;
    for (const TaskItem& task : results) {
        // The date is tested before the flag, so a task with a date lands in done even when its
        // done flag is false.
        if (task.doneAt)
            groups.done.append(task);
        else if (!task.done)
            groups.open.append(task);
    }
    return groups;
}

QList<ListRow> searchRows(const Store& store, const TaskRowMaker& makeRows)
{
    const SearchGroups groups = searchGroups(viewTasks(store, searchKey));
    QList<ListRow> rows{headingRow(SearchResults::tr("Search"), std::nullopt)};
    rows.append(makeRows(groups.open, searchKey, {.showList = true}));
    if (!groups.done.isEmpty()) {
        rows.append(sectionHeaderRow(QStringLiteral("done"), SearchResults::tr("Done")));
        rows.append(makeRows(groups.done, searchKey, {.showList = true}));
    }
    if (store.nextOffsets().contains(searchKey))
        rows.append(loadMoreRow(searchKey));
    return rows;
}

SearchMessage searchMessage(const Store& store)
{
    // Asked first, so a failure wins over an empty view that is still held.
    if (store.searchFailed())
        return SearchMessage::failed;
    // Only an answer holds the view: while a search runs there is none, and no message.
    if (store.views().contains(searchKey) && store.views().value(searchKey).isEmpty())
        return SearchMessage::noMatch;
    return SearchMessage::none;
}

// The base gets no view keys, so showing this page enters none in the Store. The label and the
// button take m_failure as their parent, so it must stay declared before them. It is not in the
// page's layout; showFailure places it by hand.
SearchResults::SearchResults(Store& store, Nav& nav, QString query, QWidget* parent)
    : TaskPage(store, nav, {}, parent)
    , m_query(std::move(query))
    , m_rest(new ContinuousTimer(this))
    , m_failure(new QWidget(this))
    , m_failureText(new QLabel(tr("Couldn’t search tasks."), m_failure))
    , m_retry(new QPushButton(tr("Retry"), m_failure))
{
    m_failure->setObjectName(QStringLiteral("searchFailure"));
    m_failureText->setFont(Style::bodyFont());
    m_failureText->setAlignment(Qt::AlignCenter);
    m_retry->setObjectName(QStringLiteral("retry"));
    auto* layout = new QVBoxLayout(m_failure);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_failureText, 0, Qt::AlignHCenter);
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
    m_failure->hide();
    connect(m_retry, &QPushButton::clicked, this, &SearchResults::retry);

    connect(m_rest, &ContinuousTimer::timeout, this, &SearchResults::search);
    connect(&m_store, &Store::searchFailedChanged, this, &SearchResults::rebuild);
    connect(&m_store, &Store::searchFailedChanged, this, &SearchResults::showFailure);
    m_rest->start(searchRest);
    // The first rows are made here because rows() is still pure virtual while TaskPage's
    // constructor runs.
    rebuild();
    showFailure();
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
    // m_searching is not cleared when a search ends, so this may also cancel one that has
    // finished. deleteLater keeps the object until control is back in the event loop, for code
    // that still holds the pointer.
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

void SearchResults::retry()
{
    // Not tied to the page: the Store drops the answer itself once the text has changed.
    detach(m_store.search(trimBlanks(m_query)));
}

QList<ListRow> SearchResults::rows() const
{
    // Inside the class, taskRows means TaskPage's member, which reuses unchanged rows; the default
    // of searchRows would make them all anew.
    return searchRows(m_store, [this](const QList<TaskItem>& group, const QString& key, TaskRowsOptions options) {
        return taskRows(group, key, options);
    });
}

std::optional<QString> SearchResults::message() const
{
    // The failure has a button, so it is a widget of its own over the page (showFailure).
    if (searchMessage(m_store) == SearchMessage::noMatch)
        return tr("No tasks match.");
    return std::nullopt;
}

void SearchResults::showFailure()
{
    const bool failed = searchMessage(m_store) == SearchMessage::failed;
    if (failed) {
        QPalette palette = m_failureText->palette();
        palette.setColor(QPalette::WindowText, SystemColor::secondaryLabel(Style::isDark(this->palette())));
        m_failureText->setPalette(palette);
        const QSize size = m_failure->sizeHint();
        // Centred by hand: a notice of 200 x 60 on a page of 800 x 600 goes to (300, 270).
        m_failure->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
        m_failure->raise();
    }
    m_failure->setVisible(failed);
}

void SearchResults::resizeEvent(QResizeEvent* event)
{
    TaskPage::resizeEvent(event);
    showFailure();
}

void SearchResults::changeEvent(QEvent* event)
{
    TaskPage::changeEvent(event);
    // showFailure sets the palette of the label, not of the page, so it does not bring this event
    // back here.
    if (event->type() == QEvent::PaletteChange)
        showFailure();
}
