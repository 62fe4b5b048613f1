/*
 * Produces the cache's JSON by joining bytes kept from the previous call with fresh encodings of
 * what changed. encode takes a whole view over when its array is still shared, and otherwise has
 * encodeView match tasks by id and copy the bytes of equal ones. The results become the basis of
 * the next call, and views no longer passed in are dropped.
 */
#include "store/KeptEncoder.h"

#include "api/Json.h"
#include "api/RecordsJson.h"

namespace {

bool sharesArray(const QList<TaskItem>& a, const QList<TaskItem>& b)
{
    // Compares addresses, not tasks: equal lists in separate arrays answer false, which costs a
    // pass through encodeView but changes no bytes.
    return a.size() == b.size() && a.constData() == b.constData();
}

}  // namespace

KeptEncoder::EncodedView KeptEncoder::encodeView(const QList<TaskItem>& tasks, const EncodedView* earlier)
{
    // Where each task was last time. A check-off or a move shifts the tasks after it by one, so
    // the place the previous task's shift predicts is tried first; the index of ids is built only
    // when that guess misses.
    QHash<QUuid, qsizetype> earlierIndex;
    qsizetype shift = 0;
    const auto findEarlier = [&](qsizetype at, const QUuid& id) -> std::optional<qsizetype> {
        const qsizetype guess = at + shift;
        if (guess >= 0 && guess < earlier->tasks.size() && earlier->tasks[guess].id == id)
            return guess;
        if (earlierIndex.isEmpty()) {
            earlierIndex.reserve(earlier->tasks.size());
            for (qsizetype i = 0; i < earlier->tasks.size(); ++i)
                earlierIndex.insert(earlier->tasks[i].id, i);
        }
        const auto found = earlierIndex.constFind(id);
        if (found == earlierIndex.cend())
            return std::nullopt;
        // From a, b, c, d to a, c, d: c at 1 misses, is found at 2 and sets the shift to 1, so d
        // at 2 is guessed at 3 and hits.
        shift = *found - at;
        return *found;
    };

    EncodedView encoded{tasks, {}, {}};
    encoded.ends.reserve(size_t(tasks.size()));
    if (earlier)
        encoded.bytes.reserve(earlier->bytes.size() + 1024);
    json::Writer writer(encoded.bytes);
    writer.beginArray();
    for (qsizetype at = 0; at < tasks.size(); ++at) {
        const TaskItem& task = tasks[at];
        const std::optional<qsizetype> index = earlier ? findEarlier(at, task.id) : std::nullopt;
        if (earlier && index && earlier->tasks[*index] == task) {
            // In “[A,BB]” the ends are 2 and 5. The second task begins at 2 + 1 = 3, past the
            // comma, and is 5 - 3 = 2 bytes long; the first begins at 1, past the bracket.
            const qsizetype begin = *index == 0 ? 1 : earlier->ends[size_t(*index) - 1] + 1;
            writer.writeEncoded(QByteArrayView(earlier->bytes).sliced(begin, earlier->ends[size_t(*index)] - begin));
        } else {
            writer.write(task);
        }
        encoded.ends.push_back(encoded.bytes.size());
    }
    writer.endArray();
    return encoded;
}

const QByteArray& KeptEncoder::encode(const std::optional<State>& state, const QMap<QString, QList<TaskItem>>& views)
{
    QHash<QString, EncodedView> current;
    current.reserve(views.size());
    qsizetype size = 64;
    for (auto view = views.cbegin(); view != views.cend(); ++view) {
        // m_views is replaced below, so an unchanged view's encoding is moved over, not copied.
        const auto earlier = m_views.find(view.key());
        EncodedView encoded;
        if (earlier == m_views.end())
            encoded = encodeView(view.value(), nullptr);
        else if (sharesArray(earlier->tasks, view.value()))
            encoded = std::move(*earlier);
        else
            encoded = encodeView(view.value(), &*earlier);
        size += view.key().size() * 6 + encoded.bytes.size() + 8;
        current.insert(view.key(), std::move(encoded));
    }
    m_views = std::move(current);

    m_out.resize(0);
    m_out.reserve(size + (state ? 4096 : 0));
    json::Writer writer(m_out);
    writer.beginObject();
    writer.field("state", state);
    writer.key("views");
    writer.beginObject();
    // Walks the map and not m_views, because a QHash has no fixed order and the output must list
    // the views in key order. The loop above gave each key an entry, so the lookup finds one.
    for (auto view = views.cbegin(); view != views.cend(); ++view) {
        writer.rawKey(view.key());
        writer.writeEncoded(m_views.constFind(view.key())->bytes);
    }
    writer.endObject();
    writer.endObject();
    return m_out;
}

void KeptEncoder::clear()
{
    m_views.clear();
    // The reference that encode returned is to this array, so those bytes go too.
    m_out = QByteArray();
}
