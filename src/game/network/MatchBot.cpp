/*
 * Takes the network manager from connection to a filled room through a chain of phases. Start
 * subscribes to the failure events and connects; Update then enters the room, waits for a session
 * and counts players. Failures arrive from events, from the timeout or from checks along the way,
 * and they all end in Finish, which accepts the first outcome and ignores later ones.
 */
#include "game/network/MatchBot.h"

#include <algorithm>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Strings.h"
#include "engine/net/NetClient.h"
#include "protocol/DisconnectCause.h"

#include "game/network/NetworkManager.h"

namespace hf::network {

NetworkManager* MatchBot::Manager() const {
    // A manager that was set is used even when Get now returns null, so the bot fails instead of
    // silently driving another manager.
    return manager.WasSet() ? manager.Get() : NetworkManager::Main();
}

void MatchBot::Start() {
    NetworkManager* nm = Manager();
    if (!nm) {
        Finish(false, "no network manager");
        return;
    }
    // Subscribed before Connect, which can raise a disconnection inside the call when the local
    // service belongs to another user.
    subs_ += NetworkManager::onDisconnect.Subscribe([this](DisconnectCause c) {
        Finish(false, "disconnected: " + std::string(protocol::CauseName(c)));
    });
    subs_ += NetworkManager::onJoinRoomFailed.Subscribe([this](int code, const std::string& m) {
        Finish(false, "join failed [" + std::to_string(code) + "] " + m);
    });
    subs_ += NetworkManager::onCreateRoomFailed.Subscribe([this](int code, const std::string& m) {
        Finish(false, "create failed [" + std::to_string(code) + "] " + m);
    });
    phase_ = Phase::Connecting;
    Log::Info("MATCHBOT: CONNECTING");
    // The manager keeps this callback and runs it on every lobby entry until the next Connect,
    // hence the phase check. It only marks the phase; Update enters the room.
    nm->Connect(false, [this] {
        if (phase_ == Phase::Connecting)
            phase_ = Phase::InLobby;
    });
}

void MatchBot::EnterRoom(NetworkManager& nm) {
    if (plan.mode == MatchBotPlan::Mode::Join) {
        // By name, listed or private: the service's refusal (a room that does not exist, a
        // full or closed one) ends the bot at once.
        Log::Info("MATCHBOT: JOINING " + plan.roomName);
        // Set before the request, since a request that cannot be sent raises the failure event
        // inside JoinRoom. Setting it afterwards would overwrite Failed.
        phase_ = Phase::Entering;
        nm.JoinRoom(plan.roomName);
        return;
    }
    session::SessionOptions options;
    options.roomName = plan.roomName;
    // Room for the players the bot waits for and the bots that fill the other places.
    options.maxPlayers = plan.players + std::max(0, plan.fillBots);
    // With 2 players and 3 fill bots the room has 5 places; a negative bot count is taken as 0.
    options.fillBots = std::max(0, plan.fillBots);
    if (!session::SessionOptions::activeMapList) {
        Finish(false, "no map list");
        return;
    }
    for (const session::MapListEntry& e : session::SessionOptions::activeMapList()) {
        if (!e.mapInfo)
            continue;
        if (plan.mapID.empty() || EqualsIgnoreCase(e.mapInfo->mapID.value_or(""), plan.mapID)) {
            options.mapInfo = *e.mapInfo;
            break;
        }
    }
    // The id is still empty when no entry matched, or when the chosen entry has none.
    if (!options.mapInfo.mapID) {
        Finish(false, "map '" + plan.mapID + "' is not in the map list");
        return;
    }
    Log::Info("MATCHBOT: HOSTING " + plan.roomName);
    phase_ = Phase::Entering;
    // CreateGame throws when the map's world is not in the map list.
    try {
        nm.CreateGame(std::move(options), nullptr);
    } catch (const std::exception& e) {
        Finish(false, e.what());
    }
}

void MatchBot::Update() {
    if (phase_ == Phase::Done || phase_ == Phase::Failed || phase_ == Phase::Idle)
        return;
    // Unscaled time keeps the timeout running while the game is paused or slowed.
    elapsed_ += gameObject().application().time.unscaledDeltaTime;
    if (elapsed_ > plan.timeoutSeconds) {
        Finish(false, "timed out");
        return;
    }
    NetworkManager* nm = Manager();
    if (!nm) {
        Finish(false, "no network manager");
        return;
    }
    // The checks follow one another without else, so one frame can pass through several phases. If
    // EnterRoom fails, the phase is Failed and the checks below do nothing.
    if (phase_ == Phase::InLobby)
        EnterRoom(*nm);
    if (phase_ == Phase::Entering && nm->currentSession())
        phase_ = Phase::InRoom;
    if (phase_ == Phase::InRoom) {
        const net::Room* room = nm->client().CurrentRoom();
        if (room && static_cast<int>(room->players.size()) >= plan.players) {
            Log::Info("MATCHBOT: ROOM " + room->name + " HAS " +
                      std::to_string(room->players.size()) + " PLAYERS");
            Finish(true, "");
        }
    }
}

void MatchBot::Finish(bool ok, const std::string& why) {
    if (phase_ == Phase::Done || phase_ == Phase::Failed)
        return;
    phase_ = ok ? Phase::Done : Phase::Failed;
    failure_ = why;
    if (!ok)
        Log::Error("MATCHBOT: FAILED: " + why);
    // Dropped before the callback, so a disconnection it causes does not come back to the bot.
    subs_.Clear();
    if (onFinished)
        onFinished(ok, why);
}

void MatchBot::OnDestroy() {
    subs_.Clear();
}

}  // namespace hf::network
