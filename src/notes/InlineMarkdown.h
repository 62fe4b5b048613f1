#pragma once

#include "notes/NoteLook.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>
#include <QUrl>

// One line of inline Markdown as runs of attributed text: the note renderer's text model.

struct InlineRun {
    QString text;
    bool emphasis = false;
    bool strong = false;
    bool code = false;
    bool strikethrough = false;
    QUrl link; // empty: not a link

    // A run of text without attributes.
    static InlineRun plain(QString text);

    bool sameAttributes(const InlineRun& other) const;

    friend bool operator==(const InlineRun&, const InlineRun&) = default;
};

// Maximal runs: neighbours never share all attributes, and no run is empty.
using InlineText = QList<InlineRun>;

// The inline rendering of one line: emphasis, strong, code, strikethrough and links. Only
// http, https and mailto addresses stay links; a bare web address shows as its host and " ↗".
InlineText inlineText(const QString& line);

// inlineText of each line, joined by line feeds.
InlineText inlineLines(const QStringList& lines);

// Compiles the patterns inline markup is read with now (part of compileNotePatterns).
void compileInlinePatterns();

// The format a run is drawn with over a base font: code on the subtle fill, links in the
// accent colour and carrying their address as the anchor.
QTextCharFormat inlineFormat(const InlineRun& run, const QFont& base, const NoteLook& look, bool dark);
