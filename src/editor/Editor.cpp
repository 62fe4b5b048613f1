#include "editor/Editor.h"

#include "store/Store.h"
#include "ui/Style.h"

#include <QLabel>
#include <QVBoxLayout>

EditorForm::EditorForm(Store& store, TaskItem task, int saveNow, std::function<void()> onMove,
                       std::function<void()> deleted, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_task(std::move(task))
    , m_saveNow(saveNow)
    , m_onMove(std::move(onMove))
    , m_deleted(std::move(deleted))
    , m_title(new QLabel(this))
{
    setObjectName(QStringLiteral("editorForm"));
    m_title->setObjectName(QStringLiteral("editorTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setFont(Style::systemFont(Style::bodySize + 4, QFont::DemiBold));
    m_title->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(m_title);
    layout->addStretch(1);

    connect(&store, &Store::viewsChanged, this, &EditorForm::showTask);
    showTask();
}

void EditorForm::showTask()
{
    if (std::optional<TaskItem> current = m_store.taskByID(m_task.id))
        m_task = std::move(*current);
    m_title->setText(m_task.title);
}
