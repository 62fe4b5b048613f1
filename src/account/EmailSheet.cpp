#include "account/EmailSheet.h"

#include "account/GroupedForm.h"
#include "store/Store.h"
#include "store/UserErrorText.h"
#include "ui/BusyIndicator.h"
#include "ui/Style.h"
#include "ui/TextButton.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

QString EmailSheet::State::address() const
{
    return email.trimmed();
}

EmailSheet::State::Confirm EmailSheet::State::confirm() const
{
    if (busy)
        return Confirm::progress;
    return sentTo ? Confirm::continueButton : Confirm::sendCodeButton;
}

bool EmailSheet::State::confirmEnabled() const
{
    switch (confirm()) {
    case Confirm::progress:
        return false;
    case Confirm::continueButton:
        return code.size() == 6;
    case Confirm::sendCodeButton:
        return !address().isEmpty();
    }
    return false;
}

QString EmailSheet::State::header() const
{
    return sentTo ? EmailSheet::tr("We sent a code to %1").arg(*sentTo) : QString();
}

std::optional<QString> EmailSheet::State::footer() const
{
    // The failure as it stands: a server's words are not looked up for translation.
    if (refused)
        return refused;
    if (!sentTo)
        return EmailSheet::tr("We'll email you a six-digit code. There's no password, and a new address gets a new account.");
    if (resent)
        return EmailSheet::tr("New code sent. Only the latest one works.");
    return std::nullopt;
}

QString EmailSheet::filterCode(const QString& text)
{
    // Character by character as the user sees them: a digit with a combining mark is not a digit.
    QString digits;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (digits.size() < 6 && start < text.size()) {
        const qsizetype end = graphemes.toNextBoundary();
        if (end < 0)
            break;
        if (end - start == 1 && text[start] >= u'0' && text[start] <= u'9')
            digits += text[start];
        start = end;
    }
    return digits;
}

EmailSheet::EmailSheet(Store& store, QWidget* parent)
    : QDialog(parent)
    , m_store(store)
    , m_addressStage(new QWidget(this))
    , m_email(new QLineEdit)
    , m_codeStage(new QWidget(this))
    , m_code(new QLineEdit)
    , m_resend(new TextButton(TextButton::Tone::accent, tr("Send a New Code")))
    , m_changeAddress(new TextButton(TextButton::Tone::accent, tr("Change Address")))
    , m_cancel(new QPushButton(tr("Cancel"), this))
    , m_sendCode(new QPushButton(tr("Send Code"), this))
    , m_continue(new QPushButton(tr("Continue"), this))
    , m_progress(new BusyIndicator(this))
{
    setObjectName(QStringLiteral("emailSheet"));
    setWindowTitle(tr("Continue with Email"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(sheetWidth);

    auto* title = new QLabel(tr("Continue with Email"), this);
    title->setFont(Style::systemFont(Style::headlineSize, QFont::Bold));
    title->setAlignment(Qt::AlignCenter);

    auto* addressForm = new GroupedForm(m_addressStage);
    addressForm->layout()->setContentsMargins(20, 12, 20, 16);
    m_addressSection = addressForm->addSection();
    m_email->setObjectName(QStringLiteral("emailField"));
    m_email->setPlaceholderText(tr("name@example.com"));
    m_email->setAccessibleName(tr("Email Address"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    m_email->setFrame(false);
    m_addressSection->addRow(m_email);
    auto* addressLayout = new QVBoxLayout(m_addressStage);
    addressLayout->setContentsMargins(0, 0, 0, 0);
    addressLayout->addWidget(addressForm);

    auto* codeForm = new GroupedForm(m_codeStage);
    codeForm->layout()->setContentsMargins(20, 12, 20, 16);
    m_codeSection = codeForm->addSection();
    m_code->setObjectName(QStringLiteral("codeField"));
    m_code->setPlaceholderText(tr("Six-digit code"));
    m_code->setAccessibleName(tr("Six-digit code"));
    // A one-time code: digits on a touch keyboard, and never kept by an input method.
    m_code->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    m_code->setFrame(false);
    m_codeSection->addRow(m_code);
    FormSection* buttons = codeForm->addSection();
    m_resend->setObjectName(QStringLiteral("resendButton"));
    m_changeAddress->setObjectName(QStringLiteral("changeAddressButton"));
    for (QPushButton* button : {m_resend, m_changeAddress})
        buttons->addRow(button);
    auto* codeLayout = new QVBoxLayout(m_codeStage);
    codeLayout->setContentsMargins(0, 0, 0, 0);
    codeLayout->addWidget(codeForm);

    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setAutoDefault(false);
    m_sendCode->setObjectName(QStringLiteral("sendCodeButton"));
    m_continue->setObjectName(QStringLiteral("continueButton"));
    // No default button: Return in the address field sends through its own signal, and in the
    // code field it does nothing.
    for (QPushButton* button : {m_sendCode, m_continue})
        button->setAutoDefault(false);
    m_progress->setObjectName(QStringLiteral("progress"));
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(20, 0, 20, 0);
    toolbar->addWidget(m_cancel);
    toolbar->addStretch(1);
    toolbar->addWidget(m_progress);
    toolbar->addWidget(m_sendCode);
    toolbar->addWidget(m_continue);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 16, 0, 16);
    layout->setSpacing(0);
    layout->addWidget(title);
    layout->addWidget(m_addressStage);
    layout->addWidget(m_codeStage);
    layout->addLayout(toolbar);

    connect(m_email, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_state.email = text;
        render();
    });
    connect(m_email, &QLineEdit::returnPressed, this, &EmailSheet::submitAddress);
    connect(m_code, &QLineEdit::textEdited, this, &EmailSheet::codeEdited);
    connect(m_sendCode, &QPushButton::clicked, this, &EmailSheet::sendCode);
    connect(m_resend, &QPushButton::clicked, this, &EmailSheet::sendCode);
    connect(m_continue, &QPushButton::clicked, this, &EmailSheet::verify);
    connect(m_changeAddress, &QPushButton::clicked, this, &EmailSheet::changeAddress);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    render();
    // The address field has the focus when the sheet is shown.
    focusStageField();
}

void EmailSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::page(Style::isDark(palette())));
}

void EmailSheet::submitAddress()
{
    if (!m_state.address().isEmpty())
        sendCode();
}

void EmailSheet::sendCode()
{
    m_state.busy = true;
    render();
    [](QPointer<EmailSheet> self, Store& store, QString address) -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            co_await store.startEmail(address);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        State& state = self->m_state;
        if (failure) {
            state.refused = userErrorText(failure);
        } else {
            state.resent = state.sentTo.has_value();
            state.sentTo = state.address();
            state.code.clear();
            state.refused.reset();
            self->m_code->clear();
        }
        state.busy = false;
        self->render();
        if (!failure)
            self->focusStageField();
    }(this, m_store, m_state.address());
}

void EmailSheet::verify()
{
    // busy also guards this path: one verification at a time, whatever started it.
    if (!m_state.sentTo || m_state.busy)
        return;
    m_state.busy = true;
    render();
    [](QPointer<EmailSheet> self, Store& store, QString address, QString code) -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            co_await store.verifyEmail(address, code);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (failure)
            self->m_state.refused = userErrorText(failure);
        self->m_state.busy = false;
        self->render();
    }(this, m_store, *m_state.sentTo, m_state.code);
}

void EmailSheet::codeEdited(const QString& text)
{
    // Filtered after the edit, never cut before it: a pasted "123-456" keeps its six digits.
    const QString code = filterCode(text);
    if (code != text) {
        const QSignalBlocker blocker(m_code);
        m_code->setText(code);
    }
    m_state.code = code;
    m_state.refused.reset();
    render();
    if (code.size() == 6 && !m_state.busy)
        verify();
}

void EmailSheet::changeAddress()
{
    m_state.sentTo.reset();
    m_state.code.clear();
    m_state.refused.reset();
    m_state.resent = false;
    m_code->clear();
    render();
    focusStageField();
}

void EmailSheet::focusStageField()
{
    QLineEdit* field = m_state.sentTo ? m_code : m_email;
    field->setFocus(Qt::OtherFocusReason);
}

void EmailSheet::render()
{
    const bool codeStage = m_state.sentTo.has_value();
    m_addressStage->setVisible(!codeStage);
    m_codeStage->setVisible(codeStage);

    FormSection* section = codeStage ? m_codeSection : m_addressSection;
    const std::optional<QString> footer = m_state.footer();
    section->setFooter(footer.value_or(QString()),
                       m_state.footerIsError() ? ToneLabel::Tone::destructive : ToneLabel::Tone::secondary);
    m_codeSection->setHeader(m_state.header());

    const State::Confirm confirm = m_state.confirm();
    m_progress->setVisible(confirm == State::Confirm::progress);
    m_sendCode->setVisible(confirm == State::Confirm::sendCodeButton);
    m_continue->setVisible(confirm == State::Confirm::continueButton);
    m_sendCode->setEnabled(m_state.confirmEnabled());
    m_continue->setEnabled(m_state.confirmEnabled());
    m_resend->setEnabled(!m_state.busy);
    fitHeight();
}

bool EmailSheet::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    // The layout, run again once the sheet is polished in the fonts and margins of the style, gives
    // the sheet only its minimum: the texts then need their height anew.
    if (event->type() == QEvent::LayoutRequest)
        fitHeight();
    return handled;
}

void EmailSheet::fitHeight()
{
    // As tall as the texts need at the sheet's own width. adjustSize() and the layout's own minimum
    // measure at the width the layout would like, where a footer of two lines takes one, and the
    // sheet then squeezes its field to make room for the second.
    layout()->activate();
    // Without a wrapping text in view the layout has no height for a width: its size hint holds.
    int height = heightForWidth(sheetWidth);
    if (height <= 0)
        height = sizeHint().height();
    resize(sheetWidth, height);
}
