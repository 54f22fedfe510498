// Menu-scene listener that turns connection failures into a message dialog with an OK button.
#pragma once

#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/net/NetTypes.h"

namespace hf::network {

class NetworkErrorHandler : public Component {
public:
    // Shows a message dialog with an OK button only; set by whoever creates the handler (the
    // persistent message dialog). Without it the message goes to the log only.
    std::function<void(const std::string& text)> showMessage;
    // Shows a message dialog whose button runs `retry`; set by whoever creates the handler.
    // Without it a lost room connection is told through showMessage, and the game tries to
    // come back by itself.
    std::function<void(const std::string& text, std::function<void()> retry)> showRetry;
    // Closes what showRetry or showMessage showed for a lost connection once the game is back
    // in its room (optional).
    std::function<void()> hideMessage;

    // What the player is told when the connection to the room dropped and the game is still
    // trying to come back into it after CONNECTION_LOST_DELAY_S (a shorter drop is not told).
    static constexpr const char* CONNECTION_LOST_TEXT = "The connection to the room was lost";
    static constexpr double CONNECTION_LOST_DELAY_S = 1.5;

    // "Connection Error: Disconnected - " + the cause's name.
    static std::string DisconnectText(net::DisconnectCause cause);
    // "Connection Error: Join Room Failed - [code] message".
    static std::string JoinFailedText(int code, const std::string& message);
    // "Connection Error: Create Room Failed - [code] message".
    static std::string CreateFailedText(int code, const std::string& message);

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Show(const std::string& text) const;
    double Now() const;
    double lostAt_ = -1.0;  // when the connection to the room dropped; -1: not waiting to tell
    bool lostShown_ = false;
    // Subscribed while the handler exists.
    SubscriptionSet subs_;
};

// Shows the loading panel while a connection, room creation or join is under way.
class ConnectionDialog : public Component {
public:
    // Localisation key of the text on the loading panel.
    static constexpr const char* TEXT_KEY = "connection.connecting";

    // The panel shown while busy (weak; may be unset).
    Ref<GameObject> loadingPanel;
    // Whether the panel should be shown now.
    bool isShown() const { return shown_; }

    void Awake() override;
    void OnDestroy() override;
    // Shows or hides the panel.
    void SetShown(bool show);

private:
    bool shown_ = false;
    Subscription sub_;
};

}  // namespace hf::network
