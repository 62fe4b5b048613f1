#pragma once

#include "api/Records.h"
#include "editor/EditorRules.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class FormTextField;
class ListPicker;
class NoteView;
class QLabel;
class QMessageBox;
class QPushButton;
class QScrollArea;
class Store;

// The task editor of the main window's inspector, for one task: the task's list as a row of chips,
// its title, its note (rendered until it is clicked, then its text), and Delete. Typing changes
// only the form; it saves at a few moments (the focus moves, saveNow changes, the form goes away,
// a move begins) and then sends only the fields really changed, in one update through the Store. A
// note over 10,000 Unicode scalars is never sent: it stays on this device as the task's draft, with
// a warning, until it is shortened. Changes of the task from the server reach only the fields that
// are not being edited.
class EditorForm final : public QWidget {
    Q_OBJECT

public:
    // saveNow: a change of it makes the form save (the main window passes 0); onMove runs after the
    // task moved to another list; deleted after the task was deleted from the form.
    EditorForm(Store& store, TaskItem task, int saveNow, std::function<void()> onMove, std::function<void()> deleted,
               QWidget* parent = nullptr);

    // The task the form was opened for; it stands in for the task once the cache no longer has it.
    const TaskItem& task() const { return m_task; }

    void setSaveNow(int saveNow);
    // Sends what changed since the last save, keeps or drops the note's draft; doing it twice
    // sends nothing the second time.
    void save();
    // The list picker's choice: saves, moves the task and says where to; nothing for its own list.
    void move(std::optional<qint64> listId);

    const QString& title() const { return m_title; }
    const QString& note() const { return m_note; }
    const EditBase& base() const { return m_base; }
    bool editingNote() const { return m_editingNote; }

    QWidget* listSection() const { return m_listSection; }
    ListPicker* listPicker() const { return m_picker; }
    FormTextField* titleField() const { return m_titleField; }
    QLabel* noteWarning() const { return m_warning; }
    NoteView* noteView() const { return m_noteView; }
    FormTextField* noteField() const { return m_noteField; }
    QPushButton* deleteButton() const { return m_delete; }
    QMessageBox* deleteConfirmation() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void load();
    std::optional<TaskItem> cachedCopy() const;
    TaskItem liveCopy() const;
    std::optional<EditorField> focusedField() const;

    void setTitle(const QString& title);
    void setNote(const QString& note);
    void titleEdited();
    void endTitleLine();
    void noteEdited();
    void focusMoved();
    void taskChanged();
    void showListSection();
    void showNote();
    void editNote();
    void keepCaretVisible(QWidget* field);
    void askDelete();
    void confirmDelete();
    void recolour();

    Store& m_store;
    const TaskItem m_task;
    int m_saveNow;
    std::function<void()> m_onMove;
    std::function<void()> m_deleted;

    QString m_title;
    QString m_note;
    EditBase m_base;
    bool m_gone = false;
    bool m_editingNote = false;
    std::optional<EditorField> m_field;
    TaskItem m_seen;  // the live copy as last seen, so that only a change of it is taken

    QScrollArea* m_scroll;
    QLabel* m_listHeader;
    QWidget* m_listSection;
    ListPicker* m_picker;
    FormTextField* m_titleField;
    QLabel* m_warning;
    NoteView* m_noteView;
    FormTextField* m_noteField;
    QPushButton* m_delete;
    QPointer<QMessageBox> m_confirm;
};
