#pragma once

#include "notes/Note.h"
#include "notes/NoteLook.h"

#include <QList>
#include <QWidget>

#include <variant>
#include <vector>

// A task's note rendered read-only. The whole rendering is one tap target: a click anywhere
// but on a link emits `tapped` (the editor then switches to editing the note text); a click on
// a link opens it through the URL opener.
class NoteView : public QWidget {
    Q_OBJECT

public:
    explicit NoteView(NoteLook look, QWidget* parent = nullptr);

    QString note() const { return m_note; }
    void setNote(const QString& note);

    // In a scroll area, a long note is built only near the part in view: the other blocks stand in
    // at an estimated height and are built as they come near it. Set before the note.
    void setBuildsInView(bool inView);

    // Its blocks' preferred sizes put together; the height at a width is heightForWidth's.
    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void buildInView();
    void scheduleBuild();

    NoteLook m_look;
    QString m_note;
    QWidget* m_blocks = nullptr;
    bool m_pressed = false;
    bool m_buildsInView = false;
    QList<QWidget*> m_slots;  // the blocks standing in or built, when building in view
    bool m_buildScheduled = false;
    bool m_building = false;
    bool m_watchesScroll = false;
};

namespace NoteListView {

// Consecutive text lines of an item (its own text and continuation lines), or a nested list.
using Chunk = std::variant<QStringList, NoteList>;

std::vector<Chunk> chunks(const std::vector<NoteItem::Part>& parts);

// The room after a number or bullet, before the item's text.
inline constexpr int markerGap = 6;
// The width of a marker's text with its digits as tabular figures: each as wide as the widest
// digit, so that "10." and "11." take the same room.
qreal markerWidth(const QFont& font, const QString& text);

// Which edges of a sideways scroller cut its content, at a scrolled distance out of a maximum.
struct CutEdges {
    bool leading = false;
    bool trailing = false;

    bool operator==(const CutEdges&) const = default;
};
CutEdges cutEdges(int value, int maximum);

} // namespace NoteListView
