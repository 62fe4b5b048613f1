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

void MainWindow::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        Q_EMIT closed();
}
