#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Whether a window's scene is active: the application is the active one and the window is shown
// and not minimised. Made for a window with track(); tests make a plain one and set it by hand.
class ScenePhase : public QObject {
    Q_OBJECT

public:
    explicit ScenePhase(QObject* parent = nullptr);

    // A phase that follows the application's state and the window's visibility; owned by the window.
    static ScenePhase* track(QWidget* window);

    bool active() const { return m_active; }
    // activeChanged only on a real change.
    void setActive(bool active);

Q_SIGNALS:
    void activeChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update();

    QPointer<QWidget> m_window;
    bool m_active = false;
};
