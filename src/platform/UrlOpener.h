#pragma once

#include <QUrl>

#include <functional>

// Opens addresses from user content with the system's default handler. Only http, https and
// mailto addresses ever leave the application: a note may hold any scheme (file:, javascript:,
// a custom handler), and a click must never hand those to the desktop.
namespace UrlOpener {

using Handler = std::function<bool(const QUrl&)>;

// True for an http, https or mailto address.
bool canOpen(const QUrl& url);

// Hands an openable address to the current handler; refuses every other address.
// Returns whether the address was handed on and accepted.
bool open(const QUrl& url);

// Replaces the handler (by default QDesktopServices) for as long as it lives; tests use it to
// see which addresses would have been opened.
class ScopedHandler {
public:
    explicit ScopedHandler(Handler handler);
    ~ScopedHandler();
    ScopedHandler(const ScopedHandler&) = delete;
    ScopedHandler& operator=(const ScopedHandler&) = delete;

private:
    Handler m_previous;
};

} // namespace UrlOpener
