#include "game/network/NetworkErrorHandler.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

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
        const NetworkManager* nm = NetworkManager::Main();
        if (nm && !nm->disconnectMessage().empty())
            Show(std::string(PREFIX) + nm->disconnectMessage());
        else
            Show(DisconnectText(cause));
    });
    subs_ += NetworkManager::onConnectionLost.Subscribe([this](net::DisconnectCause, double) {
        Log::Warning(CONNECTION_LOST_TEXT);
        if (showRetry) {
            showRetry(CONNECTION_LOST_TEXT, [] {
                if (NetworkManager* nm = NetworkManager::Main())
                    nm->RetryConnection();
            });
        } else if (showMessage) {
            showMessage(CONNECTION_LOST_TEXT);
        }
    });
    subs_ += NetworkManager::onJoinRoomFailed.Subscribe(
        [this](int code, const std::string& msg) { Show(JoinFailedText(code, msg)); });
    subs_ += NetworkManager::onCreateRoomFailed.Subscribe(
        [this](int code, const std::string& msg) { Show(CreateFailedText(code, msg)); });
}

void NetworkErrorHandler::OnDestroy() {
    subs_.Clear();
}

void ConnectionDialog::Awake() {
    sub_ = NetworkManager::onTryConnect.Subscribe([this](bool show) { SetShown(show); });
    SetShown(false);
}

void ConnectionDialog::OnDestroy() {
    sub_.Reset();
}

void ConnectionDialog::SetShown(bool show) {
    shown_ = show;
    if (GameObject* panel = loadingPanel.Get())
        panel->SetActive(show);
}

}  // namespace hf::network
