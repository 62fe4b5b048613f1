#pragma once

#include "screens/TaskPage.h"

class Cancellation;
class ContinuousTimer;

// The search results for the search text as typed. The window keeps one page while the text is
// being typed and hands it every new text; the Store is asked once the text has rested 0.25 s.
class SearchResults final : public TaskPage {
    Q_OBJECT

public:
    SearchResults(Store& store, Nav& nav, QString query, QWidget* parent = nullptr);

    const QString& query() const { return m_query; }
    void setQuery(QString query);

protected:
    QList<ListRow> rows() const override;
    std::optional<QString> message() const override;

private:
    void search();
    void cancelSearch();

    QString m_query;
    ContinuousTimer* m_rest = nullptr;
    Cancellation* m_searching = nullptr;  // of the search last started
};
