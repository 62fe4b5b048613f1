#include "editor/Editor.h"

#include "editor/FormTextField.h"
#include "editor/ListPicker.h"
#include "notes/NoteView.h"
#include "store/Store.h"
#include "ui/Dialogs.h"
#include "ui/Style.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int pagePadding = 12;
constexpr int sectionSpacing = 14;
constexpr int sectionRadius = 10;
constexpr int rowPadding = 10;
constexpr int rowSpacing = 6;
constexpr int leastNoteHeight = 48;

// A container's preferred size without the height at that width that Qt would lay out for it: the
// preferred width of a rendered note's wrapped text is its unwrapped width, and laying a long note
// out once more at that width costs more than its real layouts. Heights come from heightForWidth.
QSize preferredSize(const QWidget& box)
{
    const QMargins margins = box.contentsMargins();
    return box.layout()->sizeHint() + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

// The form's background, read at paint time so that a theme switch recolours it. A click on it
// takes the focus from the fields, as a click beside a text field does.
class FormPage final : public QWidget {
public:
    explicit FormPage(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setFocusPolicy(Qt::ClickFocus);
    }

    QSize sizeHint() const override { return preferredSize(*this); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), Palette::page(Style::isDark(palette())));
    }
};

// The form's scroller. It takes the room the inspector gives it: asked for a size of its own it
// would ask its content, whose size at the ideal width of every text means laying out a long note
// at a width it never has.
class FormScroller final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override { return QSize(240, 320); }
};

// One section of the grouped form: a rounded card.
class FormSection final : public QWidget {
public:
    explicit FormSection(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(rowPadding, rowSpacing, rowPadding, rowSpacing);
        layout->setSpacing(rowSpacing);
    }

    QVBoxLayout* rows() const { return static_cast<QVBoxLayout*>(layout()); }

    QSize sizeHint() const override { return preferredSize(*this); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::card(Style::isDark(palette())));
        painter.drawRoundedRect(QRectF(rect()), sectionRadius, sectionRadius);
    }
};

// The hairline between two rows of a section.
class RowDivider final : public QWidget {
public:
    explicit RowDivider(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), SystemColor::separator(Style::isDark(palette())));
    }
};

const QString editAction()
{
    return EditorForm::tr("Edit");
}

// The rendered note is one element for assistive tools, named "Notes", whose one action, "Edit",
// does what a click does.
class RenderedNoteAccessible final : public QAccessibleWidget {
public:
    explicit RenderedNoteAccessible(QWidget* note)
        : QAccessibleWidget(note, QAccessible::Grouping, EditorForm::tr("Notes"))
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return EditorForm::tr("Notes");
        if (kind == QAccessible::Help || kind == QAccessible::Description)
            return EditorForm::tr("Edit");
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override { return {editAction()}; }

    void doAction(const QString& name) override
    {
        if (name == editAction())
            QMetaObject::invokeMethod(widget(), "tapped");
    }
};

QAccessibleInterface* renderedNoteAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("NoteView") && object->isWidgetType()
        && object->property("editorNote").toBool())
        return new RenderedNoteAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

void installNoteAccessible()
{
    static const bool installed = [] {
        QAccessible::installFactory(renderedNoteAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

void paint(QWidget& widget, QPalette::ColorRole role, const QColor& colour)
{
    if (widget.palette().color(role) == colour)
        return;
    QPalette shaded = widget.palette();
    shaded.setColor(role, colour);
    widget.setPalette(shaded);
}

} // namespace

EditorForm::EditorForm(Store& store, TaskItem task, int saveNow, std::function<void()> onMove,
                       std::function<void()> deleted, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_task(std::move(task))
    , m_saveNow(saveNow)
    , m_onMove(std::move(onMove))
    , m_deleted(std::move(deleted))
    , m_scroll(new FormScroller(this))
    , m_listHeader(new QLabel(tr("List")))
    , m_listSection(new QWidget)
    , m_picker(nullptr)
    , m_titleField(new FormTextField(1, 3))
    , m_warning(new QLabel(tr("Over 10,000 characters. This draft stays on this device until shortened.")))
    , m_noteView(new NoteView(Style::noteLook()))
    , m_noteField(new FormTextField(3, std::nullopt))
    , m_delete(new QPushButton(tr("Delete")))
{
    setObjectName(QStringLiteral("editorForm"));
    installNoteAccessible();

    auto* page = new FormPage;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(pagePadding, pagePadding, pagePadding, pagePadding);
    column->setSpacing(sectionSpacing);

    // List: the header over its card.
    m_picker = new ListPicker(store, std::nullopt, [this](std::optional<qint64> listId) { move(listId); });
    m_listSection->setObjectName(QStringLiteral("listSection"));
    auto* listColumn = new QVBoxLayout(m_listSection);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(4);
    m_listHeader->setFont(Style::systemFont(Style::subheadlineSize, QFont::DemiBold));
    m_listHeader->setContentsMargins(rowPadding, 0, rowPadding, 0);
    listColumn->addWidget(m_listHeader);
    auto* listCard = new FormSection;
    listCard->rows()->setContentsMargins(rowPadding, 0, rowPadding, 0);  // the picker pads itself
    listCard->rows()->addWidget(m_picker);
    listColumn->addWidget(listCard);
    column->addWidget(m_listSection);

    // Title and note.
    auto* textCard = new FormSection;
    m_titleField->setObjectName(QStringLiteral("editTitle"));
    m_titleField->setAccessibleName(tr("Title"));
    m_titleField->setPlaceholderText(tr("Title"));
    m_titleField->setFont(Style::bodyFont());
    m_titleField->setPasteKeepsLineBreaks(true);
    textCard->rows()->addWidget(m_titleField);
    textCard->rows()->addWidget(new RowDivider);
    m_warning->setObjectName(QStringLiteral("noteWarning"));
    m_warning->setTextFormat(Qt::PlainText);
    m_warning->setWordWrap(true);
    m_warning->setFont(Style::systemFont(Style::calloutSize));
    textCard->rows()->addWidget(m_warning);
    m_noteView->setProperty("editorNote", true);
    m_noteView->setBuildsInView(true);
    m_noteView->setAccessibleName(tr("Notes"));
    m_noteView->setAccessibleDescription(tr("Edit"));
    m_noteView->setMinimumHeight(leastNoteHeight);
    // In line with the text of the fields, which sits inside their document margin.
    m_noteView->setContentsMargins(FormTextField::textInset, 0, FormTextField::textInset, 0);
    textCard->rows()->addWidget(m_noteView);
    m_noteField->setObjectName(QStringLiteral("editNote"));
    m_noteField->setAccessibleName(tr("Notes"));
    m_noteField->setPlaceholderText(tr("Notes"));
    m_noteField->setFont(Style::bodyFont());
    textCard->rows()->addWidget(m_noteField);
    column->addWidget(textCard);

    // Delete.
    auto* deleteCard = new FormSection;
    m_delete->setObjectName(QStringLiteral("deleteTask"));
    m_delete->setFlat(true);
    m_delete->setFont(Style::bodyFont());
    m_delete->setCursor(Qt::PointingHandCursor);
    m_delete->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_delete->setMinimumHeight(32);
    deleteCard->rows()->addWidget(m_delete);
    column->addWidget(deleteCard);
    column->addStretch(1);

    m_scroll->setObjectName(QStringLiteral("editorScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(page);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);

    m_titleField->installEventFilter(this);
    m_noteField->installEventFilter(this);
    connect(m_titleField, &FormTextField::edited, this, &EditorForm::titleEdited);
    connect(m_noteField, &FormTextField::edited, this, &EditorForm::noteEdited);
    connect(m_noteField, &QTextEdit::cursorPositionChanged, this, [this] { keepCaretVisible(m_noteField); });
    connect(m_titleField, &QTextEdit::cursorPositionChanged, this, [this] { keepCaretVisible(m_titleField); });
    connect(m_noteView, &NoteView::tapped, this, &EditorForm::editNote);
    connect(m_delete, &QPushButton::clicked, this, &EditorForm::askDelete);
    connect(&store, &Store::viewsChanged, this, &EditorForm::taskChanged);
    connect(&store, &Store::stateChanged, this, &EditorForm::showListSection);

    recolour();
    load();
}

void EditorForm::setSaveNow(int saveNow)
{
    if (saveNow == m_saveNow)
        return;
    m_saveNow = saveNow;
    save();
}

std::optional<TaskItem> EditorForm::cachedCopy() const
{
    return m_store.taskByID(m_task.id);
}

TaskItem EditorForm::liveCopy() const
{
    return cachedCopy().value_or(m_task);
}

void EditorForm::load()
{
    const TaskItem live = liveCopy();
    m_seen = live;
    const QString serverNote = live.note.value_or(QString());
    // The base note is the server's even when a draft is shown: the draft is unsent.
    m_base = EditBase{live.title, serverNote};
    setTitle(live.title);
    setNote(m_store.draft(m_task.id).value_or(serverNote));
    m_picker->setSelected(live.listId);
    showListSection();
    showNote();
}

void EditorForm::setTitle(const QString& title)
{
    m_title = titleAfterLineBreak(title).value_or(title);
    if (m_titleField->text() != m_title)
        m_titleField->setText(m_title);
}

void EditorForm::setNote(const QString& note)
{
    m_note = note;
    showNote();
}

void EditorForm::titleEdited()
{
    m_title = m_titleField->text();
    // A line break ends the entry: typed or pasted, the title becomes one line and the field lets
    // go of the focus, which saves. Once the edit that brought it is over, not inside it.
    if (titleAfterLineBreak(m_title))
        QMetaObject::invokeMethod(this, &EditorForm::endTitleLine, Qt::QueuedConnection);
}

void EditorForm::endTitleLine()
{
    if (!titleAfterLineBreak(m_title))
        return;
    setTitle(m_title);
    if (m_titleField->hasFocus())
        m_scroll->widget()->setFocus(Qt::OtherFocusReason);
}

void EditorForm::noteEdited()
{
    m_note = m_noteField->text();
    m_warning->setVisible(!noteFits(m_note));
}

std::optional<EditorField> EditorForm::focusedField() const
{
    const QWidget* focus = QApplication::focusWidget();
    if (focus == m_titleField)
        return EditorField::title;
    if (focus == m_noteField)
        return EditorField::note;
    return std::nullopt;
}

bool EditorForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        // Another window or a menu taking the keyboard for a while is no move of the focus: the
        // field has it again when it comes back.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // The focus widget is already the new one when the old one hears of it.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            focusMoved();
    }
    return QWidget::eventFilter(watched, event);
}

void EditorForm::focusMoved()
{
    const std::optional<EditorField> field = focusedField();
    if (field == m_field)
        return;
    m_field = field;
    if (field != EditorField::note)
        m_editingNote = false;
    save();
    showNote();
}

void EditorForm::save()
{
    const std::optional<TaskItem> cached = cachedCopy();
    const SaveDecision decision = saveDecision({m_title, m_note, m_base, cached.value_or(m_task), m_gone, cached.has_value()});
    switch (decision.draft) {
    case SaveDecision::Draft::leave:
        break;
    case SaveDecision::Draft::remove:
        m_store.saveDraft(std::nullopt, m_task.id);
        break;
    case SaveDecision::Draft::write:
        m_store.saveDraft(m_note, m_task.id);
        break;
    }
    if (decision.changes.isEmpty())
        return;
    m_base = decision.base;
    const QJsonObject changes = decision.changes;
    m_store.update(*cached, changes, [changes](TaskItem& task) { applyChanges(task, changes); });
}

void EditorForm::taskChanged()
{
    const TaskItem live = liveCopy();
    const FormText form{m_title, m_note, m_base};
    const FormText taken = takeServerChanges(form, m_seen, live, m_field, m_editingNote);
    m_seen = live;
    m_base = taken.base;
    if (taken.title != m_title)
        setTitle(taken.title);
    if (taken.note != m_note)
        setNote(taken.note);
    m_picker->setSelected(live.listId);
}

void EditorForm::showListSection()
{
    const std::optional<State>& state = m_store.state();
    m_listSection->setVisible(state && !state->lists.isEmpty());
}

void EditorForm::showNote()
{
    m_warning->setVisible(!noteFits(m_note));
    if (showsRenderedNote(m_note, m_editingNote, m_field == EditorField::note)) {
        // Shown before it is filled: showing a widget lays it out at once, at whatever size it
        // has, and a long note laid out at a size it will not keep is time thrown away.
        m_noteField->hide();
        m_noteView->show();
        m_noteView->setNote(m_note);
        return;
    }
    // The field is filled only when it shows: a long note rendered needs no second copy laid out.
    if (m_noteField->text() != m_note)
        m_noteField->setText(m_note);
    m_noteView->hide();
    m_noteField->show();
}

void EditorForm::editNote()
{
    if (m_gone)
        return;
    m_editingNote = true;
    showNote();
    m_noteField->setFocus(Qt::MouseFocusReason);
    QTextCursor end = m_noteField->textCursor();
    end.movePosition(QTextCursor::End);
    m_noteField->setTextCursor(end);
}

void EditorForm::keepCaretVisible(QWidget* field)
{
    // After the layout has taken the field's new height.
    QPointer<QWidget> guard(field);
    QMetaObject::invokeMethod(
        this,
        [this, guard] {
            auto* text = qobject_cast<FormTextField*>(guard.data());
            if (text == nullptr || !text->hasFocus())
                return;
            const QRect caret = text->cursorRect();
            const QPoint inPage = text->viewport()->mapTo(m_scroll->widget(), caret.center());
            m_scroll->ensureVisible(inPage.x(), inPage.y(), 0, caret.height());
        },
        Qt::QueuedConnection);
}

void EditorForm::move(std::optional<qint64> listId)
{
    if (listId == liveCopy().listId)
        return;
    save();
    const std::optional<TaskList> list = m_store.listByID(listId);
    const QString name = list ? list->name : tr("Inbox");
    m_store.moveToList(liveCopy(), listId);
    m_store.showToast(tr("Moved to %1").arg(name));
    if (m_onMove)
        m_onMove();
}

void EditorForm::askDelete()
{
    if (m_confirm)
        return;
    const QPointer<EditorForm> self(this);
    m_confirm = openConfirmation(this, tr("Delete this task?"), std::nullopt, tr("Delete"), [self] {
        if (self)
            self->confirmDelete();
    });
    m_confirm->setObjectName(QStringLiteral("deleteTaskDialog"));
}

void EditorForm::confirmDelete()
{
    if (m_gone)
        return;
    m_gone = true;
    m_store.deleteTask(liveCopy());
    if (m_deleted)
        m_deleted();
}

void EditorForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Going away (another task, no task, the inspector or the window closed) saves; a minimised
    // window does not go away.
    if (!event->spontaneous())
        save();
}

void EditorForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        recolour();
}

void EditorForm::recolour()
{
    const bool dark = Style::isDark(palette());
    paint(*m_listHeader, QPalette::WindowText, SystemColor::secondaryLabel(dark));
    paint(*m_warning, QPalette::WindowText, SystemColor::secondaryLabel(dark));
    paint(*m_delete, QPalette::ButtonText, SystemColor::red(dark));
}

QMessageBox* EditorForm::deleteConfirmation() const
{
    return m_confirm;
}
