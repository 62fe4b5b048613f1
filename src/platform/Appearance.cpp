#include "platform/Appearance.h"

#include "app/Style.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace Appearance {

void apply(bool dark)
{
    // The platform's own style would mix its colours with ours; Fusion draws with the palette only.
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(Style::applicationPalette(dark));
}

} // namespace Appearance
