#include "platform/WebAuthSession.h"

#include "platform/ContinuousTimer.h"
#include "platform/UrlOpener.h"

#include <QCoroSignal>
#include <QCoreApplication>
#include <memory>

namespace {

// The listener is deleted by the event loop: the wait resumes from an event the listener itself
// is handling, and the wait's end would otherwise delete it inside that handler.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

}  // namespace

WebAuthSession::Failure::Failure(QString description)
    : m_description(std::move(description))
    , m_what(m_description.toUtf8())
{
}

WebAuthSession::WebAuthSession(QObject* parent)
    : QObject(parent)
{
}

WebAuthSession::~WebAuthSession()
{
    // The wait resumes later, from the listener it owns, and touches nothing of this session.
    cancel();
}

void WebAuthSession::cancel()
{
    if (m_listener)
        m_listener->close();
}

QCoro::Task<QUrl> WebAuthSession::authenticate(std::function<QUrl(const QString& redirectUri)> makeUrl)
{
    cancel();
    // Owned by this frame, not by the session: the wait always has a listener to resume it.
    const std::unique_ptr<CallbackListener, DeleteLater> listener(makeCallbackListener().release());
    if (!listener || !listener->listen())
        throw Failure(QCoreApplication::translate("WebAuthSession", "Couldn't wait for the browser to come back."));
    const QUrl url = makeUrl(listener->redirectUri());
    ContinuousTimer timeout;
    connect(&timeout, &ContinuousTimer::timeout, listener.get(), &CallbackListener::close);
    timeout.start(m_timeout);
    m_listener = listener.get();
    if (!UrlOpener::open(url)) {
        listener->close();
        throw Failure(QCoreApplication::translate("WebAuthSession", "Couldn't open the sign-in page in a browser."));
    }
    // The session may go while the browser is open; the listener cannot (this frame owns it).
    if (!listener->isFinished())
        co_await qCoro(listener.get(), &CallbackListener::finished);
    if (!listener->callback())
        throw Cancelled();
    co_return *listener->callback();
}
