#pragma once

class QMessageBox;

// Gives a message box the look of an alert once its texts are set: its title in bold above the
// message, and the box sized to the texts. Qt makes a box as narrow as its title and wraps the
// message to that width in short lines, and a window manager then cuts the window's title in its
// title bar. Short texts stay on one line; longer ones wrap at a line of readable length.
void shapeAlert(QMessageBox& box);
