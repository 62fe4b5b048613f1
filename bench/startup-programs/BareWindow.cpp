// The yardstick of bench/startup: the least a Qt Widgets application shows, one main window
// holding an empty list view, at the application's default size.

#include <QApplication>
#include <QListView>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.setCentralWidget(new QListView(&window));
    window.resize(1000, 680);
    window.show();
    return QApplication::exec();
}
