#include "ui/Dialogs.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <algorithm>
#include <cmath>

namespace {

// The narrowest and the widest line of an alert's texts.
constexpr int leastWidth = 260;
constexpr int lineLimit = 380;
// Beside the window's title, the window manager's buttons and margins in its title bar.
constexpr int titleBarRoom = 140;

// The width of the label's longest line, with a little to spare: a label laid out at exactly its
// text's advance can still wrap the last word on the rounding of its glyphs.
int naturalWidth(const QLabel& label)
{
    const QFontMetricsF metrics(label.font());
    qreal widest = 0;
    for (const QString& line : label.text().split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return int(std::ceil(widest)) + 8;
}

} // namespace

void shapeAlert(QMessageBox& box)
{
    auto* title = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* message = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    if (!title)
        return;
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    // Title bars set their text in bold, a little larger than the application's.
    QFont titleBarFont = QApplication::font();
    titleBarFont.setBold(true);
    int width = QFontMetrics(titleBarFont).horizontalAdvance(box.windowTitle()) * 5 / 4 + titleBarRoom;
    width = std::max(width, naturalWidth(*title));
    if (message && !message->text().isEmpty())
        width = std::max(width, naturalWidth(*message));
    // The message takes the title's width: both labels share the box's column.
    title->setMinimumWidth(std::clamp(width, leastWidth, lineLimit));
}
