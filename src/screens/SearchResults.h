#pragma once

#include "screens/TaskPage.h"

class Cancellation;
class ContinuousTimer;
class QLabel;
class QPushButton;

// The search results split as the page shows them: the open tasks (not done, no done date) and the
// done tasks (with a done date, whatever their flag says), each in the results' order. A task
// marked done without a date is in neither.
struct SearchGroups {
    QList<TaskItem> open;
    QList<TaskItem> done;

    bool operator==(const SearchGroups&) const = default;
};
SearchGroups searchGroups(const QList<TaskItem>& results);

// The rows of the results page: the heading "Search", the open group, the done group under "Done",
// and Load More while the server has more.
QList<ListRow> searchRows(const Store& store, const TaskRowMaker& makeRows = ::taskRows);

// What stands over the results: the failure with its Retry, else "No tasks match." once an answer
// holds nothing; nothing while a search is under way.
enum class SearchMessage { none, failed, noMatch };
SearchMessage searchMessage(const Store& store);

// The search results for the search text as typed. The window keeps one page while the text is
// being typed and hands it every new text; the Store is asked once the text has rested 0.25 s.
class SearchResults final : public TaskPage {
    Q_OBJECT

public:
    SearchResults(Store& store, Nav& nav, QString query, QWidget* parent = nullptr);

    const QString& query() const { return m_query; }
    void setQuery(QString query);

    // Searches the text again at once; the answer is dropped should the text change meanwhile.
    void retry();
    // Shown over the page while the last search failed.
    QWidget* failure() const { return m_failure; }
    QPushButton* retryButton() const { return m_retry; }

protected:
    QList<ListRow> rows() const override;
    std::optional<QString> message() const override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void search();
    void cancelSearch();
    void showFailure();

    QString m_query;
    ContinuousTimer* m_rest = nullptr;
    Cancellation* m_searching = nullptr;  // of the search last started
    QWidget* m_failure = nullptr;
    QLabel* m_failureText = nullptr;
    QPushButton* m_retry = nullptr;
};
