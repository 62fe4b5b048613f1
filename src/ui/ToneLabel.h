#pragma once

#include <QLabel>

// A label in one of the system's text tones. The colour is worked out again whenever the palette
// changes, so a switch between light and dark recolours it.
class ToneLabel final : public QLabel {
    Q_OBJECT

public:
    enum class Tone { label, secondary, destructive };

    explicit ToneLabel(Tone tone, QWidget* parent = nullptr);

    Tone tone() const { return m_tone; }
    void setTone(Tone tone);

protected:
    void changeEvent(QEvent* event) override;

private:
    void recolour();

    Tone m_tone;
};
