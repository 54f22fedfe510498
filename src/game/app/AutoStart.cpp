#include "game/app/AutoStart.h"

#include <algorithm>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/net/NetClient.h"

#include "game/player/PlayerCharacter.h"

namespace hf::app {

AutoStart::AutoStart(Application& app, const net::NetClient& client) : client_(client) {
    system_ = app.AddSystem(FramePhase::LateUpdate, 400, "auto start", [this] { Step(); });
}

bool AutoStart::Step() {
    if (pressed_)
        return true;
    player::PlayerCharacter* me = player::PlayerCharacter::LocalCharacter(&client_);
    if (me == nullptr || !client_.IsMasterClient())
        return false;
    const std::vector<player::PlayerCharacter*> all = me->Peers();
    const bool ready =
        !all.empty() && std::all_of(all.begin(), all.end(), [](auto* p) { return p->isReady(); });
    if (!ready || me->sessionStarted())
        return false;
    Log::Info("AUTO START: every character is ready");
    me->RPCStartSession();
    pressed_ = true;
    return pressed_;
}

}  // namespace hf::app
