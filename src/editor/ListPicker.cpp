/*
 * Shows the Inbox and the lists of the Store's state as chips and reports the one clicked.
 * pickerChips turns state and selection into plain values; showChips compares them with those last
 * shown and then does nothing, moves the highlight or rebuilds the ListChip buttons, which a
 * FlowRow places. It runs at construction, on each stateChanged and when setSelected brings a new
 * selection. A click leaves m_selected alone: it passes the chip's list id to m_pick, and the
 * selection changes through setSelected.
 */
#include "editor/ListPicker.h"

#include "editor/FlowRow.h"
#include "store/Store.h"
#include "ui/Style.h"

#include <QPainter>
#include <cmath>
#include <QStyleOptionFocusRect>

namespace {

constexpr int chipSpacing = 8;
constexpr int rowPadding = 6;
constexpr int chipPadding = 10;
constexpr int chipMinHeight = 26;
constexpr float highlightOpacity = 0.12f;

QFont chipFont()
{
    return Style::systemFont(Style::subheadlineSize, QFont::DemiBold);
}

QColor withOpacity(QColor colour, float opacity)
{
    // Scales the alpha the colour already has: 0.5 at an opacity of 0.12 becomes 0.06.
    colour.setAlphaF(colour.alphaF() * opacity);
    return colour;
}

} // namespace

QList<PickerChip> pickerChips(const std::optional<State>& state, std::optional<qint64> selected)
{
    // The Inbox has no list id and is highlighted when nothing is selected. While there is no
    // state it is the only chip, so a selected list then has no highlighted chip.
    QList<PickerChip> chips{{ListPicker::tr("Inbox"), QStringLiteral("list-Inbox"), std::nullopt, !selected}};
    if (!state)
        return chips;
    for (const TaskList& list : state->lists)
        chips.append({list.name, QStringLiteral("list-") + list.name, list.id, selected == list.id});
    return chips;
}

ListChip::ListChip(const PickerChip& chip, QWidget* parent)
    : QAbstractButton(parent)
    , m_listId(chip.listId)
{
    setObjectName(chip.identifier);
    setText(chip.text);
    setAccessibleName(chip.text);
    setFont(chipFont());
    setCheckable(true);
    setChecked(chip.highlighted);
    // A click must not take the focus from the text being edited; Tab still reaches the chips.
    setFocusPolicy(Qt::TabFocus);
    // Not Fixed: a fixed policy would hold the chip at its one-line size when its text wraps.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int ListChip::textWidth() const
{
    // Rounded up so that the text fits its own hint: an advance of 50.2 gives 51, and a chip 71
    // wide with its padding.
    return int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
}

QSize ListChip::sizeHint() const
{
    return QSize(textWidth() + 2 * chipPadding, std::max(chipMinHeight, QFontMetrics(font()).height()));
}

QSize ListChip::minimumSizeHint() const
{
    return QSize(2 * chipPadding, chipMinHeight);
}

bool ListChip::hasHeightForWidth() const
{
    return true;
}

int ListChip::heightForWidth(int width) const
{
    // The very tall rectangle leaves the height unbounded, so only the width forces wrapping. At
    // least 1 remains for the text when the chip is narrower than its padding.
    const QRect wrapped = QFontMetrics(font()).boundingRect(QRect(0, 0, std::max(1, width - 2 * chipPadding), 1 << 20),
                                                           Qt::TextWordWrap, text());
    return std::max(chipMinHeight, wrapped.height());
}

void ListChip::paintEvent(QPaintEvent*)
{
    const bool dark = Style::isDark(palette());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect());
    // Half the shorter side gives round ends on a one-line chip and stays within bounds on a tall,
    // wrapped one.
    const qreal radius = std::min(area.width(), area.height()) / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(highlighted() ? withOpacity(SystemColor::accent(dark), highlightOpacity) : Palette::subtleFill(dark));
    painter.drawRoundedRect(area, radius, radius);
    if (isDown()) {
        painter.setBrush(withOpacity(SystemColor::label(dark), 0.08f));
        painter.drawRoundedRect(area, radius, radius);
    }
    if (hasFocus()) {
        painter.setPen(QPen(SystemColor::accent(dark), 2));
        painter.setBrush(Qt::NoBrush);
        // The 2-wide pen is centred on its path, so an inset of 1 keeps the whole ring inside the
        // chip, where it is not clipped.
        painter.drawRoundedRect(area.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
    painter.setPen(highlighted() ? SystemColor::accent(dark) : Palette::label(dark));
    painter.setFont(font());
    // Wrapped only when narrower than the text: the wrapping measure rounds differently and would
    // break a text that just fits.
    const QRect textArea = rect().adjusted(chipPadding, 0, -chipPadding, 0);
    const int wrap = textArea.width() < textWidth() ? Qt::TextWordWrap : 0;
    painter.drawText(textArea, Qt::AlignCenter | wrap, text());
}

ListPicker::ListPicker(Store& store, std::optional<qint64> selected, Pick pick, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_selected(selected)
    , m_pick(std::move(pick))
{
    setObjectName(QStringLiteral("listPicker"));
    auto* layout = new FlowRow(chipSpacing, this);
    layout->setContentsMargins(0, rowPadding, 0, rowPadding);
    connect(&store, &Store::stateChanged, this, &ListPicker::showChips);
    showChips();
}

void ListPicker::setSelected(std::optional<qint64> selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    showChips();
}

void ListPicker::showChips()
{
    const QList<PickerChip> chips = pickerChips(m_store.state(), m_selected);
    // The state can change without touching the lists; leaving the buttons alone then keeps a
    // chip's keyboard focus and pressed state.
    if (chips == m_shown)
        return;
    // True when the chips differ at most in their highlight. A renamed, added, removed or
    // reordered list makes it false and leads to a rebuild.
    const auto sameRow = [&] {
        if (chips.size() != m_shown.size())
            return false;
        for (qsizetype i = 0; i < chips.size(); ++i) {
            if (chips[i].text != m_shown[i].text || chips[i].listId != m_shown[i].listId)
                return false;
        }
        return true;
    };
    if (sameRow()) {
        // m_chips and m_shown run in parallel, one button for each value, so an index found equal
        // above fits both.
        for (qsizetype i = 0; i < chips.size(); ++i)
            m_chips[i]->setHighlighted(chips[i].highlighted);
        m_shown = chips;
        return;
    }
    // A chip may be the one whose click led here: it goes once that click is over.
    for (ListChip* old : std::as_const(m_chips)) {
        // Taken out of the layout and hidden at once, the old chips use no room beside the new
        // ones while they wait for deletion.
        layout()->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    m_chips.clear();
    for (const PickerChip& chip : chips) {
        auto* button = new ListChip(chip, this);
        // The id is copied into the handler, because chip refers to a list that ends with this
        // call.
        connect(button, &QAbstractButton::clicked, this, [this, listId = chip.listId] {
            if (m_pick)
                m_pick(listId);
        });
        layout()->addWidget(button);
        m_chips.append(button);
    }
    // Recorded together with the new buttons, as the next comparison relies on m_shown describing
    // m_chips.
    m_shown = chips;
}
