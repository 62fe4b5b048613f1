#include "ui/Appearance.h"

#include "ui/MenuStyle.h"
#include "ui/Style.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace Appearance {

void apply(bool dark)
{
    // The platform's own style would mix its colours with ours; Fusion draws with the palette only.
    if (!qobject_cast<MenuStyle*>(QApplication::style()))
        QApplication::setStyle(new MenuStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    QApplication::setPalette(Style::applicationPalette(dark));
}

} // namespace Appearance
