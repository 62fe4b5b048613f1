#include "ui/Dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <cmath>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Dialogs", text);
}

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

QMessageBox* openConfirmation(QWidget* parent, const QString& title, const std::optional<QString>& message,
                              const QString& action, std::function<void()> confirmed)
{
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    // Titles carry list names, which are the server's text and never markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(title);
    if (message) {
        box->setInformativeText(*message);
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            label->setTextFormat(Qt::PlainText);
    }
    QPushButton* destroy = box->addButton(action, QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    shapeAlert(*box);
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [destroy, confirmed = std::move(confirmed)](QAbstractButton* clicked) {
                         if (clicked == destroy && confirmed)
                             confirmed();
                     });
    box->open();
    return box;
}
