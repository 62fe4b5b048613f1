#pragma once

#include <QDialog>
#include <QString>
#include <optional>

class FormSection;
class QLabel;
class QLineEdit;
class BusyIndicator;
class QPushButton;
class Store;

// Signs in with an e-mail address and a six-digit code that the server mails to it, in two stages:
// the address, then the code. A sheet over the sign-in screen, made anew for every presentation;
// a successful verification closes nothing itself: the signed-in window replaces the sign-in
// screen, and this sheet goes with it.
class EmailSheet final : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 420;

    // What the sheet holds and what it shows of it.
    struct State {
        QString email = {};  // as typed
        QString code = {};  // at most six ASCII digits
        std::optional<QString> sentTo = {};  // none: the address stage
        bool resent = false;  // a further code went out from the code stage
        std::optional<QString> refused = {};  // the last failure, shown in red
        bool busy = false;  // a send or a verification is running

        // The typed address without white space and line breaks at either end.
        QString address() const;

        enum class Confirm { progress, continueButton, sendCodeButton };
        // What stands in the confirmation place, and whether that button can be pressed.
        Confirm confirm() const;
        bool confirmEnabled() const;
        // The code stage's header.
        QString header() const;
        // The footer of the current stage; none for no footer.
        std::optional<QString> footer() const;
        bool footerIsError() const { return refused.has_value(); }
    };

    // The code as kept: the ASCII digits of text, the first six of them.
    static QString filterCode(const QString& text);

    explicit EmailSheet(Store& store, QWidget* parent = nullptr);

    const State& state() const { return m_state; }

    void sendCode();
    void verify();
    void changeAddress();

    QLineEdit* emailField() const { return m_email; }
    QLineEdit* codeField() const { return m_code; }
    QPushButton* sendCodeButton() const { return m_sendCode; }
    QPushButton* continueButton() const { return m_continue; }
    QPushButton* resendButton() const { return m_resend; }
    QPushButton* changeAddressButton() const { return m_changeAddress; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void fitHeight();
    void codeEdited(const QString& text);
    void submitAddress();
    void focusStageField();
    void render();

    Store& m_store;
    State m_state;

    QWidget* m_addressStage;
    FormSection* m_addressSection;
    QLineEdit* m_email;
    QWidget* m_codeStage;
    FormSection* m_codeSection;
    QLineEdit* m_code;
    QPushButton* m_resend;
    QPushButton* m_changeAddress;
    QPushButton* m_cancel;
    QPushButton* m_sendCode;
    QPushButton* m_continue;
    BusyIndicator* m_progress;
};
