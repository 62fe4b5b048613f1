/*
 * Ties a line edit to the query in Nav. An edit by the user goes out through copyText and a change
 * made elsewhere comes in through showQuery, and the comparison in each keeps them from calling
 * each other in circles. Requests for the focus arrive as a counter in Nav, whose last handled
 * value the field remembers.
 */
#include "app/SearchField.h"

#include "ui/Nav.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// A magnifying glass in the placeholder's colour.
QIcon searchIcon(const QColor& color)
{
    // The pixmap has 32 by 32 pixels at a ratio of 2, so the coordinates below run from 0 to 16.
    const qreal ratio = 2.0;
    QPixmap pixmap(QSize(16, 16) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(QRectF(2.5, 2.5, 8, 8));
    painter.drawLine(QPointF(9.5, 9.5), QPointF(13.5, 13.5));
    return QIcon(pixmap);
}

} // namespace

SearchField::SearchField(Nav& nav, QWidget* parent)
    : QLineEdit(parent)
    , m_nav(nav)
    , m_focus(nav.find())
{
    setObjectName(QStringLiteral("searchField"));
    setPlaceholderText(tr("Search tasks"));
    setClearButtonEnabled(true);
    m_icon = addAction(searchIcon(palette().color(QPalette::PlaceholderText)), QLineEdit::LeadingPosition);
    m_icon->setObjectName(QStringLiteral("searchIcon"));

    // textEdited covers typing and the clear button, but not text set from Nav.
    connect(this, &QLineEdit::textEdited, this, &SearchField::copyText);
    connect(&nav, &Nav::queryChanged, this, &SearchField::showQuery);
    connect(&nav, &Nav::findChanged, this, &SearchField::focusRequested);
    showQuery();
}

void SearchField::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    // Drawn in the placeholder colour of the theme in use.
    if (event->type() == QEvent::PaletteChange)
        m_icon->setIcon(searchIcon(palette().color(QPalette::PlaceholderText)));
}

void SearchField::keyPressEvent(QKeyEvent* event)
{
    // An empty box leaves Escape to the window.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && !text().isEmpty()) {
        // clear() does not emit textEdited, so the empty text is copied to Nav by hand.
        clear();
        copyText(QString());
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void SearchField::copyText(const QString& text)
{
    if (m_nav.query() != text)
        m_nav.setQuery(text);
}

void SearchField::showQuery()
{
    if (text() != m_nav.query())
        setText(m_nav.query());
}

void SearchField::focusRequested()
{
    if (m_focus == m_nav.find())
        return;
    // Recorded even while the field is hidden, so a request made then does not take the focus
    // later.
    m_focus = m_nav.find();
    if (!isVisible())
        return;
    window()->activateWindow();
    setFocus(Qt::ShortcutFocusReason);
}
