#pragma once

#include <QWidget>

class QAbstractButton;
class Store;

// The settings window's "General" tab: the dark theme, kept on this device.
class GeneralView final : public QWidget {
    Q_OBJECT

public:
    explicit GeneralView(Store& store, QWidget* parent = nullptr);

    QAbstractButton* darkThemeToggle() const { return m_darkTheme; }

private:
    Store& m_store;
    QAbstractButton* m_darkTheme;
};
