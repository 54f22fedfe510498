// Watching the others after death or escape: the spectator manager steps through the living
// survivors other than the local player (next / previous, wrapping), keeps the camera and the
// shown floor on the watched one, and moves on by itself when the watched player dies,
// escapes, becomes the monster or leaves. The spectator window ("spectate") shows who is
// watched, the generators and the way back to the menu (SpectatorWindow.h).
#pragma once

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace hf::player {
class PlayerCharacter;
}

namespace hf::ui::hud {

using player::PlayerCharacter;

// The entry `step` places after `current` in a circular list (step +1 next, -1 previous). When
// `current` is not in the list (it left or may no longer be watched) the entry that took its
// place `lastIndex` comes next and the one before it previous. -1 for an empty list.
template <typename T>
int CycleIndex(const std::vector<T*>& list, const T* current, int lastIndex, int step) {
    const int n = static_cast<int>(list.size());
    if (n == 0)
        return -1;
    int at = -1;
    for (int i = 0; i < n; ++i) {
        if (list[static_cast<std::size_t>(i)] == current)
            at = i;
    }
    int next = 0;
    if (at >= 0)
        next = at + step;
    else
        next = step > 0 ? lastIndex : lastIndex - 1;
    return ((next % n) + n) % n;
}

class SpectatorManager : public Component {
public:
    // The manager of the running match, or null.
    static SpectatorManager* instance;

    // The player watched (null: nobody).
    Ref<PlayerCharacter> currentPlayerTarget;
    // Its index in the last list of watchable players.
    int currentIndex = 0;
    // Spectating was started (the local player died or escaped).
    bool spectating = false;

    // True for a player that may be watched: alive, still in the building, a survivor, not the
    // local player.
    static bool Watchable(const PlayerCharacter* p);
    // The watchable players of the local player's match, in creation order.
    static std::vector<PlayerCharacter*> Candidates();

    // Watches the first watchable player, shows its floor and switches to "spectate"; nothing
    // when nobody may be watched.
    void StartSpectating();
    // Steps to the next / previous watchable player (wrapping).
    void Next();
    void Previous();
    // Watches p (null: nobody): tells the character module (which raises
    // onSpectateTargetChanged and lets the camera follow) and shows p's floor.
    void SetTarget(PlayerCharacter* p);
    // Ends watching (nobody watched).
    void StopSpectating();

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Step(int step);
};

}  // namespace hf::ui::hud
