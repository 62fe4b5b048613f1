#pragma once

#include <QString>

// The standard short text of an HTTP status, shown when a failed answer carries no detail of its
// own. Codes without a registered phrase get the name of their class; 0 (no HTTP answer at all)
// has a wording of its own.
QString httpStatusText(int status);
