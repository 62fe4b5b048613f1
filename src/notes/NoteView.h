#pragma once

#include "notes/Note.h"
#include "notes/NoteLook.h"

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

    // Its blocks' preferred sizes put together; the height at a width is heightForWidth's.
    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    NoteLook m_look;
    QString m_note;
    QWidget* m_blocks = nullptr;
    bool m_pressed = false;
};

namespace NoteListView {

// Consecutive text lines of an item (its own text and continuation lines), or a nested list.
using Chunk = std::variant<QStringList, NoteList>;

std::vector<Chunk> chunks(const std::vector<NoteItem::Part>& parts);

} // namespace NoteListView
