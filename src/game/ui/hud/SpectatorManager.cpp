/*
 * Chooses which other player is viewed and passes the choice to PlayerCharacter. Starting,
 * stepping and stopping all go through SetTarget, which keeps the manager's own target, the shared
 * spectate target and the shown floor in agreement. Update reuses Step to replace a target that no
 * longer qualifies.
 */
#include "game/ui/hud/SpectatorManager.h"

#include "engine/core/GameObject.h"

#include "game/network/NetworkManager.h"
#include "game/player/PlayerCharacter.h"
#include "game/ui/WindowBase.h"
#include "game/ui/hud/HUDViews.h"
#include "game/world/WorldManager.h"

namespace hf::ui::hud {

SpectatorManager* SpectatorManager::instance = nullptr;

bool SpectatorManager::Watchable(const PlayerCharacter* p) {
    return p != nullptr && !p->destroyed() && !IsLocal(p) && !p->isDead() && !p->isEnd() &&
           !p->isEnemy();
}

std::vector<PlayerCharacter*> SpectatorManager::Candidates() {
    std::vector<PlayerCharacter*> all;
    if (const PlayerCharacter* me = LocalPlayer()) {
        all = me->Peers();
    } else {
        // Without a local character to ask for its peers, the list comes from the main network
        // client.
        network::NetworkManager* nm = network::NetworkManager::Main();
        all = PlayerCharacter::AllCharacters(nm != nullptr ? &nm->client() : nullptr);
    }
    std::erase_if(all, [](const PlayerCharacter* p) { return !Watchable(p); });
    return all;
}

void SpectatorManager::Awake() {
    instance = this;
}

void SpectatorManager::OnDestroy() {
    // Another manager may have registered itself since; its pointer must survive this one's end.
    if (instance == this)
        instance = nullptr;
    if (currentPlayerTarget)
        PlayerCharacter::SetSpectateTarget(nullptr);
}

void SpectatorManager::SetTarget(PlayerCharacter* p) {
    currentPlayerTarget.Reset(p);
    PlayerCharacter::SetSpectateTarget(p);
    // The view shows the watched player's floor at once (later changes follow the player).
    if (p != nullptr && p->floorIndex != world::WorldManager::currentFloorIndex)
        world::WorldManager::ChangeFloor(p->floorIndex);
}

void SpectatorManager::StartSpectating() {
    const std::vector<PlayerCharacter*> list = Candidates();
    // Leaves spectating as it was, so the call can be repeated once somebody may be watched.
    if (list.empty())
        return;
    spectating = true;
    currentIndex = 0;
    SetTarget(list.front());
    if (WindowManager* m = WindowManager::instance(); m != nullptr && m->Find("spectate"))
        m->SwitchWindow("spectate");
}

void SpectatorManager::Step(int step) {
    const std::vector<PlayerCharacter*> list = Candidates();
    // If B leaves [A, B, C] while watched at index 1, the list is [A, C] and index 1 is now C. If
    // C leaves from index 2, 2 % 2 wraps to A.
    const int i = CycleIndex<PlayerCharacter>(list, currentPlayerTarget.Get(), currentIndex, step);
    if (i < 0) {
        // Nobody is left to watch: the view stays where it is.
        if (currentPlayerTarget)
            SetTarget(nullptr);
        return;
    }
    currentIndex = i;
    SetTarget(list[static_cast<std::size_t>(i)]);
}

void SpectatorManager::Next() {
    Step(1);
}

void SpectatorManager::Previous() {
    Step(-1);
}

void SpectatorManager::StopSpectating() {
    spectating = false;
    SetTarget(nullptr);
}

void SpectatorManager::Update() {
    if (!spectating)
        return;
    // The watched player left, died, escaped or turned: the view moves on to the one who took
    // its place in the list.
    if (!Watchable(currentPlayerTarget.Get()))
        Step(1);
}

}  // namespace hf::ui::hud
