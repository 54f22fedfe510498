/*
 * Listens to the network manager's static events and turns them into log lines and dialogs
 * supplied as callbacks. Disconnections and refused rooms are told at once, while a lost room
 * connection is only timed by its event and told from Update if it outlasts the delay. A second
 * component shows a loading panel while the manager reports that it is busy.
 */
#include "game/network/NetworkErrorHandler.h"

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/net/NetClient.h"

#include "game/network/NetworkManager.h"

namespace hf::network {

namespace {
constexpr const char* PREFIX = "Connection Error: ";
}

std::string NetworkErrorHandler::DisconnectText(net::DisconnectCause cause) {
    return std::string(PREFIX) + "Disconnected - " + std::string(protocol::CauseName(cause));
}

std::string NetworkErrorHandler::JoinFailedText(int code, const std::string& message) {
    return std::string(PREFIX) + "Join Room Failed - [" + std::to_string(code) + "] " + message;
}

std::string NetworkErrorHandler::CreateFailedText(int code, const std::string& message) {
    return std::string(PREFIX) + "Create Room Failed - [" + std::to_string(code) + "] " + message;
}

void NetworkErrorHandler::Show(const std::string& text) const {
    Log::Warning(text);
    if (showMessage)
        showMessage(text);
}

void NetworkErrorHandler::Awake() {
    subs_ += NetworkManager::onDisconnect.Subscribe([this](net::DisconnectCause cause) {
        lostAt_ = -1.0;  // the disconnection is told instead
        const NetworkManager* nm = NetworkManager::Main();
        // The manager fills its message before raising the event, so a specific reason, such as
        // another user's service, replaces the bare cause name.
        if (nm && !nm->disconnectMessage().empty())
            Show(std::string(PREFIX) + nm->disconnectMessage());
        else
            Show(DisconnectText(cause));
    });
    subs_ += NetworkManager::onConnectionLost.Subscribe([this](net::DisconnectCause, double) {
        // Only the time is noted here. A drop at 10.0 s that is mended by 11.0 s shows nothing;
        // one still open at 11.5 s is told by Update.
        lostAt_ = Now();
        lostShown_ = false;
    });
    subs_ += NetworkManager::onRejoined.Subscribe([this] {
        lostAt_ = -1.0;
        // Hidden only if this drop was told, so that an unrelated message in the same dialog stays
        // open.
        if (lostShown_ && hideMessage)
            hideMessage();
        lostShown_ = false;
    });
    subs_ += NetworkManager::onJoinRoomFailed.Subscribe(
        [this](int code, const std::string& msg) { Show(JoinFailedText(code, msg)); });
    subs_ += NetworkManager::onCreateRoomFailed.Subscribe(
        [this](int code, const std::string& msg) { Show(CreateFailedText(code, msg)); });
}

double NetworkErrorHandler::Now() const {
    // Unscaled, so a paused game does not hold back the message.
    return gameObject().application().time.unscaledTime;
}

void NetworkErrorHandler::Update() {
    if (lostAt_ < 0.0 || Now() - lostAt_ < CONNECTION_LOST_DELAY_S)
        return;
    // Cleared before anything else, so each drop is told at most once.
    lostAt_ = -1.0;
    NetworkManager* nm = NetworkManager::Main();
    if (!nm || !nm->client().Rejoining())
        return;  // back already, or given up (and told so)
    Log::Warning(CONNECTION_LOST_TEXT);
    lostShown_ = true;
    if (showRetry) {
        // The button may be pressed much later, so the manager is looked up then and not captured
        // now.
        showRetry(CONNECTION_LOST_TEXT, [] {
            if (NetworkManager* m = NetworkManager::Main())
                m->RetryConnection();
        });
    } else if (showMessage) {
        showMessage(CONNECTION_LOST_TEXT);
    }
}

void NetworkErrorHandler::OnDestroy() {
    subs_.Clear();
}

void ConnectionDialog::Awake() {
    sub_ = NetworkManager::onTryConnect.Subscribe([this](bool show) { SetShown(show); });
    // The panel starts hidden whatever state the scene gave it.
    SetShown(false);
}

void ConnectionDialog::OnDestroy() {
    sub_.Reset();
}

void ConnectionDialog::SetShown(bool show) {
    // Recorded even without a panel, so isShown stays right when none is set.
    shown_ = show;
    if (GameObject* panel = loadingPanel.Get())
        panel->SetActive(show);
}

}  // namespace hf::network
