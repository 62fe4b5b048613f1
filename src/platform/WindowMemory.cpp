#include "platform/WindowMemory.h"

#include <QSettings>
#include <algorithm>

namespace {

const QString group = QStringLiteral("window");
const QString geometryKey = QStringLiteral("geometry");
const QString maximizedKey = QStringLiteral("maximized");
const QString sidebarWidthKey = QStringLiteral("sidebarWidth");
const QString inspectorWidthKey = QStringLiteral("inspectorWidth");
const QString sidebarShownKey = QStringLiteral("sidebarShown");

// The strip along the top of a window that must show on a screen for it to be grabbed and moved:
// the title bar above it and the toolbar at its top.
constexpr int grabHeight = 24;
constexpr int grabWidth = 100;

std::optional<int> intValue(const QSettings& settings, const QString& key)
{
    bool ok = false;
    const int value = settings.value(key).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Writes the value unless the settings hold it already (an ini file gives its values back as
// text). Every start moves and sizes the window to the frame it had, and QSettings writes its file
// again, flushed to the disk, for any value set, even the same one, ahead of the first paint.
void setChanged(QSettings& settings, const QString& key, const QVariant& value)
{
    QVariant stored = settings.value(key);
    if (stored.isValid() && stored.convert(value.metaType()) && stored == value)
        return;
    settings.setValue(key, value);
}

} // namespace

WindowMemory::WindowMemory(std::unique_ptr<QSettings> settings)
    : m_settings(std::move(settings))
{
}

WindowMemory::~WindowMemory() = default;

std::optional<WindowFrame> WindowMemory::frame() const
{
    m_settings->beginGroup(group);
    const QRect geometry = m_settings->value(geometryKey).toRect();
    const bool maximized = m_settings->value(maximizedKey).toBool();
    m_settings->endGroup();
    if (!geometry.isValid())
        return std::nullopt;
    return WindowFrame{geometry, maximized};
}

void WindowMemory::setFrame(const WindowFrame& frame)
{
    m_settings->beginGroup(group);
    setChanged(*m_settings, geometryKey, frame.geometry);
    setChanged(*m_settings, maximizedKey, frame.maximized);
    m_settings->endGroup();
}

WindowColumns WindowMemory::columns() const
{
    m_settings->beginGroup(group);
    WindowColumns columns;
    columns.sidebarWidth = intValue(*m_settings, sidebarWidthKey);
    columns.inspectorWidth = intValue(*m_settings, inspectorWidthKey);
    columns.sidebarShown = m_settings->value(sidebarShownKey, true).toBool();
    m_settings->endGroup();
    return columns;
}

void WindowMemory::setColumns(const WindowColumns& columns)
{
    m_settings->beginGroup(group);
    const auto write = [this](const QString& key, const std::optional<int>& value) {
        if (value)
            setChanged(*m_settings, key, *value);
        else if (m_settings->contains(key))
            m_settings->remove(key);
    };
    write(sidebarWidthKey, columns.sidebarWidth);
    write(inspectorWidthKey, columns.inspectorWidth);
    setChanged(*m_settings, sidebarShownKey, columns.sidebarShown);
    m_settings->endGroup();
}

std::optional<QRect> restoredGeometry(const QRect& saved, const QList<QRect>& available)
{
    if (!saved.isValid())
        return std::nullopt;
    const QRect top(saved.x(), saved.y(), saved.width(), grabHeight);
    for (const QRect& screen : available) {
        const QRect shown = top.intersected(screen);
        if (shown.width() < std::min(grabWidth, saved.width()) || shown.height() < grabHeight)
            continue;
        const int width = std::min(saved.width(), screen.width());
        const int height = std::min(saved.height(), screen.height());
        // QRect::right() is one short of the edge; the arithmetic wants the edge itself.
        const int x = std::clamp(saved.x(), screen.x(), screen.x() + screen.width() - width);
        const int y = std::clamp(saved.y(), screen.y(), screen.y() + screen.height() - height);
        return QRect(x, y, width, height);
    }
    return std::nullopt;
}
