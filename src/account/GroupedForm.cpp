/*
 * Builds form sections from ordinary layouts and paints their backgrounds by hand. A row added to
 * a section becomes a child of its card, and the card works out its dividers from the rows'
 * positions at every paint, so no divider has to be kept in step when rows come, go or hide.
 * Header and footer are labels that take up room only while they show something. Colours are
 * chosen during painting as well, from the palette of that moment.
 */
#include "account/GroupedForm.h"

#include "ui/Style.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int cardRadius = 10;
// Applied above and below every row, so two neighbouring rows lie twice this far apart and the
// divider has its place in the middle.
constexpr int rowPadding = 10;
// Shared by rows, dividers, header and footer, so that their left edges line up.
constexpr int sidePadding = 12;
constexpr int sectionSpacing = 18;

}  // namespace

// The card behind a section's rows, with a divider between every two rows.
class FormSection::Card final : public QWidget {
public:
    explicit Card(QWidget* parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = Style::isDark(palette());
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::card(dark));
        painter.drawRoundedRect(QRectF(rect()), cardRadius, cardRadius);
        // Smoothing serves the rounded corners only; a one-pixel line at whole coordinates would
        // be smeared over two pixel rows.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(SystemColor::separator(dark));
        QWidget* previous = nullptr;
        // Direct children only, or widgets inside a row would count as rows. They come in the
        // order they were added, which is also the layout's order.
        for (QWidget* row : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!row->isVisible())
                continue;
            // A divider is drawn only once an earlier visible row is known, so none stands above
            // the first row and a hidden row leaves no double line.
            if (previous) {
                // The middle of the gap: a row ending at 39 and the next starting at 60 leave
                // pixels 40 to 59 free, and (39 + 60) / 2 + 1 gives 50.
                const int y = (previous->geometry().bottom() + row->geometry().top()) / 2 + 1;
                painter.drawLine(sidePadding, y, width() - sidePadding, y);
            }
            previous = row;
        }
    }
};

FormSection::FormSection(QWidget* parent)
    : QWidget(parent)
    , m_header(new ToneLabel(ToneLabel::Tone::secondary, this))
    , m_card(new Card(this))
    , m_rows(new QVBoxLayout(m_card))
    , m_footer(new ToneLabel(ToneLabel::Tone::secondary, this))
{
    for (ToneLabel* label : {m_header, m_footer}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setFont(Style::subheadlineFont());
        label->setContentsMargins(sidePadding, 0, sidePadding, 0);
        // Hidden until it has text: a box layout leaves out hidden widgets together with their
        // spacing.
        label->hide();
    }
    m_rows->setContentsMargins(sidePadding, rowPadding, sidePadding, rowPadding);
    m_rows->setSpacing(2 * rowPadding);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_header);
    layout->addWidget(m_card);
    layout->addWidget(m_footer);
}

void FormSection::setHeader(const QString& text)
{
    m_header->setText(text);
    m_header->setVisible(!text.isEmpty());
}

void FormSection::setFooter(const QString& text, ToneLabel::Tone tone)
{
    // Undoes what setFooterLink sets. Without this, a footer that was a link before would still
    // read its new text as markup and react to the mouse.
    m_footer->setTextFormat(Qt::PlainText);
    m_footer->setTextInteractionFlags(Qt::NoTextInteraction);
    m_footer->setTone(tone);
    m_footer->setText(text);
    m_footer->setVisible(!text.isEmpty());
}

void FormSection::setFooterLink(const QString& linkText)
{
    // Resets the tone too, since an earlier setFooter may have left it red.
    m_footer->setTone(ToneLabel::Tone::secondary);
    m_footer->setTextFormat(Qt::RichText);
    // The label never opens the link itself; whoever listens to linkActivated decides.
    m_footer->setOpenExternalLinks(false);
    m_footer->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Escaped because the label reads rich text here: a "&" or "<" in linkText would otherwise act
    // as markup. The "#" is only a placeholder target.
    m_footer->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(linkText.toHtmlEscaped()));
    m_footer->setVisible(true);
}

void FormSection::addRow(QWidget* row)
{
    // The card owns the row from here on and finds it among its children when painting.
    row->setParent(m_card);
    m_rows->addWidget(row);
}

void FormSection::setCardVisible(bool visible)
{
    // Header and footer keep their own visibility, so a section can stand as text alone.
    m_card->setVisible(visible);
}

GroupedForm::GroupedForm(QWidget* parent)
    : QWidget(parent)
    , m_sections(new QVBoxLayout(this))
{
    m_sections->setContentsMargins(20, 20, 20, 20);
    m_sections->setSpacing(sectionSpacing);
    // Sections from the top; what is left of a taller page stays empty below them.
    m_sections->setAlignment(Qt::AlignTop);
}

FormSection* GroupedForm::addSection()
{
    // The form owns the section; the caller gets a pointer for filling it and must not delete it.
    auto* section = new FormSection(this);
    m_sections->addWidget(section);
    return section;
}

void GroupedForm::setFillsPage(bool fills)
{
    m_fillsPage = fills;
    update();
}

void GroupedForm::paintEvent(QPaintEvent*)
{
    // Nothing is painted here unless asked, so the form stands on whatever lies behind it.
    if (!m_fillsPage)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), Palette::page(Style::isDark(palette())));
}
