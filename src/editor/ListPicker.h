#pragma once

#include "api/Records.h"

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class Store;

// One chip of the list picker: the Inbox (no list id) or one list.
struct PickerChip {
    QString text;
    QString identifier;  // "list-Inbox", or "list-" followed by the list's name as it is
    std::optional<qint64> listId;
    bool highlighted = false;

    bool operator==(const PickerChip&) const = default;
};

// The Inbox chip, then one chip per list of the state in its order (none without a state). The
// chip of selected is highlighted (none: the Inbox); an id no list has highlights nothing.
QList<PickerChip> pickerChips(const std::optional<State>& state, std::optional<qint64> selected);

// A small capsule button with its text in the subheadline font: accent text on an accent tint
// when highlighted, the primary colour on the subtle fill otherwise. Its text wraps when it is
// offered less than its ideal width. A highlighted chip reads as checked to assistive tools;
// clicking never toggles it, its owner decides.
class ListChip final : public QAbstractButton {
    Q_OBJECT

public:
    explicit ListChip(const PickerChip& chip, QWidget* parent = nullptr);

    std::optional<qint64> listId() const { return m_listId; }
    bool highlighted() const { return isChecked(); }
    void setHighlighted(bool highlighted) { setChecked(highlighted); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    int textWidth() const;

    std::optional<qint64> m_listId;
};

// The row of chips at the top of the task editor: the Inbox and every list of the account,
// wrapping onto more rows in a narrow column. A click on any chip, the highlighted one too, hands
// its list to pick (none for the Inbox).
class ListPicker final : public QWidget {
    Q_OBJECT

public:
    using Pick = std::function<void(std::optional<qint64> listId)>;

    ListPicker(Store& store, std::optional<qint64> selected, Pick pick, QWidget* parent = nullptr);

    std::optional<qint64> selected() const { return m_selected; }
    void setSelected(std::optional<qint64> selected);

    QList<ListChip*> chips() const { return m_chips; }

private:
    void showChips();

    Store& m_store;
    std::optional<qint64> m_selected;
    Pick m_pick;
    QList<ListChip*> m_chips;
    QList<PickerChip> m_shown;  // what the chips show, so that an unchanged row keeps its buttons
};
