#include "app/ToastBar.h"

#include "api/TextRules.h"
#include "store/Store.h"
#include "ui/Style.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVariantAnimation>

namespace {

constexpr int horizontalPadding = 20;
constexpr int capsuleHeight = 44;
constexpr int spacing = 16;
// Room around the capsule for its shadow: black at 0.18, radius 12, 4 below.
constexpr int shadowRadius = 12;
constexpr int shadowOffset = 4;
constexpr double shadowOpacity = 0.18;
constexpr int sideRoom = 16;  // the least space kept between the capsule and the window's sides

QFont toastFont()
{
    return Style::systemFont(Style::subheadlineSize, QFont::DemiBold);
}

} // namespace

std::chrono::milliseconds toastDuration(bool hasUndo)
{
    return hasUndo ? std::chrono::milliseconds(4000) : std::chrono::milliseconds(2200);
}

ToastController::ToastController(Store& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
    connect(&m_timer, &ContinuousTimer::timeout, this, &ToastController::expire);
    connect(&store, &Store::toastChanged, this, &ToastController::toastChanged);
    toastChanged();
}

void ToastController::toastChanged()
{
    const std::optional<Store::Toast>& toast = m_store.toast();
    const QUuid id = toast ? toast->id : QUuid();
    if (id == m_shown)
        return;
    m_shown = id;
    m_timer.stop();
    if (toast)
        m_timer.start(toastDuration(static_cast<bool>(toast->undo)));
    Q_EMIT shownChanged();
}

void ToastController::expire()
{
    m_timer.stop();
    const std::optional<Store::Toast>& toast = m_store.toast();
    if (toast && toast->id == m_shown)
        m_store.setToast(std::nullopt);
}

void ToastController::undo()
{
    const std::optional<Store::Toast>& toast = m_store.toast();
    if (!toast)
        return;
    // The action may post a toast of its own; it is removed with this one, as the button promises.
    const std::function<void()> action = toast->undo;
    if (action)
        action();
    m_store.setToast(std::nullopt);
}

QString toastLine(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text[i]))
            return text.left(i) + QChar(0x2026);
    }
    return text;
}

ToastBar::ToastBar(Store& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_controller(store)
    , m_undo(new QToolButton(this))
    , m_fade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("toast"));
    setFont(toastFont());

    m_undo->setObjectName(QStringLiteral("toastUndo"));
    m_undo->setText(tr("Undo"));
    m_undo->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_undo->setAutoRaise(true);
    m_undo->setCursor(Qt::PointingHandCursor);
    m_undo->setFont(toastFont());
    QPalette undoPalette = m_undo->palette();
    // Disabled too: the button is disabled while the toast fades out, and keeps its look.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        undoPalette.setColor(group, QPalette::ButtonText, Palette::toastAction());
    undoPalette.setColor(QPalette::Button, Palette::toastFill());
    m_undo->setPalette(undoPalette);
    connect(m_undo, &QToolButton::clicked, &m_controller, &ToastController::undo);

    auto* opacity = new QGraphicsOpacityEffect(this);
    opacity->setOpacity(1.0);
    setGraphicsEffect(opacity);
    m_fade->setDuration(150);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    connect(m_fade, &QVariantAnimation::valueChanged, opacity,
            [opacity](const QVariant& value) { opacity->setOpacity(value.toDouble()); });

    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        if (!m_showing)
            hide();
    });
    connect(&m_controller, &ToastController::shownChanged, this, &ToastBar::showToast);
    hide();
    showToast();
}

QString ToastBar::shownText() const
{
    const int room = capsuleRect().width() - 2 * horizontalPadding
                     - (m_undo->isVisible() ? m_undo->width() + spacing : 0);
    return QFontMetrics(font()).elidedText(m_text, Qt::ElideRight, std::max(room, 0));
}

void ToastBar::showToast()
{
    const std::optional<Store::Toast>& toast = m_store.toast();
    m_fade->stop();
    if (!toast) {
        m_showing = false;
        m_undo->setEnabled(false);
        if (isVisible()) {
            m_fade->setDirection(QAbstractAnimation::Backward);
            m_fade->start();
        }
        return;
    }
    m_showing = true;
    m_text = toastLine(toast->text);
    setAccessibleName(toast->text);
    m_undo->setVisible(static_cast<bool>(toast->undo));
    m_undo->setEnabled(true);
    // A new toast is a new notice: it fades in even when one was on screen.
    m_fade->setDirection(QAbstractAnimation::Forward);
    m_fade->start();
    place();
    show();
    raise();
    update();
}

QSize ToastBar::sizeHint() const
{
    const QFontMetrics metrics(font());
    // One pixel over the advance: elision measures in fractions and would cut a text that just fits.
    int width = 2 * horizontalPadding + metrics.horizontalAdvance(m_text) + 1;
    if (m_undo->isVisibleTo(this))
        width += spacing + m_undo->sizeHint().width();
    const int height = std::max(capsuleHeight, metrics.height());
    return {width + 2 * shadowRadius, height + 2 * shadowRadius};
}

void ToastBar::place()
{
    // Measuring the text loads the toast's font, which the window's first paint can do without:
    // a toast is placed when it comes.
    if (!parentWidget() || (!m_showing && isHidden()))
        return;
    const QRect area = parentWidget()->rect();
    const QSize hint = sizeHint();
    const int width = std::min(hint.width(), std::max(0, area.width() - 2 * (sideRoom - shadowRadius)));
    const int x = area.x() + (area.width() - width) / 2;
    const int y = area.bottom() + 1 - bottomSpacing - (hint.height() - shadowRadius);
    setGeometry(x, y, width, hint.height());
}

QRect ToastBar::capsuleRect() const
{
    return rect().adjusted(shadowRadius, shadowRadius, -shadowRadius, -shadowRadius);
}

void ToastBar::layoutUndo()
{
    const QRect capsule = capsuleRect();
    const QSize hint = m_undo->sizeHint();
    m_undo->setGeometry(capsule.right() + 1 - horizontalPadding - hint.width(),
                        capsule.y() + (capsule.height() - hint.height()) / 2, hint.width(), hint.height());
}

void ToastBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutUndo();
}

void ToastBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = capsuleRect();
    const qreal radius = capsule.height() / 2;

    // A soft shadow from rings of falling opacity, shifted down.
    for (int ring = shadowRadius; ring > 0; --ring) {
        const qreal weight = 1.0 - qreal(ring) / shadowRadius;
        QColor shade(0, 0, 0);
        shade.setAlphaF(shadowOpacity * weight * weight / 4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        const QRectF ringRect = capsule.adjusted(-ring, -ring, ring, ring).translated(0, shadowOffset);
        painter.drawRoundedRect(ringRect, radius + ring, radius + ring);
    }

    painter.setBrush(Palette::toastFill());
    painter.drawRoundedRect(capsule, radius, radius);
    // The fill is the dark card colour: on the black page of the dark appearance only an edge
    // sets the capsule apart.
    if (Style::isDark(palette())) {
        QColor edge(255, 255, 255);
        edge.setAlphaF(0.24f);
        painter.setPen(QPen(edge, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(capsule.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        painter.setPen(Qt::NoPen);
    }

    painter.setPen(Qt::white);
    painter.setFont(font());
    const QRectF textRect = capsule.adjusted(horizontalPadding, 0, -horizontalPadding, 0);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}
