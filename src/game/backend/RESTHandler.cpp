// The request pattern, the login token and the account operations of the backend client.
#include "game/backend/RESTHandler.h"

#include <algorithm>

#include <SDL2/SDL.h>

#include "engine/core/Application.h"
#include "engine/core/DataFolder.h"
#include "engine/core/Log.h"

namespace hf::backend {
namespace {

// Head of a chain linked through `previous`: the constructor puts itself in front and the
// destructor restores the handler it found. Nested handlers therefore have to end in reverse order
// of creation.
RESTHandler* current = nullptr;

// Copies the outcome of a failed exchange. The response text goes into innerMessage for HTTP
// errors; for a network error innerMessage stays empty.
RequestError ToError(const HttpResponse& response) {
    RequestError error;
    error.statusCode = response.statusCode;
    error.message = response.error;
    error.isNetworkError = response.isNetworkError;
    error.timedOut = response.timedOut;
    error.isHttpError = response.isHttpError;
    if (response.isHttpError)
        error.innerMessage = response.text;
    return error;
}

}  // namespace

RESTHandler::RESTHandler(ProtectedStore storeIn, std::filesystem::path dataFolderIn)
    : store(std::move(storeIn)), dataFolder(std::move(dataFolderIn)) {
    openUrl = [](const std::string& url) {
        if (SDL_OpenURL(url.c_str()) != 0)
            Log::Warning("CANNOT OPEN URL: " + url);
    };
    if (Application* app = Application::Current())
        AttachTo(*app);
    previous = current;
    current = this;
}

RESTHandler::RESTHandler() : RESTHandler(ProtectedStore::InDataFolder(), DataFolder::Get()) {}

RESTHandler::~RESTHandler() {
    if (current == this)
        current = previous;
}

RESTHandler* RESTHandler::Current() {
    return current;
}

void RESTHandler::Poll() {
    http.Poll();
    std::vector<std::function<void()>> failures;
    // Taken out before running: a failure callback may start another request that is refused as
    // well, which appends to `refused`. Looping over the member would then walk a vector that is
    // growing; this way the new failure waits for the next Poll.
    failures.swap(refused);
    for (auto& fail : failures)
        fail();
}

void RESTHandler::AttachTo(Application& app) {
    attached = app.AddSystem(FramePhase::Poll, 100, "rest", [this] { Poll(); });
}

std::size_t RESTHandler::Pending() const {
    // Refused requests count until their failure has been handed out, so a caller waiting for zero
    // also waits for those callbacks.
    return http.Pending() + refused.size();
}

std::string RESTHandler::Join(const std::string& path) const {
    std::string base = URL;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + "/" + path;
}

void RESTHandler::ShowLoadingScreen() {
    if (showLoading)
        showLoading();
}

void RESTHandler::HideLoadingScreen() {
    if (hideLoading)
        hideLoading();
}

void RESTHandler::LogMessage(const std::string& title, const std::string& message) {
    Log::Error("REST ERROR: " + title + " - " + message);
}

void RESTHandler::Request(const std::string& method, const std::string& path, std::string body,
                          int retries, bool busy, SuccessHandler onSuccess, ErrorCallback onError,
                          std::string logTitle, bool withInner, long timeoutMs) {
    HttpRequest request;
    request.method = method;
    request.url = Join(path);
    request.body = std::move(body);
    request.retries = retries;
    request.connectTimeoutMs = connectTimeoutMs;
    request.timeoutMs = timeoutMs > 0 ? timeoutMs : requestTimeoutMs;
    // Copied before `request` is moved into the client below. A refused request is recorded here
    // too, although it is not sent.
    currentRequest =
        RequestOptions{request.method,           request.url,      request.body, retries,
                       request.connectTimeoutMs, request.timeoutMs};
    // A refused service ends the request before the busy indicator is shown and before anything
    // reaches the network. The failure is queued rather than called here, so onError runs from
    // Poll after this method has returned, as it does for a request that was sent.
    if (!refusal.empty()) {
        LogMessage(logTitle, refusal);
        RequestError error;
        error.message = refusal;
        error.isNetworkError = true;
        error.refused = true;
        refused.push_back([onError = std::move(onError), error] {
            if (onError)
                onError(error);
        });
        return;
    }
    if (busy)
        ShowLoadingScreen();
    const std::uint64_t id =
        http.Send(std::move(request),
                  [this, busy, onSuccess = std::move(onSuccess), onError = std::move(onError),
                   logTitle = std::move(logTitle), withInner](const HttpResponse& response) {
                      // Hidden before the callbacks run: a callback that starts another busy
                      // request shows the indicator again, and hiding it afterwards would take it
                      // away from that new request.
                      if (busy)
                          HideLoadingScreen();
                      if (response.ok()) {
                          if (onSuccess)
                              onSuccess(response);
                          return;
                      }
                      RequestError error = ToError(response);
                      std::string message = std::to_string(error.statusCode) + " " + error.message;
                      if (withInner)
                          message += " " + error.innerMessage;
                      LogMessage(logTitle, message);
                      if (onError)
                          onError(error);
                  });
    if (busy)
        busyTransfer = id;
}

std::optional<double> RESTHandler::BusyProgress() const {
    const std::optional<HttpProgress> p = busyTransfer ? http.Progress(busyTransfer) : std::nullopt;
    // Without a positive total there is nothing to divide by. Otherwise 50 bytes of 200 give 0.25,
    // and the cap keeps the result at 1 should more arrive than announced.
    if (!p || p->total <= 0)
        return std::nullopt;
    return std::min(1.0, static_cast<double>(p->received) / static_cast<double>(p->total));
}

// Used when the exchange itself succeeded but its content could not be used. The network and HTTP
// flags stay false and statusCode is that of the reply, so a caller has to tell these failures by
// `message`, not by the flags.
void RESTHandler::Fail(const HttpResponse& response, const std::string& message,
                       const ErrorCallback& onError, const std::string& inner) {
    RequestError error;
    error.statusCode = response.statusCode;
    error.message = message;
    error.innerMessage = inner;
    LogMessage("Error", std::to_string(error.statusCode) + " " + message);
    if (onError)
        onError(error);
}

AuthResponse RESTHandler::GetToken() const {
    std::string text = store.Get(TOKEN_KEY);
    if (text.empty())
        return AuthResponse{};
    return AuthResponse::Parse(text);
}

// Logging out also comes through here: an empty record is written over the old one rather than the
// file being removed.
void RESTHandler::SetToken(const AuthResponse& auth) {
    try {
        store.Set(TOKEN_KEY, auth.ToString());
    } catch (const std::exception& e) {
        Log::Error(std::string("CANNOT STORE LOGIN: ") + e.what());
    }
    // Decided by reading the store back, not by looking at `auth`, so the event matches what later
    // GetToken calls return even when the write above failed.
    if (isLoggedIn()) {
        onLogin.Invoke();
    } else {
        onLogout.Invoke();
    }
}

bool RESTHandler::isLoggedIn() const {
    // Read from the protected store on each call; no copy of the login is kept in memory that
    // could differ from it.
    return !GetToken().token.empty();
}

// Drops the stored login before asking for a new one, so onLogout is raised at once and a failed
// attempt leaves the player logged out. On success the token is stored and onLogin raised before
// onOK runs, so the callback can already send requests that need the login. A refused service ends
// in the error handler too, which hides the indicator at the next Poll.
void RESTHandler::Login(const std::string& username, const std::string& password,
                        Callback<AuthResponse> onOK, ErrorCallback onError) {
    ShowLoadingScreen();
    SetToken(AuthResponse{});
    // The indicator was shown above, so the request itself does not show it again; hiding is
    // done in both outcomes below.
    // Each handler owns its copy; moving one out in the same call would leave the other empty.
    ErrorCallback onBadReply = onError;
    Request(
        "POST", "account/login", AuthUser{username, password, ""}.ToJson(), 0, false,
        [this, onOK = std::move(onOK),
         onError = std::move(onBadReply)](const HttpResponse& response) {
            HideLoadingScreen();
            auto record = AuthResponse::TryParse(response.text);
            if (!record) {
                Fail(response, "INVALID TOKEN FORMAT", onError);
                return;
            }
            SetToken(*record);
            if (onOK)
                onOK(*record);
        },
        [this, onError = std::move(onError)](const RequestError& error) {
            HideLoadingScreen();
            if (onError)
                onError(error);
        });
}

// Sends the stored token and replaces the login by the record that comes back. A failure, whether
// of the request or of reading its reply, leaves the stored login as it was; what to do about it
// is up to onError.
void RESTHandler::RefreshToken(ErrorCallback onError) {
    ErrorCallback onBadReply = onError;
    Request(
        "POST", "account/refauth", AuthResponse{GetToken().token, ""}.ToString(), 1, false,
        [this, onError = std::move(onBadReply)](const HttpResponse& response) {
            auto record = AuthResponse::TryParse(response.text);
            if (!record) {
                Fail(response, "INVALID TOKEN FORMAT", onError);
                return;
            }
            SetToken(*record);
        },
        std::move(onError));
}

void RESTHandler::RefreshToken() {
    // Timeouts and a refused service count as failures here as well, so being offline during this
    // call also clears the login.
    RefreshToken([this](const RequestError&) { SetToken(AuthResponse{}); });
}

void RESTHandler::Register(const std::string& username, const std::string& password,
                           const std::string& email, Callback<RegisterResponse> onOK,
                           ErrorCallback onError) {
    // Two copies because two handlers can fail: one reports a reply that does not parse, the other
    // a request that failed. One request ends in one of them, so the caller hears of a failure
    // once.
    ErrorCallback onBadReply = onError;
    Request(
        "POST", "account/register", AuthUser{username, password, email}.ToJson(), 3, true,
        [this, onOK = std::move(onOK),
         onError = std::move(onBadReply)](const HttpResponse& response) {
            auto record = RegisterResponse::TryParse(response.text);
            if (!record) {
                Fail(response, "UNKNOWN ERROR", onError);
                return;
            }
            // Nothing is stored here: registering does not log in, and the caller has to call
            // Login for that.
            if (onOK)
                onOK(*record);
        },
        std::move(onError));
}

void RESTHandler::ResetPasswordCode(const std::string& email, DoneCallback onOK,
                                    ErrorCallback onError) {
    // A successful status is the whole answer; the reply's text is not looked at.
    Request(
        "POST", "account/reset/email", ResetPasswordCodeRequest{email}.ToJson(), 3, true,
        [onOK = std::move(onOK)](const HttpResponse&) {
            if (onOK)
                onOK();
        },
        std::move(onError));
}

void RESTHandler::ResetPassword(const std::string& email, const std::string& code,
                                const std::string& newPassword, DoneCallback onOK,
                                ErrorCallback onError) {
    Request(
        "POST", "account/reset/code",
        ResetPasswordConfirmRequest{email, code, newPassword}.ToJson(), 5, true,
        [onOK = std::move(onOK)](const HttpResponse&) {
            if (onOK)
                onOK();
        },
        std::move(onError));
}

void RESTHandler::Logout() {
    // Purely local: the stored login is emptied and onLogout raised, with no request to the
    // backend.
    SetToken(AuthResponse{});
}

void RESTHandler::OpenSocialLinkDiscord() {
    OpenSocialLink("social/discord");
}

void RESTHandler::OpenSocialLinkVK() {
    OpenSocialLink("social/vk");
}

void RESTHandler::OpenSocialLink(const std::string& path) {
    // Bypasses Request, so neither the busy indicator nor currentRequest is touched. The address
    // is built from URL as it is at this moment.
    if (openUrl)
        openUrl(Join(path));
}

}  // namespace hf::backend
