#include "app/MainWindow.h"

#include "platform/ScenePhase.h"
#include "ui/FocusedValues.h"

#include <QCloseEvent>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_values(new FocusedValues(this))
    , m_phase(ScenePhase::track(this))
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(tr("tessaline"));
    resize(defaultWidth, defaultHeight);
}

void MainWindow::setContent(QWidget* content)
{
    if (QWidget* old = takeCentralWidget()) {
        // Kept as a hidden child until then, so that it cannot outlive the window and the Store
        // and Nav that the window's owner holds.
        old->setParent(this);
        old->hide();
        old->deleteLater();
    }
    setCentralWidget(content);
    content->show();
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    Q_EMIT frameChanged();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    Q_EMIT frameChanged();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        Q_EMIT frameChanged();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        Q_EMIT closed();
}
