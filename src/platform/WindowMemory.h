#pragma once

#include <QList>
#include <QRect>
#include <memory>
#include <optional>

class QSettings;

// The main window's frame as it was last seen: its geometry when not maximised, and whether it
// was maximised.
struct WindowFrame {
    QRect geometry;
    bool maximized = false;

    bool operator==(const WindowFrame&) const = default;
};

// The columns of the main window's split: the widths the sidebar and the inspector had when last
// shown (none: never changed), and whether the sidebar shows.
struct WindowColumns {
    std::optional<int> sidebarWidth;
    std::optional<int> inspectorWidth;
    bool sidebarShown = true;

    bool operator==(const WindowColumns&) const = default;
};

// What the desktop keeps of the main window from one run to the next, as the original platform kept
// a window's frame and its split view's columns by itself: in QSettings, in a group of its own
// ("window"), apart from the view state that UserDefaults keeps.
class WindowMemory final {
public:
    explicit WindowMemory(std::unique_ptr<QSettings> settings);
    ~WindowMemory();

    std::optional<WindowFrame> frame() const;
    void setFrame(const WindowFrame& frame);
    WindowColumns columns() const;
    void setColumns(const WindowColumns& columns);

private:
    std::unique_ptr<QSettings> m_settings;
};

// Where a window saved at `saved` opens again, given the available parts of the screens: on the
// first screen that shows enough of its top edge to grab it, shrunk and moved to lie within that
// screen; none (the default frame) when no screen does, as after a screen was unplugged.
std::optional<QRect> restoredGeometry(const QRect& saved, const QList<QRect>& available);
