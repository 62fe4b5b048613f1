#pragma once

#include <QPushButton>

// A button drawn as its text alone, in one of the system's tones: the accent for the buttons of a
// form, red for one that destroys, secondary for a quiet one. The colour is read at paint time.
class TextButton final : public QPushButton {
    Q_OBJECT

public:
    enum class Tone { accent, destructive, secondary };

    TextButton(Tone tone, const QString& text, QWidget* parent = nullptr);

    Tone tone() const { return m_tone; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    Tone m_tone;
    bool m_keyboardFocus = false;  // the focus came from the keyboard: show where it is
};
