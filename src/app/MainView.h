#pragma once

#include "api/Records.h"
#include "app/RefreshLoop.h"
#include "platform/WindowMemory.h"
#include "ui/Nav.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QWidget>
#include <optional>

class EditorForm;
class QAction;
class QLabel;
class QSplitter;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class ScenePhase;
class Sidebar;
class Store;
class SyncBar;
class ToastBar;

// The page the detail column shows.
struct Route {
    enum class Page { search, task, lists, done };

    Page page = Page::task;
    QString argument;  // the view key of a task page; the search text as typed for the results

    bool operator==(const Route&) const = default;
};
// The search results while the search text holds more than spaces and tabs, else the page of the
// place (none is the Inbox).
Route routeDetail(const std::optional<Nav::Place>& place, const QString& query);

// The identity of the detail page: the place (which may be none) while the search text is exactly
// empty, and no identity as soon as it holds any character.
using PageIdentity = std::optional<std::optional<Nav::Place>>;
PageIdentity pageIdentity(const std::optional<Nav::Place>& place, const QString& query);

// Whether the page shown for (a, identity a) stays for (b, identity b): the same identity and the
// same page, where search results keep their page for every new text.
bool keepsPage(const Route& a, const PageIdentity& identityA, const Route& b, const PageIdentity& identityB);

// What the inspector shows for a selection: the editor for the one task found, else a count.
struct InspectorContent {
    std::optional<TaskItem> task;  // exactly when one selected task was found
    qsizetype count = 0;  // the selected tasks found in the cached views

    bool operator==(const InspectorContent&) const = default;
};
InspectorContent inspectorContent(const Store& store, const QSet<QUuid>& selection);
// "No Task Selected", or "<n> Tasks Selected" for two or more.
QString inspectorText(qsizetype count);

// True when the place is a list that the state (none: no lists) no longer holds.
bool placeVanished(const std::optional<Nav::Place>& place, const std::optional<State>& state);

// The content of the main window while signed in: the toolbar with "Details", the sync bar, and
// the split of sidebar, detail page and inspector, with the toast over the bottom edge. It keeps
// Nav consistent when the place or the lists change, and refreshes every ten seconds while its
// scene is active. The detail page follows Nav on the next turn of the event loop, once for all
// the changes of the turn.
class MainView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumWidth = 680;
    static constexpr int minimumHeight = 420;

    MainView(Store& store, Nav& nav, ScenePhase& phase, QWidget* parent = nullptr);

    Sidebar* sidebar() const { return m_sidebar; }
    QWidget* page() const { return m_page; }
    const Route& route() const { return m_route; }
    QWidget* inspector() const { return m_inspector; }
    EditorForm* editor() const { return m_editor; }
    QLabel* inspectorLabel() const { return m_inspectorLabel; }
    QToolButton* inspectorCloseButton() const { return m_closeInspector; }
    QAction* detailsAction() const { return m_details; }
    SyncBar* syncBar() const { return m_syncBar; }
    ToastBar* toastBar() const { return m_toastBar; }
    QSplitter* splitter() const { return m_splitter; }
    RefreshLoop& refreshLoop() { return m_loop; }

    bool sidebarShown() const;
    void setSidebarShown(bool shown);
    // The sidebar's and the inspector's widths and the sidebar's visibility, as the window keeps
    // them for the next run; widths out of their columns' range are brought into it.
    WindowColumns columns() const;
    void setColumns(const WindowColumns& columns);

    // The "Details" button: closes the inspector, or widens the window and then opens it.
    void toggleDetails();

Q_SIGNALS:
    // The user moved a column's edge, or the sidebar was shown or hidden.
    void columnsChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showIcons();
    void routePage();
    QWidget* makePage(const Route& route);
    // A page's own actions (QWidget::actions(), added or removed at any time) stand in the
    // toolbar before Details while it is the page shown.
    void showPageActions();
    void addPageAction(QAction* action, QAction* before);
    void focusPage();
    void placeChanged();
    void clearForPlace();
    void scheduleRoute();
    void listsChanged();
    void showInspector();
    void columnsMoved();
    void showInspectorContent();
    void updateLoop();

    Store& m_store;
    Nav& m_nav;
    ScenePhase& m_phase;
    RefreshLoop m_loop;

    QToolBar* m_toolbar;
    QAction* m_details;
    SyncBar* m_syncBar;
    QSplitter* m_splitter;
    Sidebar* m_sidebar;
    QWidget* m_detail;
    QVBoxLayout* m_detailLayout;
    QWidget* m_page = nullptr;
    Route m_route;
    PageIdentity m_identity;
    QWidget* m_inspector;
    QVBoxLayout* m_inspectorLayout;
    QToolButton* m_closeInspector;
    QLabel* m_inspectorLabel;
    EditorForm* m_editor = nullptr;
    ToastBar* m_toastBar;
    int m_sidebarWidth;  // as the sidebar was last shown
    int m_inspectorWidth;  // as the inspector was last shown
    // As last seen, so that only a change of the lists is handled; none before the first state.
    std::optional<QList<TaskList>> m_lists;
    bool m_routeScheduled = false;  // a route waits for the next turn of the event loop
    bool m_replacingEditor = false;  // saving and removing the editor of the task shown before
    bool m_shownBefore = false;
};
