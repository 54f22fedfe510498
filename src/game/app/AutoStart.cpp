/*
 * Polls until a match can begin, then starts it once through a character of this peer. Step() runs
 * from cheap checks to costly ones: already pressed, master role, a character to press with, then
 * everyone's presence and readiness. A failed check only returns false, so the next frame tries
 * again.
 */
#include "game/app/AutoStart.h"

#include <algorithm>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/net/NetClient.h"

#include "game/player/PlayerCharacter.h"

namespace hf::app {

AutoStart::AutoStart(Application& app, const net::NetClient& client, int players)
    : client_(client), players_(players) {
    system_ = app.AddSystem(FramePhase::LateUpdate, 400, "auto start", [this] { Step(); });
}

bool AutoStart::Step() {
    if (pressed_)
        return true;
    if (!client_.IsMasterClient())
        return false;
    const std::vector<player::PlayerCharacter*> all =
        player::PlayerCharacter::AllCharacters(&client_);
    // The master's own character presses, also while a bot plays it.
    player::PlayerCharacter* me = player::PlayerCharacter::LocalCharacter(&client_);
    for (auto it = all.begin(); me == nullptr && it != all.end(); ++it) {
        if ((*it)->isMine())
            me = *it;
    }
    if (me == nullptr)
        return false;
    // A player whose world is still loading has no character yet: the match waits for them.
    const net::Room* room = client_.CurrentRoom();
    // A head count is not enough: with players_ at 2 and two players in the room, one still
    // without a character, any_of finds no owner for that entry and the start waits.
    const bool everyoneHere =
        room != nullptr && static_cast<int>(room->players.size()) >= players_ &&
        std::all_of(room->players.begin(), room->players.end(), [&](const auto& entry) {
            return std::any_of(all.begin(), all.end(),
                               [&](auto* p) { return p->owner() == entry.first; });
        });
    const bool ready = everyoneHere && !all.empty() &&
                       std::all_of(all.begin(), all.end(), [](auto* p) { return p->isReady(); });
    // A session that is already running leaves pressed_ false, so Pressed() reports only a start
    // made here.
    if (!ready || me->sessionStarted())
        return false;
    Log::Info("AUTO START: every character is ready");
    me->RPCStartSession();
    pressed_ = true;
    return pressed_;
}

}  // namespace hf::app
