// The account dialog: log in to the backend (publishing maps needs it), register, or reset a
// forgotten password with a code sent by e-mail; the account view shows who is logged in. It
// checks the fields before anything is sent and shows each outcome as a message that disappears
// MESSAGE_SECONDS after it appeared. AccountPanel holds one for the whole run on the persistent
// object, so the editor and the custom maps window open the same dialog.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"

#include "game/ui/DialogBase.h"

namespace hf::backend {
class RESTHandler;
struct RequestError;
}  // namespace hf::backend

namespace hf::ui {

class AccountUI : public DialogBase {
public:
    static constexpr std::size_t USERNAME_MIN_LENGTH = 4;
    static constexpr std::size_t USERNAME_MAX_LENGTH = 12;
    static constexpr std::size_t PASSWORD_MIN_LENGTH = 8;
    static constexpr float MESSAGE_SECONDS = 5.0f;

    enum class AccountUIType {
        Login = 0,
        Register = 1,
        ResetCode = 2,
        ResetPassword = 3,
        Account = 4,
        EditAccount = 5  // no panel: every panel hidden
    };

    // The messages by role; each is a text key (English when the tables lack it).
    std::string messageConnectionError = "UI.Account.ConnectionError";
    std::string messageServerError = "UI.Account.ServerError";
    std::string messageLoginFailed = "UI.Account.LoginFailed";
    std::string messageRegisterUsername = "UI.Account.RegisterUsername";
    std::string messageRegisterEmail = "UI.Account.RegisterEmail";
    std::string messageRegisterPassword = "UI.Account.RegisterPassword";
    std::string messageRegisterPasswordLength = "UI.Account.RegisterPasswordLength";
    std::string messageRegisterOK = "UI.Account.RegisterOK";
    std::string messageUsernameLength = "UI.Account.UsernameLength";
    std::string messageResetPasswordOK = "UI.Account.ResetPasswordOK";
    std::string messageResetPasswordExpired = "UI.Account.ResetPasswordExpired";
    std::string messageResetPasswordInvalidLogin = "UI.Account.ResetPasswordInvalidLogin";
    // Answers the panel also tells apart: no response at all, too many tries, a refused form.
    std::string messageNoResponse = "UI.Account.NoResponse";
    std::string messageTooManyRequests = "UI.Account.TooManyRequests";
    std::string messageRegisterRefused = "UI.Account.RegisterRefused";

    // The backend client; RESTHandler::Current() when null.
    backend::RESTHandler* rest = nullptr;

    std::string loginUsernameField, loginPasswordField;
    std::string registerUsernameField, registerEmailField, registerPasswordField,
        registerPasswordConfirmField;
    std::string resetPasswordCodeEmail;
    std::string resetPasswordApplyEmail, resetPasswordApplyCode, resetPasswordApplyNewPassword;

    AccountUI();

    // Empties the login and registration inputs and shows the panel of `type`.
    void ShowPanel(AccountUIType type);
    AccountUIType shownPanel() const { return panel_; }
    void SwitchToLogin() { ShowPanel(AccountUIType::Login); }
    void SwitchToRegister() { ShowPanel(AccountUIType::Register); }
    void SwitchToResetCode() { ShowPanel(AccountUIType::ResetCode); }
    void SwitchToResetPassword() { ShowPanel(AccountUIType::ResetPassword); }
    void SwitchToAccount() { ShowPanel(AccountUIType::Account); }

    // Shows the message of key `content` with its arguments; a new message restarts the time.
    void ShowMessage(const std::string& content, const std::vector<std::string>& args = {});
    void HideMessage();
    bool messageShown() const { return messageShown_; }
    // The key and the text of the message shown last.
    const std::string& messageKey() const { return messageKey_; }
    const std::string& messageText() const { return messageText_; }
    float messageTimer = 0.0f;

    // The buttons.
    void OnRegister();
    void OnLogin();
    void OnResetCode();
    void OnResetConfirm();
    void OnLogout();
    // Counts the message's time.
    void Update(float deltaSeconds);

    // True when `email` looks like an address (a name, an at sign, a domain with a dot).
    static bool IsEmail(const std::string& email);

protected:
    void OnShowDialog() override;
    void OnHideDialog() override;
    void DrawDialog() override;

private:
    backend::RESTHandler* Rest() const;
    // The message of a failure that the panels share (a refused service says why); false when
    // the status has none.
    bool ShowCommonFailure(const backend::RequestError& error);

    AccountUIType panel_ = AccountUIType::Login;
    bool messageShown_ = false;
    std::string messageKey_;
    std::string messageText_;
};

// The account dialog on the persistent object.
class AccountPanel : public Component {
public:
    AccountUI account;

    // The panel of Engine::main, or null.
    static AccountPanel* Current();

    void Update() override;
    void LateUpdate() override;
};

}  // namespace hf::ui
