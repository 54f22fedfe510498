// The one front of the game to the realtime room service: regions, lobby and room cache, room
// creation and joining, the room properties turned back into the match options, the session
// object, scene changes on room creation and disconnection, the player name and the chat log.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/net/NetTypes.h"
#include "engine/net/Regions.h"

#include "game/network/ChatLog.h"
#include "game/network/NetworkTypes.h"
#include "game/network/RoomMapDownload.h"
#include "game/session/SessionBase.h"
#include "game/session/SessionOptions.h"

namespace hf {
class Preferences;
namespace net {
class NetClient;
struct ClientSettings;
}  // namespace net
}  // namespace hf

namespace hf::network {

using net::DisconnectCause;

class NetworkManager : public Component, public ChatLog, public net::INetCallbacks {
public:
    // Room property keys, in the order the room is created with them.
    static constexpr const char* PROP_MAP_HASH = "mapHash";
    static constexpr const char* PROP_MAP_INFO = "mapInfo";
    static constexpr const char* PROP_TESTING_WORLD = "testingWorld";
    static constexpr const char* PROP_HOST_NAME = "hostName";
    static constexpr const char* PROP_MAP_NAME = "mapName";
    static constexpr const char* PROP_GAME_OPTIONS = "gameOptions";
    // Bot survivors the master client adds to the match (absent: none); set by CreateGame.
    static constexpr const char* PROP_FILL_BOTS = "fillBots";
    // Player property.
    static constexpr const char* PROP_READY = "ready";
    // Stored preferences.
    static constexpr const char* PREF_PLAYER_NAME = "playerName";
    static constexpr const char* PREF_REGION = "region";
    // Room name of single-player matches and play tests.
    static constexpr const char* SINGLE_PLAYER_ROOM = "singleplayer";
    static constexpr const char* GAME_SCENE = "GameScene";
    static constexpr const char* MENU_SCENE = "MenuScene";
    static constexpr const char* EDITOR_SCENE = "MapEditorScene";

    // The selectable regions; the client's region table unless set on the object.
    NetworkRegionSO networkRegions;
    // Rooms listed in the lobby, by room name.
    std::map<std::string, net::RoomInfo> cachedRoomList;
    // What to run once the lobby has been joined; set by Connect, kept after failures.
    std::function<void()> nextAction;

    // ---- static events (listeners subscribe while they live) ----
    static Event<const net::Player&> onPlayerJoin;
    static Event<const net::Player&> onPlayerLeft;
    static Event<const net::Player&> onMasterClientChanged;
    // Another player's connection dropped: the room keeps its character standing where it was
    // while the player may come back (net::Player::isInactive); onPlayerLeft follows when its
    // time runs out.
    static Event<const net::Player&> onPlayerDropped;
    // A dropped player came back into its own character.
    static Event<const net::Player&> onPlayerRejoined;
    // This client's connection to its room dropped; it tries to come back for at most the
    // seconds given (RetryConnection tries at once). The match stays loaded meanwhile.
    static Event<DisconnectCause, double> onConnectionLost;
    // This client is back in its room after a drop, with its own character.
    static Event<> onRejoined;
    static Event<> onCreateRoom;
    static Event<> onJoinRoom;
    // The connection was lost for a cause other than None and the two logic disconnects,
    // outside offline mode.
    static Event<DisconnectCause> onDisconnect;
    static Event<int, const std::string&> onCreateRoomFailed;
    static Event<int, const std::string&> onJoinRoomFailed;
    // true when a connection, room creation or join starts, false when it ends; never offline.
    static Event<bool> onTryConnect;
    static Event<> onRoomListUpdate;
    static Event<const std::string&> onPlayerNameChanged;

    // RestartRoom asks the local player's character to restart the level (RPCRestartLevel);
    // the character subscribes while it exists.
    static Event<> onRestartRoom;

    // How long rooms this game creates keep the place of a player whose connection dropped
    // (the room service bounds it; 0: a dropped player leaves at once).
    uint32_t playerTtlMs = 60000;

    // Set by the map editor while its play-test world is set: a disconnection then returns to
    // "MapEditorScene".
    bool playTestWorldSet = false;
    // True while a match world is loaded (the chat clock runs only then); Engine::inGame when
    // empty (a test sets it on the instance).
    std::function<bool()> isInGame;
    // Who owns the UDP port of the local room service (a user id; nullopt: nobody); reads this
    // machine's socket table when empty (a test sets it on the instance).
    std::function<std::optional<uint32_t>(uint16_t port)> localPortOwner;

    // Builds the service client from `settings` (the default settings when null); "playerName"
    // and "region" live in `prefs` (not owned; the application's preferences when null).
    explicit NetworkManager(const net::ClientSettings* settings = nullptr,
                            Preferences* prefs = nullptr);
    ~NetworkManager() override;

    // The manager of this process, or null when none exists.
    static NetworkManager* Main() { return main_; }
    // The room service client (owned by the manager).
    net::NetClient& client() { return *client_; }

    // The session of the room the local client is in; null outside a room.
    session::SessionBase* currentSession() const { return currentSession_.get(); }
    // The options of the current or last game; null before the first room join.
    const session::SessionOptions* sessionOptions() const {
        return sessionOptions_ ? &*sessionOptions_ : nullptr;
    }
    // The local player's name.
    static const std::string& playerName() { return playerName_; }
    // Why the last connection attempt ended, in words for the player, when the cause's name
    // alone does not say it (the local room service is another user's, program's or version's);
    // "" otherwise. Cleared by Connect.
    const std::string& disconnectMessage() const { return disconnectMessage_; }

    // ---- operations ----
    // Switches offline mode; online, connects to the stored (or a random) region and runs
    // `next` once the lobby is joined; offline, runs `next` at once.
    void Connect(bool offlineMode, std::function<void()> next);
    // Disconnects from the service.
    void Disconnect();
    // Shows the busy indicator and asks to join the room `name`.
    void JoinRoom(const std::string& name);
    // Asks to join a room by a typed name, without the busy indicator (private rooms).
    void JoinRoomByName(const std::string& name);
    // Joins the listed room `name`; when the local map store lacks its map, first downloads the
    // published map from `rest`, checks that it is the room's, rescans the maps and joins then.
    // `tell` gets what the player is told when the room cannot be joined so ("" when the listing
    // names no map that could be downloaded).
    void JoinRoomWithMap(const std::string& name, backend::RESTHandler& rest,
                         std::function<void(const std::string& message)> tell);
    // The download JoinRoomWithMap runs (one at a time).
    RoomMapDownload& mapDownload() { return mapDownload_; }
    // Creates a room for the options (offline for single player or a play test). Throws
    // std::runtime_error when the chosen map is not in the map list.
    void CreateGame(session::SessionOptions ss, const mapdata::World* testWorld);
    // Starts an offline one-player play test of `w`.
    void TestWorld(const mapdata::World& w);
    // Asks the service to leave the room (a disconnection follows).
    void LeaveRoom();
    // After the connection to the room dropped: tries to come back now. False when there is
    // no room to come back to.
    bool RetryConnection();
    // Restarts the level through the local player's character.
    void RestartRoom();
    // Raises onTryConnect(show), unless in offline mode.
    void ShowLoadingScreen(bool show);
    // Stores and publishes the local player's name (no validation).
    void SetPlayerName(const std::string& str);
    // Loads the stored name, or invents "Player" + four digits when it is missing or invalid.
    void InitializePlayerName();
    // Do nothing.
    void CreateRoom() {}
    void CreateDummyRoom() {}

    // A player's quick-chat phrase, named by the sender's nickname (the "_SendChat" handler).
    using ChatLog::SendPlayerChat;
    static void SendPlayerChat(const net::Player& p, std::string_view chatID) {
        ChatLog::SendPlayerChat(p.nickName, chatID);
    }

    // 3 to 15 characters, each a (Unicode) letter, a decimal digit or '_'.
    static bool ValidatePlayerName(std::string_view name);
    // Sets the local player's "ready" to false.
    static void InitializePlayerProperties();
    // Sets the local player's "ready" to x.
    static void SetReady(bool x);

    // The room properties for a match, in creation order (used by CreateGame).
    static std::vector<std::pair<std::string, net::Value>> BuildRoomProperties(
        const session::SessionOptions& ss, const mapdata::World* testWorld,
        const std::string& hostName);
    // The map column of the room list: name, plus " " and the version when it has one.
    static std::string MapLabel(const mapdata::MapInfo& info);
    // The options a joined room describes. Throws std::runtime_error when its map information,
    // game options or play-test map cannot be read.
    static session::SessionOptions ReadRoomOptions(const net::Room& room);

    // ---- component hooks ----
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnDestroy() override;

    // ---- service callbacks ----
    void OnConnected() override;
    void OnConnectedToMaster() override;
    void OnJoinedLobby() override;
    void OnRoomListUpdate(const std::vector<net::RoomInfo>& list) override;
    void OnCreatedRoom() override;
    void OnCreateRoomFailed(int16_t code, const std::string& message) override;
    void OnJoinedRoom() override;
    void OnJoinRoomFailed(int16_t code, const std::string& message) override;
    void OnLeftRoom() override;
    void OnPlayerEnteredRoom(const net::Player& player) override;
    void OnPlayerLeftRoom(const net::Player& player) override;
    void OnMasterClientSwitched(const net::Player& player) override;
    void OnPlayerInactive(const net::Player& player) override;
    void OnPlayerReturned(const net::Player& player) override;
    void OnConnectionLost(DisconnectCause cause, double secondsLeft) override;
    void OnRejoinedRoom() override;
    void OnRejoinFailed(int16_t code, const std::string& message) override;
    void OnDisconnected(DisconnectCause cause) override;
    void OnLoadScene(const std::string& scene) override;

private:
    Preferences& prefs() const;
    void LoadSceneByName(const std::string& name);

    static NetworkManager* main_;
    static std::string playerName_;

    std::unique_ptr<net::NetClient> client_;  // never null
    Preferences* prefs_ = nullptr;            // null: the application's preferences
    std::unique_ptr<session::SessionBase> currentSession_;
    std::optional<session::SessionOptions> sessionOptions_;
    std::string roomName_;     // name of the room joined last, for the leave log
    std::string regionsFile_;  // the client's region table file; "" for the shipped one
    bool registered_ = false;  // this object is a callback target of client_
    std::string disconnectMessage_;
    RoomMapDownload mapDownload_;
    // The region entry of the current connection when the game may start its service itself.
    std::optional<net::RegionEntry> localService_;
};

}  // namespace hf::network
