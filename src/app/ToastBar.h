#pragma once

#include "platform/ContinuousTimer.h"

#include <QObject>
#include <QUuid>
#include <QWidget>
#include <chrono>

class QToolButton;
class QVariantAnimation;
class Store;

// How long a toast stays: longer when it offers Undo, so there is time to reach the button.
std::chrono::milliseconds toastDuration(bool hasUndo);

// The toast's text held to one line: a text that goes on past a line break (a server's detail may)
// shows its first line and an ellipsis, as a one-line label does.
QString toastLine(const QString& text);

// The life of the Store's toast on screen: each new toast (a new id) gets its own full time, after
// which it is cleared unless another toast has replaced it meanwhile.
class ToastController final : public QObject {
    Q_OBJECT

public:
    explicit ToastController(Store& store, QObject* parent = nullptr);

    const ContinuousTimer& timer() const { return m_timer; }
    // What the timer does when the time is over; public so tests can end it without waiting.
    void expire();
    // Runs the toast's undo action, then removes the toast.
    void undo();

Q_SIGNALS:
    // Another toast is to be shown, or none.
    void shownChanged();

private:
    void toastChanged();

    Store& m_store;
    ContinuousTimer m_timer;
    QUuid m_shown;  // the id of the toast on screen; null with none
};

// The toast: a dark capsule with the text on one line and, when the toast can be undone, "Undo".
// Sits over the bottom edge of the main window; the window places it with place().
class ToastBar final : public QWidget {
    Q_OBJECT

public:
    static constexpr int bottomSpacing = 24;

    explicit ToastBar(Store& store, QWidget* parent);

    ToastController& controller() { return m_controller; }
    QToolButton* undoButton() const { return m_undo; }
    // The text as drawn, shortened to fit.
    QString shownText() const;
    // True while a toast is on screen; false as soon as it goes, while it fades out.
    bool showing() const { return m_showing; }

    // Centres the bar above the bottom edge of its parent, no wider than the parent allows.
    void place();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showToast();
    QRect capsuleRect() const;
    void layoutUndo();

    Store& m_store;
    ToastController m_controller;
    QToolButton* m_undo;
    QVariantAnimation* m_fade;
    QString m_text;
    bool m_showing = false;
};
