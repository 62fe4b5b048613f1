#include "editor/FormTextField.h"

#include "api/TextRules.h"

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

namespace {

constexpr qreal documentMargin = 2;

} // namespace

FormTextField::FormTextField(int leastLines, std::optional<int> mostLines, QWidget* parent)
    : QTextEdit(parent)
    , m_leastLines(leastLines)
    , m_mostLines(mostLines)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(mostLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // The card behind the field shows through.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(documentMargin);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &FormTextField::fitHeight);
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (!m_setting)
            Q_EMIT edited();
    });
    fitHeight();
}

void FormTextField::setText(const QString& text)
{
    QScopedValueRollback setting(m_setting, true);
    m_given = text;
    setPlainText(text);
    m_givenRaw = document()->toRawText();
}

QString FormTextField::text() const
{
    const QString raw = document()->toRawText();
    if (raw == m_givenRaw)
        return m_given;
    return rawText();
}

QString FormTextField::rawText() const
{
    QString raw = document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, u'\n');
    return raw;
}

QSize FormTextField::sizeHint() const
{
    return QSize(120, height());
}

QSize FormTextField::minimumSizeHint() const
{
    return QSize(40, height());
}

void FormTextField::insertFromMimeData(const QMimeData* source)
{
    const QString pasted = source->hasText() ? source->text() : QString();
    if (!m_pasteKeepsLineBreaks || std::none_of(pasted.begin(), pasted.end(), isLineBreak)) {
        QTextEdit::insertFromMimeData(source);
        return;
    }
    // Document positions count each block break as one character, as the raw text does.
    const QTextCursor cursor = textCursor();
    const QString held = rawText();
    setText(held.left(cursor.selectionStart()) + pasted + held.mid(cursor.selectionEnd()));
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    setTextCursor(end);
    Q_EMIT edited();
}

void FormTextField::changeEvent(QEvent* event)
{
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitHeight();
}

int FormTextField::linesHeight(int lines) const
{
    return int(std::ceil(lines * QFontMetricsF(font()).lineSpacing() + 2 * documentMargin));
}

void FormTextField::fitHeight()
{
    const int content = int(std::ceil(document()->size().height()));
    int height = std::max(content, linesHeight(m_leastLines));
    if (m_mostLines)
        height = std::min(height, linesHeight(*m_mostLines));
    height += 2 * frameWidth();
    if (height != this->height() || minimumHeight() != height)
        setFixedHeight(height);
}
