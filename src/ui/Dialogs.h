#pragma once

#include <QString>

#include <functional>
#include <optional>

class QMessageBox;
class QWidget;

// Gives a message box the look of an alert once its texts are set: its title in bold above the
// message, and the box sized to the texts. Qt makes a box as narrow as its title and wraps the
// message to that width in short lines, and a window manager then cuts the window's title in its
// title bar. Short texts stay on one line; longer ones wrap at a line of readable length.
void shapeAlert(QMessageBox& box);

// A confirmation over parent, window-modal, in the look of an alert: the title always shown, an
// optional message, one destructive button labelled action, and "Cancel", the default, which only
// closes it. confirmed runs when the destructive button is pressed. The box deletes itself when
// closed. Every confirmation of the app is one of these, so that all look and answer alike.
QMessageBox* openConfirmation(QWidget* parent, const QString& title, const std::optional<QString>& message,
                              const QString& action, std::function<void()> confirmed);
