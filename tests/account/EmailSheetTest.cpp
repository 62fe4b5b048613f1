/*
 * Checks the e-mail sign-in at three depths: the digit filter, the State value that decides the
 * confirmation and footer, and the live sheet driven by keys, clicks and pastes over a fake
 * transport. The widget tests build on SheetFixture, which opens the sheet and can take it through
 * a first request into the code stage. An answer has to be registered before the action that sends
 * its request. Held answers leave the sheet busy, so a test can act in that state and then release
 * the answer to see the outcome.
 */
#include "account/EmailSheet.h"

#include "AccountFixture.h"

#include "account/GroupedForm.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using Confirm = EmailSheet::State::Confirm;

TEST(EmailSheetTest, FilterCodeKeepsTheFirstSixAsciiDigits)
{
    // The limit counts the digits kept, not the characters typed: "12-34-56-78" drops its dashes,
    // then loses 7 and 8.
    const std::pair<QString, QString> cases[] = {
        {"123456", "123456"},
        {"123 456", "123456"},
        {"12-34-56-78", "123456"},
        {"1234567", "123456"},
        {"12a", "12"},
        {" 0 9 ", "09"},
        {QString::fromUtf8("１２３４５６"), ""},  // full-width digits
        {QString::fromUtf8("١٢٣٤٥٦"), ""},  // Arabic-Indic digits
        {QString::fromUtf8("1\u0301""23"), "23"},  // a digit with a combining mark is another character
        {QString::fromUtf8("1\uFE0F\u20E3""2"), "2"},  // a keycap
        {"\r\n42", "42"},
        {"", ""},
    };
    for (const auto& [typed, kept] : cases)
        EXPECT_EQ(EmailSheet::filterCode(typed), kept) << typed.toStdString();
}

TEST(EmailSheetTest, StateDecidesTheConfirmationAndTheFooter)
{
    using State = EmailSheet::State;
    const QString explanation =
        QStringLiteral("We'll email you a six-digit code. There's no password, and a new address gets a new account.");
    // A set sentTo means the code stage. In both stages busy wins over the button, and a refusal
    // wins over the stage's usual footer, the resend notice included. Sending needs an address
    // that is not blank, and continuing needs six digits, so "12345" leaves the button disabled.
    const struct {
        State state;
        Confirm confirm;
        bool enabled;
        std::optional<QString> footer;
    } cases[] = {
        {{}, Confirm::sendCodeButton, false, explanation},
        {{.email = QStringLiteral(" \t ")}, Confirm::sendCodeButton, false, explanation},
        {{.email = QStringLiteral("ann@example.com")}, Confirm::sendCodeButton, true, explanation},
        {{.email = QStringLiteral("a"), .busy = true}, Confirm::progress, false, explanation},
        {{.email = QStringLiteral("a"), .refused = QStringLiteral("Invalid e-mail address.")}, Confirm::sendCodeButton, true,
         QStringLiteral("Invalid e-mail address.")},
        {{.code = QStringLiteral("12345"), .sentTo = QStringLiteral("a@b.c")}, Confirm::continueButton, false, std::nullopt},
        {{.code = QStringLiteral("123456"), .sentTo = QStringLiteral("a@b.c")}, Confirm::continueButton, true, std::nullopt},
        {{.sentTo = QStringLiteral("a@b.c"), .resent = true}, Confirm::continueButton, false,
         QStringLiteral("New code sent. Only the latest one works.")},
        {{.sentTo = QStringLiteral("a@b.c"), .resent = true, .refused = QStringLiteral("Too many codes.")},
         Confirm::continueButton, false, QStringLiteral("Too many codes.")},
        {{.code = QStringLiteral("123456"), .sentTo = QStringLiteral("a@b.c"), .busy = true}, Confirm::progress, false,
         std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.state.confirm(), c.confirm) << c.state.email.toStdString() << c.state.code.toStdString();
        EXPECT_EQ(c.state.confirmEnabled(), c.enabled) << c.state.email.toStdString() << c.state.code.toStdString();
        EXPECT_EQ(c.state.footer(), c.footer) << c.state.email.toStdString() << c.state.code.toStdString();
    }
    // The address is shown in the case it was typed in, not lowered.
    EXPECT_EQ((State{.sentTo = QStringLiteral("Ann@Example.com")}.header()), QStringLiteral("We sent a code to Ann@Example.com"));
}

// A sheet on top of a window, in the code stage for ann@example.com when asked.
struct SheetFixture : AccountFixture {
    // A member of the derived fixture, so the window and its child sheet are destroyed before the
    // store in the base, which the sheet was given.
    QWidget window;
    // Turns null once the sheet has deleted itself on closing, which is how a test can tell that
    // it is gone.
    QPointer<EmailSheet> sheet;

    explicit SheetFixture(bool codeStage = false)
    {
        window.resize(600, 600);
        showActive(window);
        sheet = new EmailSheet(store, &window);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
        if (codeStage) {
            // The answer is not held, so typing the address and pressing Return is enough to reach
            // the code stage.
            fake.on(QStringLiteral("POST"), QStringLiteral("/auth/email/start"), FakeTransport::Answer::status(204));
            QTest::keyClicks(sheet->emailField(), QStringLiteral("ann@example.com"));
            QTest::keyClick(sheet->emailField(), Qt::Key_Return);
            runUntil([&] { return sheet->state().sentTo.has_value(); });
        }
    }

    QString footer() const
    {
        // Section 0 belongs to the address stage and section 1 to the code stage. value() gives
        // null past the end, so a missing section reads as an empty footer, as does a hidden one
        // whatever text it still has.
        const auto* section = sheet->findChildren<FormSection*>().value(sheet->state().sentTo ? 1 : 0);
        return section && section->footer()->isVisibleTo(sheet) ? section->footer()->text() : QString();
    }

    void paste(const QString& text)
    {
        // Goes through the real clipboard and key press, so the text reaches the field in one
        // insertion instead of key by key.
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(sheet->codeField(), Qt::Key_V, Qt::ControlModifier);
    }

    qsizetype requests(const QString& path) const
    {
        // Counts from the fixture's start: in the code stage the first "/auth/email/start" is
        // already among the requests.
        qsizetype count = 0;
        for (const auto& request : fake.requests())
            count += request.path() == path;
        return count;
    }
};

TEST(EmailSheetTest, SendsTheTrimmedAddressAndMovesToTheCodeStage)
{
    SheetFixture f;
    EXPECT_EQ(f.sheet->focusWidget(), f.sheet->emailField());
    EXPECT_TRUE(f.sheet->sendCodeButton()->isVisible());
    EXPECT_FALSE(f.sheet->continueButton()->isVisible());
    EXPECT_EQ(f.sheet->width(), EmailSheet::sheetWidth);
    // The sheet is as tall as its texts need at its width: the field keeps its height above a
    // footer that wraps onto two lines.
    settleEvents();
    EXPECT_GE(f.sheet->emailField()->height(), f.sheet->emailField()->sizeHint().height());

    // Blanks alone are no address: they must neither enable the button nor let Return send.
    QTest::keyClicks(f.sheet->emailField(), QStringLiteral("   "));
    EXPECT_FALSE(f.sheet->sendCodeButton()->isEnabled());
    QTest::keyClick(f.sheet->emailField(), Qt::Key_Return);
    EXPECT_TRUE(f.fake.requests().isEmpty());

    f.fake.on(QStringLiteral("POST"), QStringLiteral("/auth/email/start"), FakeTransport::Answer::status(204).held());
    f.sheet->emailField()->setText(QStringLiteral("  ann@example.com \t"));
    ASSERT_TRUE(f.sheet->sendCodeButton()->isEnabled());
    QTest::mouseClick(f.sheet->sendCodeButton(), Qt::LeftButton);
    // The request is recorded by the time the click returns, so no wait is needed. The assertion
    // also guards the index into the list below.
    ASSERT_EQ(f.fake.requests().size(), 1);
    EXPECT_EQ(f.fake.requests()[0].json().toObject(), (QJsonObject{{"email", "ann@example.com"}}));
    EXPECT_FALSE(f.sheet->sendCodeButton()->isVisible());  // the progress indicator stands there
    f.fake.release(f.fake.held().first());
    runUntil([&] { return f.sheet->state().sentTo.has_value(); });
    EXPECT_EQ(f.sheet->state().sentTo, QStringLiteral("ann@example.com"));
    EXPECT_TRUE(f.sheet->codeField()->isVisible());
    EXPECT_EQ(f.sheet->focusWidget(), f.sheet->codeField());
    // The stage has just changed, so pending layout work must run before the height means
    // anything.
    settleEvents();
    EXPECT_GE(f.sheet->codeField()->height(), f.sheet->codeField()->sizeHint().height());
    EXPECT_FALSE(f.sheet->emailField()->isVisible());
    EXPECT_TRUE(f.footer().isEmpty());
    EXPECT_FALSE(f.sheet->continueButton()->isEnabled());
}

TEST(EmailSheetTest, APastedCodeIsFilteredThenVerifiedOnce)
{
    SheetFixture f(true);
    f.fake.on(QStringLiteral("POST"), QStringLiteral("/auth/email/verify"),
              FakeTransport::Answer::detail(400, QStringLiteral("invalid or expired code")).held());
    // Seven characters come in and six digits stay. The code is then complete, and it must be sent
    // once even though filtering changes the field's text again.
    f.paste(QStringLiteral("123-456"));
    EXPECT_EQ(f.sheet->codeField()->text(), QStringLiteral("123456"));
    ASSERT_EQ(f.requests(QStringLiteral("/auth/email/verify")), 1);
    EXPECT_EQ(f.fake.requests().last().json().toObject(),
              (QJsonObject{{"email", "ann@example.com"}, {"code", "123456"}, {"native", true}}));
    EXPECT_FALSE(f.sheet->continueButton()->isVisible());
    EXPECT_FALSE(f.sheet->resendButton()->isEnabled());

    // Nothing starts a second verification while the first runs.
    f.sheet->verify();
    // Taking the last digit away and typing it again could complete the code a second time; the
    // running request must keep that from sending.
    QTest::keyClick(f.sheet->codeField(), Qt::Key_Backspace);
    QTest::keyClick(f.sheet->codeField(), Qt::Key_6);
    EXPECT_EQ(f.requests(QStringLiteral("/auth/email/verify")), 1);

    f.fake.release(f.fake.held().first());
    runUntil([&] { return !f.sheet->state().busy; });
    EXPECT_EQ(f.footer(), QStringLiteral("Invalid or expired code."));
    EXPECT_EQ(f.sheet->codeField()->text(), QStringLiteral("123456"));  // kept, to be corrected
    EXPECT_FALSE(f.store.token());
    // Editing the refused code takes the message away and leaves 12345.
    QTest::keyClick(f.sheet->codeField(), Qt::Key_Backspace);
    EXPECT_TRUE(f.footer().isEmpty());
    // The filter drops the letter, so the field stays at five digits and Continue stays disabled.
    QTest::keyClicks(f.sheet->codeField(), QStringLiteral("x"));
    EXPECT_EQ(f.sheet->codeField()->text(), QStringLiteral("12345"));
    EXPECT_FALSE(f.sheet->continueButton()->isEnabled());
}

TEST(EmailSheetTest, AResendEmptiesTheCodeAndSaysOnlyTheLatestWorks)
{
    SheetFixture f(true);
    // Replaces the immediate answer registered by the fixture, so that the resend stays open while
    // the next digit is typed.
    f.fake.on(QStringLiteral("POST"), QStringLiteral("/auth/email/start"), FakeTransport::Answer::status(204).held());
    QTest::keyClicks(f.sheet->codeField(), QStringLiteral("12345"));
    QTest::mouseClick(f.sheet->resendButton(), Qt::LeftButton);
    EXPECT_FALSE(f.sheet->resendButton()->isEnabled());
    QTest::keyClick(f.sheet->codeField(), Qt::Key_6);  // the sixth digit while the resend runs
    EXPECT_EQ(f.requests(QStringLiteral("/auth/email/verify")), 0);
    f.fake.release(f.fake.held().first());
    runUntil([&] { return !f.sheet->state().busy; });
    // The digits typed so far belonged to the earlier code, so the resend's success clears them.
    EXPECT_TRUE(f.sheet->codeField()->text().isEmpty());
    EXPECT_EQ(f.footer(), QStringLiteral("New code sent. Only the latest one works."));

    // Going back forgets where the code was sent but keeps the address for correction.
    QTest::mouseClick(f.sheet->changeAddressButton(), Qt::LeftButton);
    EXPECT_FALSE(f.sheet->state().sentTo);
    EXPECT_EQ(f.sheet->emailField()->text(), QStringLiteral("ann@example.com"));
    EXPECT_EQ(f.sheet->focusWidget(), f.sheet->emailField());
    f.fake.on(QStringLiteral("POST"), QStringLiteral("/auth/email/start"), FakeTransport::Answer::status(204));
    QTest::mouseClick(f.sheet->sendCodeButton(), Qt::LeftButton);
    runUntil([&] { return f.sheet->state().sentTo.has_value(); });
    // A send from the address stage is not a resend, so the notice from before must not come back.
    EXPECT_TRUE(f.footer().isEmpty());
}

TEST(EmailSheetTest, FailuresShowInRedInTheStageTheyHappenedIn)
{
    SheetFixture f;
    f.fake.on(QStringLiteral("POST"), QStringLiteral("/auth/email/start"),
              FakeTransport::Answer::failure(TransportError::Kind::NoConnection));
    QTest::keyClicks(f.sheet->emailField(), QStringLiteral("ann@example.com"));
    QTest::keyClick(f.sheet->emailField(), Qt::Key_Return);
    // A failed request never sets sentTo, so the wait is on busy.
    runUntil([&] { return !f.sheet->state().busy; });
    EXPECT_FALSE(f.sheet->state().sentTo);
    // The wording is not fixed here; the text is only remembered, to compare it while the next
    // request runs.
    const QString description = f.footer();
    EXPECT_FALSE(description.isEmpty());
    auto* section = f.sheet->findChildren<FormSection*>().value(0);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->footer()->tone(), ToneLabel::Tone::destructive);
    // Not cleared when the next request starts, only by its success.
    f.fake.on(QStringLiteral("POST"), QStringLiteral("/auth/email/start"), FakeTransport::Answer::status(204).held());
    // The held answer keeps this second request open, so the footer is read while it is still
    // running.
    QTest::keyClick(f.sheet->emailField(), Qt::Key_Return);
    EXPECT_EQ(f.footer(), description);
    f.fake.release(f.fake.held().first());
    runUntil([&] { return f.sheet->state().sentTo.has_value(); });
    EXPECT_FALSE(f.sheet->state().refused);
}

TEST(EmailSheetTest, AVerificationAfterCancelStillSignsIn)
{
    SheetFixture f(true);
    f.fake.on(QStringLiteral("POST"), QStringLiteral("/auth/email/verify"),
              FakeTransport::Answer::ok(R"({"token": "tsl_new"})").held());
    // Signing in also asks for the account, so this answer must be ready before the verification
    // is released.
    f.fake.on(QStringLiteral("GET"), QStringLiteral("/me"), FakeTransport::Answer::ok(meJson(7)));
    QTest::keyClicks(f.sheet->codeField(), QStringLiteral("654321"));
    QTest::mouseClick(f.sheet->cancelButton(), Qt::LeftButton);
    settleEvents();
    // The sheet is destroyed while its request is still open, so the sign-in that follows cannot
    // depend on it.
    EXPECT_TRUE(f.sheet.isNull());
    // Only now does the token arrive, and it must still reach the store.
    f.fake.release(f.fake.held().first());
    runUntil([&] { return f.store.token().has_value(); });
    EXPECT_EQ(f.store.token(), QStringLiteral("tsl_new"));
}

}  // namespace
