/*
 * Passes an address through a scheme check and then to one process-wide handler, which a
 * ScopedHandler swaps in and later puts back.
 */
#include "platform/UrlOpener.h"

#include <QDesktopServices>

#include <utility>

namespace UrlOpener {
namespace {

bool openWithDesktop(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

Handler& currentHandler()
{
    static Handler handler = openWithDesktop;
    return handler;
}

} // namespace

bool canOpen(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https")
        || scheme == QLatin1String("mailto");
}

bool open(const QUrl& url)
{
    if (!canOpen(url))
        return false;
    return currentHandler()(url);
}

// Nested handlers must end in reverse order of creation, since each restores the one it replaced.
ScopedHandler::ScopedHandler(Handler handler)
    : m_previous(std::exchange(currentHandler(), std::move(handler)))
{
}

ScopedHandler::~ScopedHandler()
{
    currentHandler() = std::move(m_previous);
}

} // namespace UrlOpener
