#pragma once

#include <QMainWindow>

class FocusedValues;
class ScenePhase;

// The one main window ("main", the name by which the widening finds it again). Its content is
// swapped whole, by replacing the central widget, so that the window takes the minimum size of
// the content it shows and no other.
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int defaultWidth = 1000;
    static constexpr int defaultHeight = 680;

    explicit MainWindow(QWidget* parent = nullptr);

    FocusedValues& focusedValues() const { return *m_values; }
    ScenePhase& phase() const { return *m_phase; }

    // Shows content in place of the current one. The old content is hidden at once and deleted
    // once the event in progress is over, since it may be the one whose action led here.
    void setContent(QWidget* content);

Q_SIGNALS:
    void closed();
    // Moved, resized, maximised or restored: what the window system keeps for the next run.
    void frameChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    FocusedValues* m_values;
    ScenePhase* m_phase;
};
