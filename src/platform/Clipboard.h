#pragma once

#include <QString>

// The desktop's clipboard (the general pasteboard).
namespace Clipboard {

// Replaces whatever the clipboard held by the text alone.
void copyText(const QString& text);

} // namespace Clipboard
