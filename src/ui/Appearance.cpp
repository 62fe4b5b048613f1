#include "ui/Appearance.h"

#include "ui/IconStyle.h"
#include "ui/MenuStyle.h"
#include "ui/ScrollBarStyle.h"
#include "ui/Style.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace Appearance {

void apply(bool dark)
{
    // The platform's own style would mix its colours with ours; Fusion draws with the palette only.
    if (!qobject_cast<MenuStyle*>(QApplication::style())) {
        QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
        QApplication::setStyle(new MenuStyle(new ScrollBarStyle(new IconStyle(fusion))));
    }
    QApplication::setPalette(Style::applicationPalette(dark));
}

} // namespace Appearance
