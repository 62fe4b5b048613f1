#pragma once

#include <QTimer>
#include <QWidget>

// The small spinning indicator that stands where a button is while its work runs.
class BusyIndicator final : public QWidget {
    Q_OBJECT

public:
    static constexpr int side = 18;

    explicit BusyIndicator(QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(side, side); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer m_turn;
    int m_step = 0;
};
