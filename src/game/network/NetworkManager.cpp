/*
 * Wraps the network client for the game: it connects to a region, creates and joins rooms, and
 * keeps the session of the current room. Requests go down to the client, whose callbacks come back
 * here, update the room list, session and disconnect message, and are passed on as static events.
 * A request that could not be sent gets no callback, so its failure event is raised on the spot.
 * Room settings travel as custom properties: CreateGame writes them and OnJoinedRoom reads them
 * back on every peer. A disconnection ends the session and returns to the menu or the editor.
 */
#include "game/network/NetworkManager.h"

#include <algorithm>
#include <cctype>
#include <locale.h>
#include <stdexcept>
#include <wctype.h>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Preferences.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/net/NetClient.h"

#include "game/core/Engine.h"
#include "game/network/LocalServices.h"
#include "game/session/GameModeClassic.h"

namespace hf::network {

using session::SessionOptions;

NetworkManager* NetworkManager::main_ = nullptr;
std::string NetworkManager::playerName_;

Event<const net::Player&> NetworkManager::onPlayerJoin;
Event<const net::Player&> NetworkManager::onPlayerLeft;
Event<const net::Player&> NetworkManager::onMasterClientChanged;
Event<const net::Player&> NetworkManager::onPlayerDropped;
Event<const net::Player&> NetworkManager::onPlayerRejoined;
Event<DisconnectCause, double> NetworkManager::onConnectionLost;
Event<> NetworkManager::onRejoined;
Event<> NetworkManager::onCreateRoom;
Event<> NetworkManager::onJoinRoom;
Event<DisconnectCause> NetworkManager::onDisconnect;
Event<int, const std::string&> NetworkManager::onCreateRoomFailed;
Event<int, const std::string&> NetworkManager::onJoinRoomFailed;
Event<bool> NetworkManager::onTryConnect;
Event<> NetworkManager::onRoomListUpdate;
Event<const std::string&> NetworkManager::onPlayerNameChanged;

Event<> NetworkManager::onRestartRoom;

namespace {

// Decodes one UTF-8 sequence at text[i]; false for a malformed or overlong one.
bool NextCodePoint(std::string_view text, size_t& i, char32_t& out) {
    // Made unsigned because plain char may be signed, which would break the shifts and comparisons
    // below.
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b0 = byte(i);
    // The leading bits give the length: 0xC3 shifted right by 5 is 6, so two bytes. A stray
    // continuation byte such as 0xA9 matches no pattern and gives 0.
    size_t len = b0 < 0x80           ? 1
                 : (b0 >> 5) == 0x6  ? 2
                 : (b0 >> 4) == 0xE  ? 3
                 : (b0 >> 3) == 0x1E ? 4
                                     : 0;
    if (len == 0 || i + len > text.size())
        return false;
    char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return false;
        // Each continuation byte adds six bits: for C3 A9 the start value 3 becomes 0xC0, and 0x29
        // makes it 0xE9.
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // The smallest code point that needs each length, indexed by length. C0 80 decodes to 0, which
    // is below 0x80, and is refused as overlong; surrogates and values above 0x10FFFF are refused
    // too.
    static constexpr char32_t MIN_FOR_LEN[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < MIN_FOR_LEN[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    // The position moves only on success, so a caller must stop at the first false or it would
    // loop on the same byte.
    i += len;
    out = cp;
    return true;
}

bool IsLetterOrDigit(char32_t cp) {
    if (cp < 0x80)
        return std::isalnum(static_cast<int>(cp)) != 0;
    // Unicode classification from the C library's UTF-8 character table.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    // Without that locale newlocale returns null, and letters outside ASCII are refused.
    return utf8 != nullptr && iswalnum_l(static_cast<wint_t>(cp), utf8) != 0;
}

const std::string* StringProperty(const net::Properties& props, const char* key) {
    auto it = props.find(key);
    if (it == props.end())
        return nullptr;
    // A property of another type reads as absent. The pointer leads into the map, so it is valid
    // only while that entry is left unchanged.
    return std::get_if<std::string>(&it->second);
}

// Why the client could not even send a room request: the code and message of the failure event.
std::pair<int, std::string> UnsentRequest(const net::NetClient& client) {
    // The client says only that it did not send, so the reason is inferred from its state: when it
    // was connected and ready, the request itself must have been at fault.
    if (client.State() == net::ClientState::ConnectedToMaster)
        return {static_cast<int>(protocol::FailureCode::InvalidArguments),
                "The request is over the service's limits (room name or properties too long)"};
    return {static_cast<int>(protocol::FailureCode::NotAllowedInState),
            "Not connected to the service"};
}

// Causes that belong to a normal end of play; OnDisconnected raises no event for them, so no error
// dialog appears.
bool IsOrdinaryCause(DisconnectCause cause) {
    return cause == DisconnectCause::None || cause == DisconnectCause::DisconnectByServerLogic ||
           cause == DisconnectCause::DisconnectByClientLogic;
}

}  // namespace

NetworkManager::NetworkManager(const net::ClientSettings* settings, Preferences* prefs)
    : client_(std::make_unique<net::NetClient>(settings ? *settings : net::ClientSettings{})),
      prefs_(prefs),
      regionsFile_(settings ? settings->regionsFile : std::string()) {}

NetworkManager::~NetworkManager() {
    // Covers a destruction without OnDisable, which would leave the client's target list pointing
    // here; the flag prevents a second removal.
    if (registered_)
        client_->RemoveCallbackTarget(this);
    // Cleared only if still this one, since a later instance may have taken its place.
    if (main_ == this)
        main_ = nullptr;
}

Preferences& NetworkManager::prefs() const {
    return prefs_ ? *prefs_ : Preferences::Main();
}

bool NetworkManager::ValidatePlayerName(std::string_view name) {
    // Counts code points, not bytes: "Zoë" is four bytes but three characters, so it passes.
    // Counting stops at the sixteenth character.
    size_t count = 0;
    for (size_t i = 0; i < name.size();) {
        char32_t cp = 0;
        if (!NextCodePoint(name, i, cp))
            return false;
        if (cp != U'_' && !IsLetterOrDigit(cp))
            return false;
        if (++count > 15)
            return false;
    }
    return count >= 3;
}

void NetworkManager::SetPlayerName(const std::string& str) {
    // Nothing is validated here; callers check with ValidatePlayerName first if the name comes
    // from outside.
    Log::Info("Player Name: " + str);
    playerName_ = str;
    client_->SetNickName(str);
    prefs().SetString(PREF_PLAYER_NAME, str);
    onPlayerNameChanged.Invoke(str);
}

void NetworkManager::InitializePlayerName() {
    std::string stored = prefs().GetString(PREF_PLAYER_NAME, "");
    // A stored name that no longer meets the rules is replaced by a generated one, and
    // SetPlayerName stores that in turn.
    if (!stored.empty() && ValidatePlayerName(stored)) {
        SetPlayerName(stored);
        return;
    }
    int digits = Random::Range(1000, 10000);
    std::string number = std::to_string(digits);
    // Padding keeps the number at four digits: 4217 gives "Player4217", and 42 would give
    // "Player0042". Both meet the naming rules.
    SetPlayerName("Player" + std::string(4 - std::min<size_t>(4, number.size()), '0') + number);
}

void NetworkManager::InitializePlayerProperties() {
    // Acts on the main instance and does nothing while there is none.
    if (main_)
        main_->client_->SetLocalPlayerProperties({{PROP_READY, false}});
}

void NetworkManager::SetReady(bool x) {
    if (main_)
        main_->client_->SetLocalPlayerProperties({{PROP_READY, x}});
}

void NetworkManager::ShowLoadingScreen(bool show) {
    // Offline mode has no connection to wait for, so the event is not raised at all.
    if (!client_->OfflineMode())
        onTryConnect.Invoke(show);
}

void NetworkManager::Connect(bool offlineMode, std::function<void()> next) {
    // The action is kept, not used up: it runs on each lobby entry until the next Connect replaces
    // it. The old message is cleared so that a new failure is not explained by an earlier reason.
    nextAction = std::move(next);
    disconnectMessage_.clear();
    Log::Info("CONNECTING");
    client_->SetOfflineMode(offlineMode);
    // Switching modes leaves any room without a callback: its session is over.
    if (!client_->InRoom())
        currentSession_.reset();
    // Offline, the action runs inside this call, before Connect returns.
    if (offlineMode) {
        if (nextAction)
            nextAction();
        return;
    }
    ShowLoadingScreen(true);
    std::string code = prefs().GetString(PREF_REGION, "");
    // Without a stored region one is drawn at random from the list, or "local" if the list is
    // empty. It is stored at once, so the next start uses the same one.
    if (code.empty()) {
        if (networkRegions.regionList.empty())
            networkRegions = NetworkRegionSO::LoadDefault(regionsFile_);
        const auto& list = networkRegions.regionList;
        code =
            list.empty()
                ? std::string("local")
                : list[static_cast<size_t>(Random::Range(0, static_cast<int>(list.size())))].Code;
        prefs().SetString(PREF_REGION, code);
    }
    Log::Info("CONNECTING TO REGION: " + code);
    // The room service this machine's games start for themselves: joined only when it is this
    // user's (another user's would see this player's rooms and games).
    localService_.reset();
    if (const net::RegionEntry* entry = client_->FindRegion(code); entry && entry->embedded) {
        localService_ = *entry;
        // The callback, when set, replaces the lookup in the system's socket table.
        const std::optional<uint32_t> owner =
            localPortOwner ? localPortOwner(entry->port) : UdpPortOwner(entry->port);
        // No owner means that nobody listens yet or the table could not be read, and the
        // connection goes ahead. The message is set before OnDisconnected, which keeps a message
        // already present, and the cause is one that is reported to the player.
        if (owner && *owner != CurrentUser() &&
            client_->State() == net::ClientState::Disconnected) {
            disconnectMessage_ = ForeignUserServiceText(entry->host, entry->port);
            Log::Warning("CONNECT: " + disconnectMessage_);
            OnDisconnected(DisconnectCause::InvalidAuthentication);
            return;
        }
    }
    if (!client_->ConnectToRegion(code)) {
        // Already connected: nothing new to wait for.
        ShowLoadingScreen(false);
        // Already in the lobby, so no lobby callback will follow and the action has to run here.
        if (client_->InLobby()) {
            if (nextAction)
                nextAction();
        } else {
            Log::Warning("CONNECT: a connection to the service already exists");
        }
    }
}

void NetworkManager::Disconnect() {
    client_->Disconnect();
}

void NetworkManager::JoinRoom(const std::string& name) {
    ShowLoadingScreen(true);
    JoinRoomByName(name);
}

void NetworkManager::JoinRoomByName(const std::string& name) {
    // False means nothing was sent and no answer will come, so the loading panel is hidden and the
    // failure raised here.
    if (!client_->JoinRoom(name)) {
        auto [code, message] = UnsentRequest(*client_);
        ShowLoadingScreen(false);
        onJoinRoomFailed.Invoke(code, message);
    }
}

void NetworkManager::JoinRoomWithMap(const std::string& name, backend::RESTHandler& rest,
                                     std::function<void(const std::string&)> tell) {
    auto listed = cachedRoomList.find(name);
    // The map is known only from the cached lobby listing, so a room that is not listed gives
    // none.
    const std::optional<RoomMap> map =
        listed == cachedRoomList.end()
            ? std::nullopt
            : RoomMap::FromListing(name, listed->second.customProperties);
    core::Engine* engine = core::Engine::main;
    // The map is already installed with the same hash, so no download is needed.
    if (map && engine && engine->CheckHash(map->mapHash)) {
        JoinRoom(name);
        return;
    }
    if (!map) {
        // Nothing names a map that could be downloaded (a play test, an unreadable listing).
        if (tell)
            tell("");
        return;
    }
    // The download ends after this method has returned, so the name, hash and callback are
    // captured by value. The maps are rescanned before the hash check, because the new file counts
    // only once it is in the list.
    mapDownload_.onReady = [this, name, hash = map->mapHash, tell](const std::filesystem::path&) {
        core::Engine* e = core::Engine::main;
        if (e)
            e->ScanMaps();
        if (e && e->CheckHash(hash)) {
            JoinRoom(name);
        } else if (tell) {
            tell("Cannot join: the downloaded map was not added to the map list.");
        }
    };
    // The callback can be moved here only because onReady has already taken its own copy.
    mapDownload_.onFailed = [tell = std::move(tell)](const std::string& message) {
        if (tell)
            tell(message);
    };
    // Both handlers must be in place before the start, since either may be needed as soon as the
    // download runs.
    mapDownload_.Start(rest, *map);
}

std::string NetworkManager::MapLabel(const mapdata::MapInfo& info) {
    std::string label = info.mapName.value_or("");
    // A map "Old Mill" with version "1.2" is labelled "Old Mill 1.2"; without a version no
    // trailing space is added.
    if (info.version && !info.version->empty())
        label += " " + *info.version;
    return label;
}

std::vector<std::pair<std::string, net::Value>> NetworkManager::BuildRoomProperties(
    const SessionOptions& ss, const mapdata::World* testWorld, const std::string& hostName) {
    std::string mapHash;
    if (!testWorld) {
        // A play test skips this check and keeps an empty hash, because its world travels in the
        // properties. Any other map must be in the list, or the exception reaches the caller of
        // CreateGame.
        const mapdata::World* listed = ss.mapFileWorldData();
        if (!listed)
            throw std::runtime_error("The map '" + ss.mapInfo.mapID.value_or("") +
                                     "' is not in the map list");
        mapHash = listed->mapInfo.hash.value_or("");
    }
    net::Value testing;  // null outside a play test
    if (testWorld) {
        // Written from a copy, so the caller's world stays untouched.
        mapdata::World copy = *testWorld;
        testing = mapdata::World::Write(copy);
    }
    // Outside a play test the world's value is null, not a string, so StringProperty later returns
    // nothing and ReadRoomOptions sees no test world.
    return {
        {PROP_MAP_HASH, mapHash},
        {PROP_MAP_INFO, ss.mapInfo.ToString()},
        {PROP_TESTING_WORLD, std::move(testing)},
        {PROP_HOST_NAME, hostName},
        {PROP_MAP_NAME, ss.singlePlayer ? std::string() : MapLabel(ss.mapInfo)},
        {PROP_GAME_OPTIONS, ss.gameOptions.ToJson()},
    };
}

void NetworkManager::CreateGame(SessionOptions ss, const mapdata::World* testWorld) {
    // Single player overrides whatever name and size the caller gave.
    if (ss.singlePlayer) {
        ss.roomName = SINGLE_PLAYER_ROOM;
        ss.maxPlayers = 1;
    }
    // Set before the properties are built, because the additions for online rooms below depend on
    // the mode. A play test is offline even when it is not marked single player.
    client_->SetOfflineMode(ss.singlePlayer || testWorld != nullptr);
    net::RoomOptions options;
    options.emptyRoomTtlMs = 0;
    options.playerTtlMs = playerTtlMs;
    // Clamped before narrowing to a byte: 300 becomes 255, where a plain cast would give 44.
    options.maxPlayers = static_cast<uint8_t>(std::clamp(ss.maxPlayers, 0, 255));
    options.isVisible = !ss.privateRoom;
    // This can throw for an unlisted map, at which point no request has been sent and no loading
    // panel shown.
    for (auto& [key, value] : BuildRoomProperties(ss, testWorld, playerName_)) {
        options.customRoomProperties[key] = std::move(value);
    }
    // A room of people: the character of one who leaves stays for a bot to play.
    if (!client_->OfflineMode()) {
        options.customRoomProperties[protocol::KEEP_LEAVER_OBJECTS_PROPERTY] = true;
        if (ss.fillBots > 0)
            options.customRoomProperties[PROP_FILL_BOTS] = static_cast<int32_t>(ss.fillBots);
    }
    // The properties named for the lobby listing. JoinRoomWithMap works from that listing before
    // joining, so what it needs to identify the map has to be here.
    options.customRoomPropertiesForLobby = {PROP_MAP_HASH, PROP_MAP_INFO, PROP_GAME_OPTIONS,
                                            PROP_HOST_NAME, PROP_MAP_NAME};
    if (!client_->CreateRoom(ss.roomName, options)) {
        auto [code, message] = UnsentRequest(*client_);
        onCreateRoomFailed.Invoke(code, message);
        return;
    }
    // Shown only once the request is out, so the failure path above has nothing to hide.
    ShowLoadingScreen(true);
}

void NetworkManager::TestWorld(const mapdata::World& w) {
    SessionOptions options;
    // The options own a copy of the world. The caller's object is needed only during this call,
    // since the room properties hold it as text.
    options.testingWorld = std::make_shared<mapdata::World>(w);
    options.singlePlayer = true;
    options.maxPlayers = 1;
    options.gameOptions = session::GameOptionsDataList();
    options.mapInfo = w.mapInfo;
    CreateGame(std::move(options), &w);
}

void NetworkManager::LeaveRoom() {
    client_->LeaveRoom();
}

void NetworkManager::RestartRoom() {
    // The handler count serves as the test for a local character: with no subscriber the request
    // is only logged.
    if (onRestartRoom.HandlerCount() > 0) {
        onRestartRoom.Invoke();
    } else {
        Log::Warning("RESTART: no local player character");
    }
}

SessionOptions NetworkManager::ReadRoomOptions(const net::Room& room) {
    SessionOptions o;
    if (const std::string* world = StringProperty(room.customProperties, PROP_TESTING_WORLD)) {
        o.testingWorld = std::make_shared<mapdata::World>(mapdata::World::Read(*world));
    }
    const std::string* info = StringProperty(room.customProperties, PROP_MAP_INFO);
    // Map information is the one property a room must have. Options and bot count are optional and
    // keep their defaults when absent.
    if (!info)
        throw std::runtime_error("the room carries no map information");
    o.mapInfo = mapdata::MapInfo::FromString(*info);
    o.maxPlayers = room.maxPlayers;
    o.privateRoom = !room.isVisible;
    o.roomName = room.name;
    if (const std::string* options = StringProperty(room.customProperties, PROP_GAME_OPTIONS)) {
        o.gameOptions = session::GameOptionsDataList::FromJson(*options);
    }
    if (auto fill = room.customProperties.find(PROP_FILL_BOTS);
        fill != room.customProperties.end()) {
        // The value comes from whoever created the room, so it is limited again: 300 becomes 255
        // and -1 becomes 0. A value of another type is ignored.
        if (const auto* n = std::get_if<int32_t>(&fill->second))
            o.fillBots = std::clamp(*n, 0, 255);
    }
    return o;
}

// ---- component hooks ----

void NetworkManager::Awake() {
    if (main_ && main_ != this)
        Log::Warning("NetworkManager: a second instance replaces the first");
    // The newest instance wins, and the static helpers act on it from now on.
    main_ = this;
    if (networkRegions.regionList.empty())
        networkRegions = NetworkRegionSO::LoadDefault(regionsFile_);
    InitializePlayerName();
    cachedRoomList.clear();
}

void NetworkManager::OnEnable() {
    // The flag keeps repeated enabling from registering twice, which would deliver callbacks
    // twice.
    if (!registered_) {
        client_->AddCallbackTarget(this);
        registered_ = true;
    }
}

void NetworkManager::OnDisable() {
    if (registered_) {
        client_->RemoveCallbackTarget(this);
        registered_ = false;
    }
}

void NetworkManager::Update() {
    client_->Service();
    // The callback, when set, decides whether a game is running; otherwise the engine's own flag
    // does.
    Tick(gameObject().application().time.deltaTime, isInGame ? isInGame() : core::Engine::inGame);
}

void NetworkManager::OnDestroy() {
    if (main_ == this)
        main_ = nullptr;
}

void NetworkManager::LoadSceneByName(const std::string& name) {
    SceneManager& scenes = gameObject().application().scenes();
    // An unknown scene is logged and the current one stays loaded.
    if (!scenes.IsRegistered(name)) {
        Log::Error("SCENE NOT FOUND: " + name);
        return;
    }
    scenes.LoadScene(name, LoadSceneMode::Single);
}

// ---- service callbacks ----

void NetworkManager::OnConnected() {}

void NetworkManager::OnConnectedToMaster() {
    Log::Info("ON CONNECTED TO MASTER");
    // Offline mode has no lobby; there, Connect has already run the next action itself.
    if (!client_->OfflineMode())
        client_->JoinLobby();
}

void NetworkManager::OnJoinedLobby() {
    if (client_->OfflineMode())
        return;
    const std::string& region = client_->Region();
    Log::Info("JOINED LOBBY: REGION " + region);
    ShowLoadingScreen(false);
    // Stores the region the client really reached, which becomes the choice for the next start.
    prefs().SetString(PREF_REGION, region);
    if (nextAction)
        nextAction();
}

void NetworkManager::OnRoomListUpdate(const std::vector<net::RoomInfo>& list) {
    // The list holds changes, not the whole lobby: rooms it does not mention keep their cached
    // entry, and removed ones are erased by name.
    for (const net::RoomInfo& info : list) {
        if (info.removedFromList) {
            cachedRoomList.erase(info.name);
        } else {
            cachedRoomList[info.name] = info;
        }
    }
    // Raised once after the whole batch, so listeners never see a half-updated list.
    onRoomListUpdate.Invoke();
}

void NetworkManager::OnCreatedRoom() {
    // Listeners hear of the room before the change to the game scene is requested.
    onCreateRoom.Invoke();
    ShowLoadingScreen(false);
    client_->LoadScene(GAME_SCENE);
}

void NetworkManager::OnCreateRoomFailed(int16_t code, const std::string& message) {
    Log::Warning("CREATE ROOM FAILED: [" + std::to_string(code) + "] " + message);
    ShowLoadingScreen(false);
    onCreateRoomFailed.Invoke(code, message);
}

void NetworkManager::OnJoinedRoom() {
    ShowLoadingScreen(false);
    const net::Room* room = client_->CurrentRoom();
    if (!room) {
        Log::Error("JOINED ROOM: the service reports no room");
        return;
    }
    SessionOptions options;
    try {
        options = ReadRoomOptions(*room);
    } catch (const std::exception& e) {
        // A room whose properties cannot be read cannot be played: leave it.
        Log::Error(std::string("ROOM PROPERTIES UNREADABLE: ") + e.what());
        onJoinRoomFailed.Invoke(static_cast<int>(protocol::FailureCode::InvalidArguments),
                                std::string("The room's properties cannot be read: ") + e.what());
        // Set before leaving, because OnLeftRoom logs this name.
        roomName_ = room->name;
        LeaveRoom();
        return;
    }
    sessionOptions_ = std::move(options);
    const std::string* raw = StringProperty(room->customProperties, PROP_GAME_OPTIONS);
    Log::Info("GAME OPTIONS: " + (raw ? *raw : std::string()));
    // The session must exist before onJoinRoom is raised, so that listeners can use it; its
    // generator limit comes from the map information in the room.
    currentSession_ =
        std::make_unique<session::GameModeClassic>(sessionOptions_->mapInfo.maxGenerators);
    roomName_ = room->name;
    onJoinRoom.Invoke();
}

void NetworkManager::OnJoinRoomFailed(int16_t code, const std::string& message) {
    Log::Warning("JOIN ROOM FAILED: [" + std::to_string(code) + "] " + message);
    ShowLoadingScreen(false);
    onJoinRoomFailed.Invoke(code, message);
}

void NetworkManager::OnLeftRoom() {
    // Leaving a room also ends the connection to the service. The return to the menu or editor is
    // done in OnDisconnected, not here.
    currentSession_.reset();
    Log::Info("ROOM:" + roomName_);
    Log::Info("LEFT ROOM");
    client_->Disconnect();
}

void NetworkManager::OnPlayerEnteredRoom(const net::Player& player) {
    onPlayerJoin.Invoke(player);
}

void NetworkManager::OnPlayerLeftRoom(const net::Player& player) {
    onPlayerLeft.Invoke(player);
}

void NetworkManager::OnMasterClientSwitched(const net::Player& player) {
    onMasterClientChanged.Invoke(player);
}

void NetworkManager::OnPlayerInactive(const net::Player& player) {
    Log::Info("PLAYER DROPPED: " + player.nickName);
    onPlayerDropped.Invoke(player);
}

void NetworkManager::OnPlayerReturned(const net::Player& player) {
    Log::Info("PLAYER REJOINED: " + player.nickName);
    onPlayerRejoined.Invoke(player);
}

void NetworkManager::OnConnectionLost(DisconnectCause cause, double secondsLeft) {
    Log::Info("CONNECTION LOST, Cause: " + std::string(protocol::CauseName(cause)) +
              "; rejoining for " + std::to_string(static_cast<int>(secondsLeft)) + " s");
    // The session is deliberately left alone: the match goes on while the client tries to return,
    // and only a final disconnection ends it.
    onConnectionLost.Invoke(cause, secondsLeft);
}

void NetworkManager::OnRejoinedRoom() {
    Log::Info("REJOINED ROOM:" + roomName_);
    onRejoined.Invoke();
}

void NetworkManager::OnRejoinFailed(int16_t code, const std::string& message) {
    Log::Warning("REJOIN FAILED: [" + std::to_string(code) + "] " + message);
    // Told with the disconnection that follows.
    disconnectMessage_ = message;
}

bool NetworkManager::RetryConnection() {
    return client_->Rejoin();
}

void NetworkManager::OnDisconnected(DisconnectCause cause) {
    // The listings belong to the connection that has ended, and the next one may be to another
    // region.
    cachedRoomList.clear();
    // Outside a room there is no session.
    currentSession_.reset();
    Log::Info("DISCONNECTED, Cause: " + std::string(protocol::CauseName(cause)));
    // A local service that answered and refused this game: it is another program's or another
    // version's, and the player is told which.
    if (disconnectMessage_.empty() && localService_ && client_->RefusedAtConnect()) {
        // Reached only when no reason was set earlier, so the text for another user's service or a
        // failed rejoin is kept. With any other cause the message stays empty and the dialog names
        // the cause instead.
        if (cause == DisconnectCause::InvalidAuthentication)
            disconnectMessage_ =
                ForeignProgramServiceText(localService_->host, localService_->port);
        else if (cause == DisconnectCause::ExceptionOnConnect)
            disconnectMessage_ = OtherVersionServiceText(localService_->host, localService_->port);
        if (!disconnectMessage_.empty())
            Log::Warning("CONNECT: " + disconnectMessage_);
    }
    // A play test goes back to the editor, everything else to the menu. A connection that fails in
    // the menu finds that scene active and does not reload it.
    std::string returnScene = playTestWorldSet ? EDITOR_SCENE : MENU_SCENE;
    if (gameObject().application().scenes().GetActiveScene().name() != returnScene)
        LoadSceneByName(returnScene);
    ShowLoadingScreen(false);
    // Raised last, when the disconnect message is complete, because the error handler reads it
    // during this event.
    if (!client_->OfflineMode() && !IsOrdinaryCause(cause))
        onDisconnect.Invoke(cause);
}

void NetworkManager::OnLoadScene(const std::string& scene) {
    // The client decides when a scene changes; this only carries it out, for example for the game
    // scene requested in OnCreatedRoom.
    LoadSceneByName(scene);
}

}  // namespace hf::network
