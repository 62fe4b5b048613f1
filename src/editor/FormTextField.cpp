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
    // Beyond its most lines the field scrolls with the caret and the wheel, without a bar: a bar
    // that comes and goes narrows the text, which can wrap it onto a line more and keep the bar.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The card behind the field shows through.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(textInset);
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
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ContentsRectChange)
        fitHeight();
}

int FormTextField::linesHeight(int lines) const
{
    // A laid-out line is as high as the font, which may be more than its line spacing.
    const QFontMetricsF metrics(font());
    return int(std::ceil(lines * std::max(metrics.height(), metrics.lineSpacing()) + 2 * textInset));
}

void FormTextField::fitHeight()
{
    const int content = int(std::ceil(document()->size().height()));
    int height = std::max(content, linesHeight(m_leastLines));
    if (m_mostLines)
        height = std::min(height, linesHeight(*m_mostLines));
    const QMargins margins = contentsMargins();
    height += margins.top() + margins.bottom();
    if (height != this->height() || minimumHeight() != height)
        setFixedHeight(height);
}
