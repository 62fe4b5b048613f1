#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

// The fonts and colours a rendered note is drawn with. The application's palette and type sizes
// belong to the layer that draws every page; it fills this in, and the note renderer only places
// what it is given. Colours take the appearance, read from a widget's palette at paint time, so a
// theme switch recolours a note on its next paint.
struct NoteLook {
    QFont body;       // paragraphs, list items and their markers
    QFont heading;    // headings of every level
    QFont tableHead;  // a table's header cells
    QFont tableCell;  // a table's other cells
    QFont code;       // code blocks; inline code takes this font's families at the size around it
    int checkBoxSize = 0;  // the diameter of a task list's check circle

    bool (*isDark)(const QPalette& palette) = nullptr;
    QColor (*label)(bool dark) = nullptr;
    QColor (*secondaryLabel)(bool dark) = nullptr;  // the text of quotes
    QColor (*tertiaryLabel)(bool dark) = nullptr;   // a quote's bar, an open check circle
    QColor (*subtleFill)(bool dark) = nullptr;      // behind code
    QColor (*separator)(bool dark) = nullptr;       // between table rows
    QColor (*accent)(bool dark) = nullptr;          // links, a ticked check circle
};
