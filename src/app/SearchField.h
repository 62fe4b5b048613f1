#pragma once

#include <QLineEdit>

class Nav;
class QAction;

// The search box on top of the sidebar. Its text and Nav.query follow each other both ways, each
// side written only when the texts differ, so the caret stays where it is; every rise of Nav.find
// gives it the keyboard focus. The value of Nav.find when the box is made focuses nothing. Escape
// empties it, as desktop search fields do, which leaves the search results.
class SearchField final : public QLineEdit {
    Q_OBJECT

public:
    explicit SearchField(Nav& nav, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void copyText(const QString& text);
    void showQuery();
    void focusRequested();

    Nav& m_nav;
    qint64 m_focus;  // the counter value last acted on
    QAction* m_icon;
};
