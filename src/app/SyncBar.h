#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class Store;

// The bar is shown only while the Store says changes wait and the queue really holds some.
bool syncStatusShown(bool waiting, qsizetype pending);
// "1 change waiting", "3 changes waiting".
QString syncStatusText(qsizetype pending);

// The full-width bar along the top of the main window telling how many changes wait to be sent,
// with "Retry", which runs a forced refresh.
class SyncBar final : public QWidget {
    Q_OBJECT

public:
    explicit SyncBar(Store& store, QWidget* parent = nullptr);

    bool retrying() const { return m_retrying; }
    QLabel* label() const { return m_label; }
    QPushButton* retryButton() const { return m_retry; }

    void retry();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showStatus();
    void setRetrying(bool retrying);

    Store& m_store;
    QLabel* m_label;
    QPushButton* m_retry;
    bool m_retrying = false;
};
