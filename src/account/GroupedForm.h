#pragma once

#include "ui/ToneLabel.h"

#include <QString>
#include <QWidget>

class QVBoxLayout;

// One section of a grouped form: a header above a card of rows and a footer below it, each text
// shown only when set. Rows are separated by a divider.
class FormSection final : public QWidget {
    Q_OBJECT

public:
    explicit FormSection(QWidget* parent = nullptr);

    // Kept in the case it is written in; empty: no header.
    void setHeader(const QString& text);
    // Empty: no footer. A destructive footer is an error and shows in red.
    void setFooter(const QString& text, ToneLabel::Tone tone = ToneLabel::Tone::secondary);
    // A footer that holds a link: the label shows linkText as a link and emits linkActivated.
    void setFooterLink(const QString& linkText);

    ToneLabel* header() const { return m_header; }
    ToneLabel* footer() const { return m_footer; }

    void addRow(QWidget* row);
    // Hides the card (and with it its rows) while it has nothing to show.
    void setCardVisible(bool visible);

private:
    class Card;

    ToneLabel* m_header;
    Card* m_card;
    QVBoxLayout* m_rows;
    ToneLabel* m_footer;
};

// The grouped form: sections stacked from the top, on the page colour when asked.
class GroupedForm final : public QWidget {
    Q_OBJECT

public:
    explicit GroupedForm(QWidget* parent = nullptr);

    FormSection* addSection();
    void setFillsPage(bool fills);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_sections;
    bool m_fillsPage = false;
};
