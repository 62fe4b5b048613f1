#pragma once

#include <QString>
#include <QTextEdit>
#include <optional>

// A borderless plain-text field of the task editor that grows with its text, from a least to a
// most number of lines (none: no most; the form around it scrolls), and scrolls inside beyond.
//
// It gives back exactly the text it was handed for as long as it holds that text unchanged: a
// QTextDocument keeps no lone carriage return, turns CR LF and U+2029 into its own block breaks,
// and its plain text turns no-break spaces into spaces and U+2028 into line feeds, so a note read
// back from it otherwise differs from the server's though nobody touched it. Once the user edits,
// the text is the document's raw text with block breaks as line feeds.
class FormTextField final : public QTextEdit {
    Q_OBJECT

public:
    // How far the text stands in from the field's edges.
    static constexpr int textInset = 2;

    FormTextField(int leastLines, std::optional<int> mostLines, QWidget* parent = nullptr);

    // Replaces the text; not an edit.
    void setText(const QString& text);
    QString text() const;

    // A paste that holds a line break ends the entry of a one-line field: it is taken whole, as it
    // is, for the owner to act on (a carriage return would otherwise become a block break).
    void setPasteKeepsLineBreaks(bool keeps) { m_pasteKeepsLineBreaks = keeps; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The user changed the text (typing, pasting, undo); setText does not count.
    void edited();

protected:
    void insertFromMimeData(const QMimeData* source) override;
    void changeEvent(QEvent* event) override;

private:
    QString rawText() const;
    void fitHeight();
    int linesHeight(int lines) const;

    int m_leastLines;
    std::optional<int> m_mostLines;
    QString m_given;     // the text last handed in
    QString m_givenRaw;  // what the document held right after it
    bool m_setting = false;
    bool m_pasteKeepsLineBreaks = false;
};
