#pragma once

#include <QPushButton>

// The big buttons of the sign-in screen: a capsule as wide as the column, at least 39 high.
// Filled: the primary colour (dark in the light scheme, light in the dark one) behind a label in
// the opposite colour, at half opacity when disabled and 0.8 while pressed. Bordered: a faint fill
// behind a label in the primary colour.
class CapsuleButton final : public QPushButton {
    Q_OBJECT

public:
    enum class Look { filled, bordered };
    static constexpr int minimumHeight = 39;

    CapsuleButton(Look look, const QString& text, QWidget* parent = nullptr);

    Look look() const { return m_look; }
    // The opacity the button is drawn with in its current state.
    qreal opacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    Look m_look;
    bool m_keyboardFocus = false;  // the focus came from the keyboard: show where it is
};
