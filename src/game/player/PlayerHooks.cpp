/*
 * Holds the storage for a set of process-wide callbacks and two events through which the player
 * code reaches other modules. A hook has one slot, so installing a function replaces the earlier
 * one, while the events take subscribers. Calling an empty std::function throws, so callers have
 * to test a hook first.
 */
#include "game/player/PlayerHooks.h"

namespace hf::player {

std::function<int()> PlayerHooks::floorCount;
std::function<Vec2(int)> PlayerHooks::floorCenter;
std::function<void(int)> PlayerHooks::changeDisplayedFloor;
std::function<void(PlayerCharacter*)> PlayerHooks::setMyPlayer;
std::function<void(PlayerCharacter&)> PlayerHooks::refreshPlayerList;
std::function<void(PlayerCharacter&, int)> PlayerHooks::setFloorNo;
std::function<std::optional<VersusSpawn>()> PlayerHooks::findVersusSpawn;
std::function<void(int, bool)> PlayerHooks::setFloorIndex;
Event<int> PlayerHooks::onDisplayedFloorChanged;
std::function<void(PlayerCharacter&)> PlayerHooks::bindHitbox;
// Has the signature that PlayerData::ApplyOverrides takes, so it can be passed there directly,
// even when empty.
std::function<std::optional<std::string>(const std::string&)> PlayerHooks::findStat;
std::function<void(Vec2, bool, float)> PlayerHooks::cameraSetTarget;
std::function<void(float, Vec2, float)> PlayerHooks::cameraShake;
std::function<PlayerCharacter*()> PlayerHooks::spectateTarget;
Event<PlayerCharacter*> PlayerHooks::onSpectateTargetChanged;
std::function<void(const std::string&, Vec3, bool, bool)> PlayerHooks::playSound;
std::function<void(PlayerCharacter&)> PlayerHooks::dropAllItems;
std::function<void(PlayerCharacter&, const std::string&)> PlayerHooks::showChat;
std::function<session::SessionBase*(PlayerCharacter&)> PlayerHooks::currentSession;
std::function<bool(PlayerCharacter&)> PlayerHooks::isVersusMode;
std::function<void(const std::string&)> PlayerHooks::loadScene;

// Also releases whatever the installed functions captured. The two events are emptied with Clear()
// since they are not std::function objects. A hook added to the struct needs a line here as well,
// or it would survive into the next test.
void PlayerHooks::Reset() {
    floorCount = nullptr;
    floorCenter = nullptr;
    changeDisplayedFloor = nullptr;
    setMyPlayer = nullptr;
    refreshPlayerList = nullptr;
    setFloorNo = nullptr;
    findVersusSpawn = nullptr;
    setFloorIndex = nullptr;
    onDisplayedFloorChanged.Clear();
    bindHitbox = nullptr;
    findStat = nullptr;
    cameraSetTarget = nullptr;
    cameraShake = nullptr;
    spectateTarget = nullptr;
    onSpectateTargetChanged.Clear();
    playSound = nullptr;
    dropAllItems = nullptr;
    showChat = nullptr;
    currentSession = nullptr;
    isVersusMode = nullptr;
    loadScene = nullptr;
}

}  // namespace hf::player
