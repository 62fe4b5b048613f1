#pragma once

#include "api/Records.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>
#include <vector>

// Encodes the cache record as json::encode does, byte for byte, but encodes again only what
// changed since the last call. A check-off edits three or four of the cached views, and in each
// of them one task: encoding every task again would spend most of a frame on tasks nobody touched.
//
// A view counts as unchanged while it still shares its array with the copy kept here. Keeping that
// copy is what makes the test sound: the array cannot be freed and its address reused while this
// object holds it, and any edit of the Store's view detaches from it first. Within a view that
// changed, a task equal to the one of the same id last time reuses its bytes.
class KeptEncoder {
public:
    // The bytes of json::encode(Store::Kept{state, views}). Valid until the next call.
    const QByteArray& encode(const std::optional<State>& state, const QMap<QString, QList<TaskItem>>& views);

    // Lets go of everything held, as when the data in memory is dropped.
    void clear();

private:
    struct EncodedView {
        QList<TaskItem> tasks;
        QByteArray bytes;  // the JSON array
        std::vector<qsizetype> ends;  // where each task's bytes end; the next begin after a comma
    };

    static EncodedView encodeView(const QList<TaskItem>& tasks, const EncodedView* earlier);

    QHash<QString, EncodedView> m_views;
    QByteArray m_out;  // kept between calls, so that its pages are not mapped afresh each time
};
