/*
 * Drives the account dialog as a user would: a test fills the input fields, calls a button's
 * handler, drains the client's pending requests and then looks at the message and panel on
 * display. Most tests run against the fixture's server, whose log reveals whether a handler sent
 * anything. The message tests need no client and step the dialog's clock by hand. Answers arrive
 * while draining, so expectations about them must come after Drain.
 */
#include "game/ui/account/AccountUI.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/backend/ClientFixture.h"

namespace hf::ui {
namespace {

using backend::test::Drain;
using Type = AccountUI::AccountUIType;

class AccountUITest : public backend::test::ClientTest {
protected:
    // The client is set before the dialog is shown, because the panel that ShowDialog picks
    // depends on whether the user is logged in.
    AccountUITest() {
        account.rest = rest.get();
        account.ShowDialog();
    }
    // Points the client at a port where nothing answers.
    void NoServer() { rest->URL = "http://127.0.0.1:1"; }
    // This is the size of the log, not a number of requests, so it means something only when
    // compared with an earlier reading.
    int Sent() const { return static_cast<int>(serverLog->Text().size()); }

    AccountUI account;
};

TEST_F(AccountUITest, RegistrationChecksItsFieldsBeforeSendingAnything) {
    // Logging in first makes the name "taken" known to the server, which the duplicate-name case
    // needs. The logout then lets the test start as a logged-out user.
    LogIn("taken");
    rest->Logout();
    struct Case {
        const char* name;
        const char* email;
        const char* password;
        const char* confirm;
        // "" when no message may show.
        std::string message;
        std::vector<std::string> args;
        bool sends;
    };
    // The names have 3 and 13 characters, one outside each end of the 4 to 12 range, and "pass123"
    // has 7 where 8 are needed. The successful registration must stay last: it uses up the name
    // alice, and the checks after the loop look at the panel it leaves behind.
    const std::vector<Case> cases = {
        {"abc",
         "a@b.org",
         "password1",
         "password1",
         account.messageUsernameLength,
         {"4", "12"},
         false},
        {"abcdefghijklm",
         "a@b.org",
         "password1",
         "password1",
         account.messageUsernameLength,
         {"4", "12"},
         false},
        {"alice",
         "not-an-address",
         "password1",
         "password1",
         account.messageRegisterEmail,
         {},
         false},
        {"alice", "", "password1", "password1", account.messageRegisterEmail, {}, false},
        {"alice",
         "a@b.org",
         "pass123",
         "pass123",
         account.messageRegisterPasswordLength,
         {"8"},
         false},
        {"alice", "a@b.org", "password1", "password2", account.messageRegisterPassword, {}, false},
        {"alice", "a@b.org", "", "password1", "", {}, false},
        {"", "a@b.org", "password1", "password1", "", {}, false},
        {"taken", "t@b.org", "password1", "password1", account.messageRegisterUsername, {}, true},
        {"alice", "alice@b.org", "password1", "password1", account.messageRegisterOK, {}, true},
    };
    for (const Case& c : cases) {
        // A message left by the previous case could otherwise pass for this one's. The fields are
        // filled after the switch because showing a panel empties the registration inputs.
        account.HideMessage();
        account.SwitchToRegister();
        account.registerUsernameField = c.name;
        account.registerEmailField = c.email;
        account.registerPasswordField = c.password;
        account.registerPasswordConfirmField = c.confirm;
        // Read right before the handler, so that requests of earlier cases do not count.
        const int before = Sent();
        account.OnRegister();
        Drain(*rest);
        EXPECT_EQ(Sent() != before, c.sends) << c.name << " / " << c.email;
        // An empty name or password is ignored silently: no message and, by the check above, no
        // request.
        if (std::string(c.message).empty()) {
            EXPECT_FALSE(account.messageShown()) << c.name;
            continue;
        }
        ASSERT_TRUE(account.messageShown()) << c.name;
        EXPECT_EQ(account.messageKey(), c.message) << c.name;
        // The limits must appear in the finished text, which shows that the arguments were put
        // into the message and not just that the right key was chosen.
        for (const std::string& a : c.args)
            EXPECT_NE(account.messageText().find(a), std::string::npos) << account.messageText();
    }
    EXPECT_EQ(account.shownPanel(), Type::Login) << "a registration goes back to the login";
    EXPECT_FALSE(rest->isLoggedIn()) << "registering does not log in";
}

TEST_F(AccountUITest, EveryFailedAnswerHasItsOwnMessage) {
    struct Case {
        const char* what;
        std::function<void()> act;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"login with a wrong password",
         [this] {
             account.SwitchToLogin();
             account.loginUsernameField = "nobody";
             account.loginPasswordField = "password1";
             account.OnLogin();
         },
         account.messageLoginFailed},
        {"registration without a server",
         [this] {
             // Replaces the address for whatever follows as well; the loop below puts the real one
             // back before each case.
             NoServer();
             account.SwitchToRegister();
             account.registerUsernameField = "carol";
             account.registerEmailField = "carol@b.org";
             account.registerPasswordField = "password1";
             account.registerPasswordConfirmField = "password1";
             account.OnRegister();
         },
         account.messageNoResponse},
        {"login without a server",
         [this] {
             NoServer();
             account.SwitchToLogin();
             account.loginUsernameField = "carol";
             account.loginPasswordField = "password1";
             account.OnLogin();
         },
         account.messageNoResponse},
        {"reset code without a server",
         [this] {
             NoServer();
             account.resetPasswordCodeEmail = "carol@b.org";
             account.OnResetCode();
         },
         account.messageNoResponse},
        {"reset code for an unknown address reads as sent",
         [this] {
             // An unknown address gets the success message, so the dialog does not tell whether an
             // account exists.
             account.resetPasswordCodeEmail = "ghost@b.org";
             account.OnResetCode();
         },
         account.messageResetPasswordOK},
        {"reset with a wrong code",
         [this] {
             account.resetPasswordApplyEmail = "ghost@b.org";
             account.resetPasswordApplyCode = "000000";
             account.resetPasswordApplyNewPassword = "password9";
             account.OnResetConfirm();
         },
         account.messageResetPasswordInvalidLogin},
        {"reset with a short password",
         [this] {
             // Five characters fall below the minimum of 8. The reset borrows the registration's
             // length message, and the wrong code does not come into play.
             account.resetPasswordApplyEmail = "ghost@b.org";
             account.resetPasswordApplyCode = "000000";
             account.resetPasswordApplyNewPassword = "short";
             account.OnResetConfirm();
         },
         account.messageRegisterPasswordLength},
    };
    // Saved before any case runs. Without restoring it, the cases that follow a missing server
    // would all report no response.
    const std::string url = rest->URL;
    for (const Case& c : cases) {
        rest->URL = url;
        account.HideMessage();
        c.act();
        Drain(*rest);
        // Asserted rather than expected, since the key and text checks mean nothing without a
        // message.
        ASSERT_TRUE(account.messageShown()) << c.what;
        EXPECT_EQ(account.messageKey(), c.message) << c.what;
        EXPECT_FALSE(account.messageText().empty()) << c.what;
    }
    // The failed login emptied its password; the reset inputs keep their text.
    EXPECT_EQ(account.resetPasswordApplyCode, "000000");
}

TEST_F(AccountUITest, LoginClosesTheDialogAndTheAccountViewLogsOut) {
    // Registers through the client instead of the dialog, and drains so that the account exists
    // before the login is tried.
    rest->Register("dave", "password1", "dave@b.org", nullptr, nullptr);
    Drain(*rest);
    account.loginUsernameField = "dave";
    account.loginPasswordField = "password1";
    account.OnLogin();
    Drain(*rest);
    EXPECT_TRUE(rest->isLoggedIn());
    EXPECT_FALSE(account.IsShown());
    account.ShowDialog();
    EXPECT_EQ(account.shownPanel(), Type::Account) << "a logged-in user sees the account";
    // Logging out takes effect at once, so no Drain is needed before the checks.
    account.OnLogout();
    EXPECT_FALSE(rest->isLoggedIn());
    EXPECT_EQ(account.shownPanel(), Type::Login);
}

TEST_F(AccountUITest, InputChecksThatSendNothingShowNothing) {
    const int before = Sent();
    account.resetPasswordCodeEmail = "no-at-sign";
    account.OnResetCode();
    // The switch empties the login inputs, so the login below has a name but no password. The
    // reset after it has an address but neither a code nor a new password.
    account.SwitchToLogin();
    account.loginUsernameField = "dave";
    account.OnLogin();
    account.resetPasswordApplyEmail = "x@y.org";
    account.OnResetConfirm();
    Drain(*rest);
    EXPECT_EQ(Sent(), before);
    EXPECT_FALSE(account.messageShown());
}

// A new message restarts the clock. After 4 s the second message gets a full 5 s, the next 4 s
// leave 1 s, and the last second ends it. Had the first clock kept running, the message would have
// been gone after 8 s in total.
TEST(AccountUIMessage, EachMessageGetsItsFullFiveSeconds) {
    AccountUI account;
    account.ShowMessage(account.messageLoginFailed);
    account.Update(4.0f);
    account.ShowMessage(account.messageServerError);
    account.Update(4.0f);
    EXPECT_TRUE(account.messageShown()) << "the newer message does not vanish with the older";
    account.Update(1.0f);
    EXPECT_FALSE(account.messageShown());
    // The steps are whole seconds, which floats hold exactly, so comparing with zero is sound.
    EXPECT_EQ(account.messageTimer, 0.0f);
}

TEST(AccountUIMessage, ShowingPanelsEmptiesLoginAndRegistrationInputsOnly) {
    AccountUI account;
    account.loginUsernameField = "a";
    account.registerEmailField = "b";
    account.resetPasswordCodeEmail = "c@d.org";
    // Any inputs typed before a panel is shown are lost for login and registration, whichever
    // panel it is; the reset address survives, so a user can move between panels without typing it
    // again.
    account.ShowPanel(Type::EditAccount);
    EXPECT_EQ(account.shownPanel(), Type::EditAccount);
    EXPECT_TRUE(account.loginUsernameField.empty());
    EXPECT_TRUE(account.registerEmailField.empty());
    EXPECT_EQ(account.resetPasswordCodeEmail, "c@d.org");
    EXPECT_TRUE(AccountUI::IsEmail("a@b.org"));
    // The cases "a@b" and "a@b." show that the domain needs a dot with something after it.
    for (const char* bad : {"", "@b.org", "a@", "a@b", "a@b.", "a b@c.org", "a@@b.org"})
        EXPECT_FALSE(AccountUI::IsEmail(bad)) << bad;
}

}  // namespace
}  // namespace hf::ui
