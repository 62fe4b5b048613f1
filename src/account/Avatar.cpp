/*
 * Draws an account as a round picture, or as a letter until a picture has arrived. Setting an
 * account stores its letter at once and starts a fetch only if the picture address differs from
 * the last one. The fetch is a coroutine that may finish after the widget has moved on or been
 * destroyed, so its result is checked against the current address before it is kept. Failures
 * leave the letter in place.
 */
#include "account/Avatar.h"

#include "store/Store.h"
#include "ui/Style.h"

#include <QCoroTask>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextBoundaryFinder>

namespace {

// A picture larger than this is not an account picture.
constexpr qsizetype maxPictureBytes = 4 * 1024 * 1024;

}  // namespace

std::optional<QUrl> Avatar::pictureURL(const Me& me)
{
    if (!me.picture)
        return std::nullopt;
    const QUrl url(*me.picture, QUrl::StrictMode);
    // QUrl gives the scheme in lower case, so "HTTPS" passes the comparison below too.
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return std::nullopt;
    return url;
}

// Cuts at a grapheme boundary, so a letter followed by a combining accent stays whole. The result
// can be longer than one character, as "ß" becomes "SS", and is empty when both name and address
// are.
QString Avatar::initial(const Me& me)
{
    const QString& text = me.name && !me.name->isEmpty() ? *me.name : me.email;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = text.isEmpty() ? 0 : graphemes.toNextBoundary();
    return text.left(end).toUpper();
}

Avatar::Avatar(Store& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
{
    setFixedSize(size, size);
}

void Avatar::setMe(const Me& me)
{
    m_initial = initial(me);
    const std::optional<QUrl> url = pictureURL(me);
    if (url != m_url) {
        m_url = url;
        // The old picture goes before the new one loads, or the previous account's face would stay
        // beside the new name. An unchanged address keeps its picture and isn't fetched again,
        // even if the last attempt failed.
        m_picture = QImage();
        if (url)
            fetch(*url);
    }
    update();
}

void Avatar::fetch(const QUrl& url)
{
    HttpRequest request;
    request.method = QStringLiteral("GET");
    request.url = url;
    // Nothing of the session goes with it: the picture lives on someone else's server.
    const Transport transport = m_store.transport().value_or(defaultTransport());
    // All three values are copied into the coroutine's frame, since the arguments of fetch() may
    // be gone when it resumes.
    [](QPointer<Avatar> self, Transport transport, HttpRequest request) -> QCoro::Task<> {
        std::optional<HttpResponse> answer;
        try {
            QCoro::Task<HttpResponse> loading = transport(request);
            answer = co_await loading;
        } catch (...) {
        }
        // The widget is tested first because the next test reads it. If the address went from A to
        // B meanwhile, A's late answer is dropped here.
        if (!self || self->m_url != request.url || !answer || !answer->status || *answer->status < 200
            || *answer->status > 299 || answer->body.size() > maxPictureBytes)
            co_return;
        const QImage picture = QImage::fromData(answer->body);
        if (picture.isNull())
            co_return;
        self->m_picture = picture;
        self->update();
    }(this, transport, request);
}

void Avatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    painter.setClipPath(circle);
    if (!m_picture.isNull()) {
        // Scaled to fill: the shorter side fits, the rest is cut by the circle.
        const QSizeF scaled = QSizeF(m_picture.size()).scaled(QSizeF(size, size), Qt::KeepAspectRatioByExpanding);
        // A picture of 100 by 50 scales to 88 by 44 and starts at x = -22, so 22 is lost on the
        // left and on the right.
        const QRectF target((size - scaled.width()) / 2, (size - scaled.height()) / 2, scaled.width(), scaled.height());
        painter.drawImage(target, m_picture);
        return;
    }
    painter.fillRect(rect(), Palette::avatarFill());
    painter.setPen(Qt::white);
    painter.setFont(Style::systemFont(Style::headlineSize, QFont::Bold));
    painter.drawText(rect(), Qt::AlignCenter, m_initial);
}
