/*
 * Runs the account dialog as a small state machine: panel_ selects the form that DrawDialog
 * builds, the inputs write straight into the member strings, and a button or a submitted last
 * field calls the matching On... handler. A handler checks the input, takes the client from Rest()
 * and sends the request; its callbacks then change the panel, show a message or close the dialog.
 * Those callbacks capture `this`, so the dialog must stay alive and in place while a request is
 * pending. AccountPanel supplies the time for the message and the moment to draw.
 */
#include "game/ui/account/AccountUI.h"

#include <map>

#include <imgui.h>

#include "engine/core/Strings.h"
#include "engine/core/Time.h"
#include "engine/i18n/Localization.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widgets.h"

#include "game/backend/RESTHandler.h"
#include "game/core/Engine.h"
#include "game/ui/MenuText.h"

namespace hf::ui {

namespace {

// English texts of the messages, used when the localisation tables do not hold a key.
const std::map<std::string, std::string>& EnglishMessages() {
    // Built on first use and kept for the run, so the references and iterators taken from it stay
    // valid.
    static const std::map<std::string, std::string> texts = {
        {"UI.Account.ConnectionError", "The registration failed. Try again later."},
        {"UI.Account.ServerError", "The server has a problem. Try again later."},
        {"UI.Account.LoginFailed", "Wrong user name or password."},
        {"UI.Account.RegisterUsername", "This user name is taken."},
        {"UI.Account.RegisterEmail", "Enter a valid e-mail address."},
        {"UI.Account.RegisterPassword", "The passwords do not match."},
        {"UI.Account.RegisterPasswordLength", "The password needs at least {0} characters."},
        {"UI.Account.RegisterOK", "Your account is ready: log in."},
        {"UI.Account.UsernameLength", "The user name needs {0} to {1} characters."},
        {"UI.Account.ResetPasswordOK",
         "If the address belongs to an account, a reset code is on its way."},
        {"UI.Account.ResetPasswordExpired", "The reset code has expired: ask for a new one."},
        {"UI.Account.ResetPasswordInvalidLogin", "The e-mail or the reset code is wrong."},
        {"UI.Account.NoResponse", "The server does not answer. Check the connection."},
        {"UI.Account.TooManyRequests", "Too many tries. Wait a minute and try again."},
        {"UI.Account.RegisterRefused",
         "The server refused the form. Check the name, e-mail and password."},
    };
    return texts;
}

// Puts each argument in place of its numbered token: "{0} to {1}" with 4 and 12 becomes "4 to 12".
// Tokens without an argument stay in the text.
std::string Format(std::string text, const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string token = "{" + std::to_string(i) + "}";
        // The search resumes behind the inserted text, so an argument that contains its own token
        // cannot loop forever.
        for (std::size_t at = text.find(token); at != std::string::npos;
             at = text.find(token, at + args[i].size()))
            text.replace(at, token.size(), args[i]);
    }
    return text;
}

// Returns true when the field was submitted, which the panels treat like a press of their main
// button.
bool Field(const char* label, std::string* text, bool password = false) {
    TextFieldOptions options;
    options.password = password;
    options.maxLength = 64;
    return TextField(label, text, options).submitted;
}

}  // namespace

AccountUI::AccountUI() = default;

backend::RESTHandler* AccountUI::Rest() const {
    // A client set on the dialog wins over the global one. The result can still be null, so
    // callers check it.
    return rest ? rest : backend::RESTHandler::Current();
}

bool AccountUI::IsEmail(const std::string& email) {
    const std::size_t at = email.find('@');
    // Exactly one at sign is allowed, and not as the first character.
    if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos)
        return false;
    const std::string domain = email.substr(at + 1);
    const std::size_t dot = domain.find('.');
    if (dot == std::string::npos || dot == 0 || domain.back() == '.')
        return false;
    for (char c : email) {
        // Rejects spaces and control characters. The cast matters where char is signed: bytes of
        // non-ASCII letters would be negative there and be rejected too.
        if (static_cast<unsigned char>(c) <= ' ')
            return false;
    }
    return true;
}

// Leaves the reset fields alone, so an address or code typed there survives a change of panel. The
// message is not touched either, which lets handlers call this before or after ShowMessage.
void AccountUI::ShowPanel(AccountUIType type) {
    loginUsernameField.clear();
    loginPasswordField.clear();
    registerUsernameField.clear();
    registerEmailField.clear();
    registerPasswordField.clear();
    registerPasswordConfirmField.clear();
    panel_ = type;
}

void AccountUI::OnShowDialog() {
    backend::RESTHandler* r = Rest();
    // Without a client the dialog opens on the login panel, as for a logged-out user.
    ShowPanel(r && r->isLoggedIn() ? AccountUIType::Account : AccountUIType::Login);
    HideMessage();
}

void AccountUI::OnHideDialog() {
    HideMessage();
}

void AccountUI::ShowMessage(const std::string& content, const std::vector<std::string>& args) {
    std::string text = Tr(content);
    // Getting the key back is taken as "no translation". If the English table lacks it too, the
    // content itself is shown, which is how a plain sentence such as a refusal's own text gets
    // through.
    if (text == content) {
        auto it = EnglishMessages().find(content);
        if (it != EnglishMessages().end())
            text = it->second;
    }
    messageKey_ = content;
    messageText_ = Format(text, args);
    messageShown_ = true;
    // Each message gets its full time, however recent the one it replaces.
    messageTimer = 0.0f;
}

void AccountUI::HideMessage() {
    messageShown_ = false;
    messageTimer = 0.0f;
}

void AccountUI::Update(float deltaSeconds) {
    if (!messageShown_)
        return;
    messageTimer += deltaSeconds;
    // With updates of 0.5 seconds, the tenth one reaches 5 and hides the message.
    if (messageTimer >= MESSAGE_SECONDS)
        HideMessage();
}

bool AccountUI::ShowCommonFailure(const backend::RequestError& error) {
    // Checked before the status code, so a refusal's own explanation wins over the general texts
    // below.
    if (error.refused) {
        ShowMessage(error.message);
        return true;
    }
    switch (error.statusCode) {
        // Status 0 stands for a request that got no answer.
        case 0:
            ShowMessage(messageNoResponse);
            return true;
        case 429:
            ShowMessage(messageTooManyRequests);
            return true;
        case 500:
            ShowMessage(messageServerError);
            return true;
        // The caller decides what to do with the rest; OnRegister falls back to its connection
        // message.
        default:
            return false;
    }
}

// Checks run from the cheapest up, and the first failure ends the attempt with its message; empty
// fields end it silently. Name and e-mail are trimmed, but the passwords are sent as typed, since
// spaces may belong to them.
void AccountUI::OnRegister() {
    const std::string name(Trim(registerUsernameField));
    const std::string email(Trim(registerEmailField));
    if (name.empty() || registerPasswordField.empty() || registerPasswordConfirmField.empty())
        return;
    const std::size_t length = CharacterCount(name);
    // Both limits are allowed: after trimming, "anna" (4) passes and "ann" (3) is refused.
    if (length < USERNAME_MIN_LENGTH || length > USERNAME_MAX_LENGTH) {
        ShowMessage(messageUsernameLength,
                    {std::to_string(USERNAME_MIN_LENGTH), std::to_string(USERNAME_MAX_LENGTH)});
        return;
    }
    if (!IsEmail(email)) {
        ShowMessage(messageRegisterEmail);
        return;
    }
    // Both inputs must be long enough before they are compared, so "abcdefgh" with "abc" reports
    // the length and not the mismatch.
    if (CharacterCount(registerPasswordField) < PASSWORD_MIN_LENGTH ||
        CharacterCount(registerPasswordConfirmField) < PASSWORD_MIN_LENGTH) {
        ShowMessage(messageRegisterPasswordLength, {std::to_string(PASSWORD_MIN_LENGTH)});
        return;
    }
    if (registerPasswordField != registerPasswordConfirmField) {
        ShowMessage(messageRegisterPassword);
        return;
    }
    backend::RESTHandler* r = Rest();
    if (!r) {
        ShowMessage(messageNoResponse);
        return;
    }
    r->Register(
        name, registerPasswordField, email,
        [this](const backend::RegisterResponse&) {
            // Changing the panel also wipes both typed passwords. On failure the panel stays, so
            // the user can correct the form without filling it in again.
            ShowPanel(AccountUIType::Login);
            ShowMessage(messageRegisterOK);
        },
        [this](const backend::RequestError& e) {
            // These two statuses have a meaning specific to registration, so they are tested
            // before the shared ones.
            if (e.statusCode == 409)
                ShowMessage(messageRegisterUsername);
            else if (e.statusCode == 400)
                ShowMessage(messageRegisterRefused);
            else if (!ShowCommonFailure(e))
                ShowMessage(messageConnectionError);
        });
}

void AccountUI::OnLogin() {
    if (loginUsernameField.empty() || loginPasswordField.empty())
        return;
    backend::RESTHandler* r = Rest();
    if (!r) {
        ShowMessage(messageNoResponse);
        return;
    }
    r->Login(
        std::string(Trim(loginUsernameField)), loginPasswordField,
        [this](const backend::AuthResponse&) { HideDialog(); },
        [this](const backend::RequestError& e) {
            // Only the password is cleared, so the user name need not be typed again.
            loginPasswordField.clear();
            // Both statuses give the same message, so the dialog does not say whether the name or
            // the password was wrong.
            if (e.statusCode == 401 || e.statusCode == 404)
                ShowMessage(messageLoginFailed);
            else
                ShowCommonFailure(e);
        });
}

void AccountUI::OnResetCode() {
    const std::string email(Trim(resetPasswordCodeEmail));
    // A lighter test than IsEmail: an at sign is enough to send the request.
    if (email.empty() || email.find('@') == std::string::npos)
        return;
    backend::RESTHandler* r = Rest();
    if (!r) {
        ShowMessage(messageNoResponse);
        return;
    }
    // Holds its own copy of the address because it runs after this function may have returned.
    // Success and the 404 answer share it, so both look the same to the user.
    auto sent = [this, email] {
        ShowMessage(messageResetPasswordOK);
        ShowPanel(AccountUIType::ResetPassword);
        // Fills in the address for the next step, but keeps one the user has already entered
        // there.
        if (resetPasswordApplyEmail.empty())
            resetPasswordApplyEmail = email;
    };
    r->ResetPasswordCode(email, sent, [this, sent](const backend::RequestError& e) {
        // An unknown address is answered as a known one: the dialog reveals nothing.
        if (e.statusCode == 404)
            sent();
        else
            ShowCommonFailure(e);
    });
}

void AccountUI::OnResetConfirm() {
    const std::string email(Trim(resetPasswordApplyEmail));
    if (email.empty() || email.find('@') == std::string::npos || resetPasswordApplyCode.empty() ||
        resetPasswordApplyNewPassword.empty())
        return;
    if (CharacterCount(resetPasswordApplyNewPassword) < PASSWORD_MIN_LENGTH) {
        ShowMessage(messageRegisterPasswordLength, {std::to_string(PASSWORD_MIN_LENGTH)});
        return;
    }
    backend::RESTHandler* r = Rest();
    if (!r) {
        ShowMessage(messageNoResponse);
        return;
    }
    // Success leads to the login panel, where the user signs in with the new password; a failure
    // keeps the form as it was filled in.
    r->ResetPassword(
        email, std::string(Trim(resetPasswordApplyCode)), resetPasswordApplyNewPassword,
        [this] { ShowPanel(AccountUIType::Login); },
        [this](const backend::RequestError& e) {
            // A wrong address and a wrong code share one message, while an expired code (410) gets
            // its own because the user must then request another.
            if (e.statusCode == 401 || e.statusCode == 404)
                ShowMessage(messageResetPasswordInvalidLogin);
            else if (e.statusCode == 410)
                ShowMessage(messageResetPasswordExpired);
            else
                ShowCommonFailure(e);
        });
}

void AccountUI::OnLogout() {
    if (backend::RESTHandler* r = Rest())
        r->Logout();
    // Runs without a client too, so the dialog leaves the account view in either case.
    ShowPanel(AccountUIType::Login);
}

void AccountUI::DrawDialog() {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // Centred by its pivot, but only when the window appears, so the user can move it afterwards.
    // On a 1920 by 1080 viewport at the origin the centre is 960, 540.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f),
                            ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(380, 0), ImGuiCond_Appearing);
    bool open = true;
    // ImGui takes the identity from the part after ###, so the visible title can change without
    // the window losing its position.
    ImGui::Begin("Account###hf_account", &open,
                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize);
    const ImVec2 half(170, 0);
    // The case is chosen once per call: a button that switches the panel finishes the current
    // form, and the new one appears on the next draw.
    switch (panel_) {
        case AccountUIType::Login: {
            ImGui::TextUnformatted("Log in to publish and vote on maps.");
            bool go = Field("User name##login", &loginUsernameField);
            // Field stands to the left of || so that it is drawn even when the first field was
            // submitted; the other way round, the password input would vanish for that frame. The
            // button tests below follow the same order.
            go = Field("Password##login", &loginPasswordField, true) || go;
            if (Button("Log in", half) || go)
                OnLogin();
            ImGui::SameLine();
            if (Button("Create an account", half))
                SwitchToRegister();
            if (Button("Forgot the password?", half))
                SwitchToResetCode();
            break;
        }
        case AccountUIType::Register: {
            Field("User name##reg", &registerUsernameField);
            Field("E-mail##reg", &registerEmailField);
            Field("Password##reg", &registerPasswordField, true);
            const bool go = Field("Repeat password##reg", &registerPasswordConfirmField, true);
            if (Button("Register", half) || go)
                OnRegister();
            ImGui::SameLine();
            if (Button("Back", half))
                SwitchToLogin();
            break;
        }
        case AccountUIType::ResetCode: {
            ImGui::TextUnformatted("A reset code is sent to the account's e-mail.");
            const bool go = Field("E-mail##code", &resetPasswordCodeEmail);
            if (Button("Send the code", half) || go)
                OnResetCode();
            ImGui::SameLine();
            if (Button("I have a code", half))
                SwitchToResetPassword();
            if (Button("Back", half))
                SwitchToLogin();
            break;
        }
        case AccountUIType::ResetPassword: {
            Field("E-mail##apply", &resetPasswordApplyEmail);
            Field("Code##apply", &resetPasswordApplyCode);
            const bool go = Field("New password##apply", &resetPasswordApplyNewPassword, true);
            if (Button("Set the password", half) || go)
                OnResetConfirm();
            ImGui::SameLine();
            if (Button("Back", half))
                SwitchToLogin();
            break;
        }
        case AccountUIType::Account: {
            backend::RESTHandler* r = Rest();
            // Read once, so that after a press of "Log out" the "Log in" button does not also
            // appear in the same frame.
            const bool in = r && r->isLoggedIn();
            if (in)
                ImGui::Text("Logged in as %s", r->GetToken().username.c_str());
            else
                ImGui::TextUnformatted("Not logged in.");
            if (in && Button("Log out", half))
                OnLogout();
            if (!in && Button("Log in", half))
                SwitchToLogin();
            break;
        }
        // Has no form of its own; just the message and the Close button are drawn.
        case AccountUIType::EditAccount:
            break;
    }
    if (messageShown_) {
        ImGui::Separator();
        ImGui::PushTextWrapPos(360);
        // The text goes through "%s" so that a percent sign in it is not read as a format.
        ImGui::TextColored(ImVec4(0.95f, 0.8f, 0.45f, 1), "%s", messageText_.c_str());
        ImGui::PopTextWrapPos();
    }
    if (Button("Close", half))
        open = false;
    // ImGui requires End after every Begin, whatever Begin returned, so no path above may return
    // early.
    ImGui::End();
    // The title bar's close box and the Close button both clear `open`; the dialog is hidden here,
    // once the window has been ended.
    if (!open)
        HideDialog();
}

AccountPanel* AccountPanel::Current() {
    core::Engine* e = core::Engine::main;
    // The cast gives null both for an empty reference and for a component of another type.
    return e ? dynamic_cast<AccountPanel*>(e->accountUI.Get()) : nullptr;
}

void AccountPanel::Update() {
    // The message's time runs here and not in the drawing, so it also counts in updates that have
    // no interface frame.
    account.Update(Time::Main().deltaTime);
}

void AccountPanel::LateUpdate() {
    UiSystem* ui = UiSystem::Current();
    // Drawn after the frame's updates, and just while an interface frame is open, as for the
    // windows.
    if (ui && ui->InFrame())
        account.Draw();
}

}  // namespace hf::ui
