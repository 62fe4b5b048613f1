#pragma once

#include <QProxyStyle>

// The pictures Fusion would take from the desktop's icon theme, where the shell shows one: none
// on the buttons of dialogs (a theme gives "Cancel" a picture and "Delete" none, so one row mixes
// two looks), none beside the text of a message box, and our own clear mark in text fields. A
// desktop without an icon theme would otherwise show Qt's fallback pictures. The extension button
// of tool and menu bars keeps Qt's own picture, read without guessing its format.
class IconStyle final : public QProxyStyle {
    Q_OBJECT

public:
    explicit IconStyle(QStyle* base);

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
