#pragma once

#include <QAbstractButton>

// An on/off toggle: its text on the leading side, a switch on the trailing side, in the accent
// colour when on.
class SwitchButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit SwitchButton(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    bool m_keyboardFocus = false;  // the focus came from the keyboard: show where it is
};
