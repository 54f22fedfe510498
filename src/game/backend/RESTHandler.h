// RESTHandler: the game's client of the online backend (accounts, published maps, votes, the
// tuning table). Every request follows one pattern: build the options, remember them as
// currentRequest, show the busy indicator where the operation uses it, send with the
// operation's retry count, hide the indicator in both outcomes, then call back; failures are
// logged as "REST ERROR: <title> - <message>". Callbacks run on the main thread, from the
// frame loop (or Poll()).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Event.h"
#include "engine/http/HttpClient.h"

#include "game/backend/BackendRecords.h"
#include "game/backend/ProtectedStore.h"
#include "game/mapdata/MapRecords.h"

namespace hf {
class Application;
}

namespace hf::backend {

// The outcome of a failed request.
struct RequestError {
    // HTTP status; 0 when no response came (or the request was refused before sending).
    std::int64_t statusCode = 0;
    std::string message;
    bool isNetworkError = false;
    // The network error was a time limit (connecting, or the whole of a try).
    bool timedOut = false;
    bool isHttpError = false;
    // The response text of an HTTP error, or the reason a response could not be read.
    std::string innerMessage;
    // Not sent: the service is not one this game may use; `message` says why, for the player.
    bool refused = false;
};

// The options of a request as sent.
struct RequestOptions {
    std::string method;
    std::string url;
    std::string body;
    int retries = 0;
    // The time limits of each try, in milliseconds.
    long connectTimeoutMs = 0;
    long timeoutMs = 0;
};

class RESTHandler {
public:
    static constexpr std::string_view DIR_EDITS = "map-editor";
    static constexpr std::string_view DIR_MAPS = "custom-maps";
    static constexpr std::string_view EXT_MAPS = "json";
    static constexpr std::string_view EXT_MAPS_PROD = "map";
    static constexpr std::string_view TOKEN_KEY = "accessID";
    // The backend base URL used until the settings give another (the embedded backend's).
    static constexpr std::string_view DEFAULT_URL = "http://127.0.0.1:8080";

    using ErrorCallback = std::function<void(const RequestError&)>;
    using DoneCallback = std::function<void()>;
    template <typename T>
    using Callback = std::function<void(const T&)>;

    // Keeps the login in `store` and downloaded maps under `dataFolder`/custom-maps. Polls from
    // the current application's frame loop when one exists.
    RESTHandler(ProtectedStore store, std::filesystem::path dataFolder);
    // The same with the data folder's protected store and folder.
    RESTHandler();
    // Abandons requests in flight (their callbacks are not called).
    ~RESTHandler();
    RESTHandler(const RESTHandler&) = delete;
    RESTHandler& operator=(const RESTHandler&) = delete;

    // The most recently created live handler, or null.
    static RESTHandler* Current();

    // Time limits of each try of a request, in milliseconds, unless changed below.
    static constexpr long DEFAULT_CONNECT_TIMEOUT_MS = 5'000;
    static constexpr long DEFAULT_REQUEST_TIMEOUT_MS = 15'000;
    static constexpr long DEFAULT_STATS_TIMEOUT_MS = 4'000;
    static constexpr long DEFAULT_MAP_TRANSFER_TIMEOUT_MS = 60'000;

    // The backend base URL; every path is joined to it with "/".
    std::string URL = std::string(DEFAULT_URL);
    // Every request gives up on a try that has not connected within connectTimeoutMs or not
    // completed within its whole limit, and then fails (or is retried) as a network error, so a
    // backend that accepts and never answers cannot hold anything up for good.
    long connectTimeoutMs = DEFAULT_CONNECT_TIMEOUT_MS;
    // The whole limit of a request.
    long requestTimeoutMs = DEFAULT_REQUEST_TIMEOUT_MS;
    // The whole limit of the tuning table's download, which every world load waits for (the load
    // goes on with the values it has when it fails).
    long statsTimeoutMs = DEFAULT_STATS_TIMEOUT_MS;
    // The whole limit of a map's download or upload (up to megabytes).
    long mapTransferTimeoutMs = DEFAULT_MAP_TRANSFER_TIMEOUT_MS;
    // The request sent last.
    RequestOptions currentRequest;
    // The JSON of the last map download or upload request (the token blanked), for inspection.
    std::string debugOutput;
    // Raised when a login is stored / when the stored login is cleared or empty.
    static inline Event<> onLogin;
    static inline Event<> onLogout;

    // Busy indicator hooks (the generic loading dialog); unset hooks do nothing.
    std::function<void()> showLoading;
    std::function<void()> hideLoading;
    // Opens a URL in the system browser (SDL_OpenURL unless replaced).
    std::function<void(const std::string&)> openUrl;

    // Accounts.
    void Login(const std::string& username, const std::string& password,
               Callback<AuthResponse> onOK, ErrorCallback onError);
    void Register(const std::string& username, const std::string& password,
                  const std::string& email, Callback<RegisterResponse> onOK, ErrorCallback onError);
    void ResetPasswordCode(const std::string& email, DoneCallback onOK, ErrorCallback onError);
    void ResetPassword(const std::string& email, const std::string& code,
                       const std::string& newPassword, DoneCallback onOK, ErrorCallback onError);
    // Replaces the stored token by a new one; on failure calls onError.
    void RefreshToken(ErrorCallback onError);
    // The same; any failure logs out.
    void RefreshToken();
    void Logout();
    // The stored login; an empty record when none is stored or it cannot be read.
    AuthResponse GetToken() const;
    // Stores a login, then raises onLogin when it holds a token, else onLogout.
    void SetToken(const AuthResponse& auth);
    // True when the stored login holds a token.
    bool isLoggedIn() const;

    // Published maps.
    void GetMapList(Callback<std::vector<mapdata::MapInfo>> onOK, ErrorCallback onError);
    void GetMyMapList(Callback<std::vector<mapdata::MapInfo>> onOK, ErrorCallback onError);
    // Downloads a map into custom-maps/<id>.map exactly as sent.
    void GetMap(const std::string& id, DoneCallback onOK, ErrorCallback onError);
    // Downloads a map's file text as sent, without storing it (the caller checks it first).
    void FetchMap(const std::string& id, Callback<std::string> onOK, ErrorCallback onError);
    void UploadMap(const mapdata::World& world, Callback<UploadResponse> onOK,
                   ErrorCallback onError);
    // The same carrying the share of bot survivors that escaped (0 to 1) as measured before
    // publishing.
    void UploadMap(const mapdata::World& world, std::optional<double> escapeRate,
                   Callback<UploadResponse> onOK, ErrorCallback onError);
    void DeleteMap(const std::string& mapID, DoneCallback onOK, ErrorCallback onError);
    // `request` is "upvote", "downvote" or "removevote".
    void Vote(const std::string& request, const std::string& mapID, Callback<VoteResponse> onOK,
              ErrorCallback onError);
    void Upvote(const std::string& mapID, Callback<VoteResponse> onOK, ErrorCallback onError);
    void Downvote(const std::string& mapID, Callback<VoteResponse> onOK, ErrorCallback onError);
    void RemoveVote(const std::string& mapID, Callback<VoteResponse> onOK, ErrorCallback onError);

    // The tuning table.
    void GetStats(Callback<GameStatResponse> onOK, ErrorCallback onError);
    void PostStats(const std::string& data, Callback<GameStatResponse> onOK, ErrorCallback onError);

    // Social links: the browser at URL + "/social/discord", "/social/vk" or "/" + path.
    void OpenSocialLinkDiscord();
    void OpenSocialLinkVK();
    void OpenSocialLink(const std::string& path);

    void ShowLoadingScreen();
    void HideLoadingScreen();
    // Writes "REST ERROR: " + title + " - " + message to the log.
    void LogMessage(const std::string& title, const std::string& message);

    // The folder downloaded maps are written to.
    std::filesystem::path MapsFolder() const;
    // True when `id` can name a downloaded map file (no separator, "..", or unsafe character).
    static bool IsSafeMapId(std::string_view id);
    // From now on every request fails with `reason` (in words for the player) instead of being
    // sent: the service on URL is not one this game may talk to (another user's, say, which
    // must not see this player's login).
    void RefuseService(std::string reason) { refusal = std::move(reason); }
    const std::string& ServiceRefusal() const { return refusal; }
    // Runs finished requests' callbacks now (the frame loop does this when attached).
    void Poll();
    // Polls from this application's frame loop (done at construction when one exists).
    void AttachTo(Application& app);
    // Requests in flight.
    std::size_t Pending() const;
    // How far the newest request that shows the busy indicator has come, from 0 to 1; nullopt
    // when none runs or its size is not known.
    std::optional<double> BusyProgress() const;

private:
    struct Outcome;
    using SuccessHandler = std::function<void(const HttpResponse&)>;
    // The one request pattern; `logTitle` titles the failure line, `withInner` adds the inner
    // message to it; `timeoutMs` is the whole limit of each try (0: requestTimeoutMs).
    void Request(const std::string& method, const std::string& path, std::string body, int retries,
                 bool busy, SuccessHandler onSuccess, ErrorCallback onError,
                 std::string logTitle = "Error", bool withInner = false, long timeoutMs = 0);
    // Calls onError with a request error made from a successful response that could not be used.
    void Fail(const HttpResponse& response, const std::string& message,
              const ErrorCallback& onError, const std::string& inner = "");
    std::string Join(const std::string& path) const;
    void ListMaps(const std::string& method, const std::string& path, std::string body,
                  bool withVersion, Callback<std::vector<mapdata::MapInfo>> onOK,
                  ErrorCallback onError);

    ProtectedStore store;
    std::filesystem::path dataFolder;
    HttpClient http;
    Subscription attached;
    RESTHandler* previous = nullptr;
    std::uint64_t busyTransfer = 0;  // the newest busy request sent (0: none)
    std::string refusal;
    // The failures of refused requests, told from the next Poll like any other outcome.
    std::vector<std::function<void()>> refused;
};

// The upload payload of a world: its floors and spawn points as the packed form's data.
struct UploadRequestData {
    explicit UploadRequestData(const mapdata::World& world) : world(world) {}
    // Base64 of the payload JSON (also written to the log).
    std::string ToString() const;
    const mapdata::World& world;
};

}  // namespace hf::backend
