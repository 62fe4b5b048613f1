/*
 * Shows how many changes are waiting to reach the server, with a button to try again. The store's
 * two signals both lead to showStatus, which reads the store afresh and sets text and visibility.
 * A retry disables the button until the store's refresh ends, which may be after the bar itself is
 * gone.
 */
#include "app/SyncBar.h"

#include "store/Store.h"
#include "ui/Style.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

namespace {

// The callout text style of the desktop the design was drawn on.
constexpr int calloutSize = 12;
constexpr int padding = 8;

} // namespace

bool syncStatusShown(bool waiting, qsizetype pending)
{
    // Both conditions are needed: waiting with nothing pending keeps the bar hidden, and so do
    // pending changes while the store is not waiting.
    return waiting && pending > 0;
}

QString syncStatusText(qsizetype pending)
{
    if (pending == 1)
        return SyncBar::tr("1 change waiting");
    return SyncBar::tr("%1 changes waiting").arg(pending);
}

SyncBar::SyncBar(Store& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_label(new QLabel(this))
    , m_retry(new QPushButton(tr("Retry"), this))
{
    setObjectName(QStringLiteral("syncStatus"));
    setFont(Style::systemFont(calloutSize));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(font());
    m_retry->setFont(font());
    m_retry->setObjectName(QStringLiteral("syncRetry"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->addStretch(1);
    layout->addWidget(m_label);
    layout->addWidget(m_retry);
    layout->addStretch(1);

    connect(m_retry, &QPushButton::clicked, this, &SyncBar::retry);
    connect(&store, &Store::waitingChanged, this, &SyncBar::showStatus);
    connect(&store, &Store::pendingChanged, this, &SyncBar::showStatus);
    showStatus();
}

void SyncBar::showStatus()
{
    // The text is set even while the bar is hidden, so "0 changes waiting" can be in the label but
    // is never on show.
    const qsizetype pending = m_store.pending().size();
    setVisible(syncStatusShown(m_store.waiting(), pending));
    m_label->setText(syncStatusText(pending));
}

void SyncBar::setRetrying(bool retrying)
{
    m_retrying = retrying;
    m_retry->setEnabled(!retrying);
}

void SyncBar::retry()
{
    if (m_retrying)
        return;
    // This comes before the coroutine starts. If refresh finished without suspending, setting it
    // afterwards would leave the button disabled for good.
    setRetrying(true);
    // Runs to its end even when the bar goes meanwhile; only its last step needs the bar.
    [](QPointer<SyncBar> bar, Store& store) -> QCoro::Task<> {
        co_await store.refresh(true);
        if (bar)
            bar->setRetrying(false);
    }(this, m_store);
}

void SyncBar::paintEvent(QPaintEvent*)
{
    // A translucent fill over the page, as the platform's regular material, with a hairline below.
    QPainter painter(this);
    const bool dark = Style::isDark(palette());
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.92f);
    painter.fillRect(rect(), fill);
    painter.fillRect(QRect(0, height() - 1, width(), 1), SystemColor::separator(dark));
}
