#pragma once

#include "api/Records.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// Data sets for the benchmarks, made in code: the same seed gives the same data on every run.
// Titles read like real tasks; a third of the tasks carry a note of up to a few hundred characters,
// some of them beyond ASCII; most tasks sit in one of twelve lists; dates are whole seconds.
QList<TaskItem> makeTasks(int count, int seed);

// The task views of a cache file: the tasks spread over twenty view keys ("inbox", "lists",
// "search", "done", "done:inbox", "done:1" to "done:3", "list:1" to "list:12"), each task in a
// view that fits it (done tasks in done views, list tasks in their list's view).
QMap<QString, QList<TaskItem>> makeViews(int count, int seed);

// The server summary that goes with those views: twelve lists, a revision, a day.
State benchState();

// A copy of the views in which no array is shared with the original, as views freshly read from
// disk or the server are. The store encodes again only views whose arrays changed since its last
// save: copies like these make it write the whole cache.
QMap<QString, QList<TaskItem>> unsharedCopy(const QMap<QString, QList<TaskItem>>& views);

// A note of that many UTF-16 units holding every block kind of the note dialect, in the proportions a
// long note has: mostly prose and lists, some code, quotes and a table, with inline markup and links.
QString mixedNote(int length);

// One page of the task listing as the server sends it: {"tasks":[...],"next_offset":...,"rev":...}.
QByteArray makePageJson(int count, int seed);

// The "views" member of a cache file holding makeViews(count, seed).
QByteArray makeViewsJson(int count, int seed);
