// What the player character needs from the world, camera, spectator, audio, inventory and scene
// flow, as hooks those modules install while they run. An empty hook means "no such service":
// the character then skips that step (headless tests, tools, a world not yet built).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Math.h"

namespace hf::session {
class SessionBase;
}

namespace hf::player {

class PlayerCharacter;

// Where the versus-mode enemy appears: the floor and position of the first enemy spawner
// whose spawn point has the type VersusMode.
struct VersusSpawn {
    int floor = 0;
    Vec2 position;
};

struct PlayerHooks {
    // ---- world manager ----
    // Number of floors of the world; empty: floor indices are not checked.
    static std::function<int()> floorCount;
    // Centre of floor x (only called with 0 <= x < floorCount()).
    static std::function<Vec2(int floor)> floorCenter;
    // Shows floor x (WorldManager.ChangeFloor).
    static std::function<void(int floor)> changeDisplayedFloor;
    // The local player's character is `p` (WorldManager.SetMyPlayer).
    static std::function<void(PlayerCharacter* p)> setMyPlayer;
    // Rebuilds the world manager's player lists (RefreshPlayerList) after a change of `p`.
    // Empty: the character hands the session the survivors' states itself on the master client.
    static std::function<void(PlayerCharacter& p)> refreshPlayerList;
    // The character's floor membership changed (WorldEntity.SetFloorNo).
    static std::function<void(PlayerCharacter& p, int floor)> setFloorNo;
    // The first VersusMode enemy spawner, if the world has one.
    static std::function<std::optional<VersusSpawn>()> findVersusSpawn;
    // Switches the local player to `floor` (WorldManager.SetFloorIndex).
    static std::function<void(int floor, bool keepPosition)> setFloorIndex;

    // Raised by the world manager when the shown floor changes.
    static Event<int> onDisplayedFloorChanged;

    // ---- camera and spectator ----
    // CameraManager.SetTarget(position, instant, zoomLevel).
    static std::function<void(Vec2 pos, bool instant, float zoomLevel)> cameraSetTarget;
    // CameraManager.Shake(strength, source, maxDistanceFromSource).
    static std::function<void(float strength, Vec2 source, float maxDistance)> cameraShake;
    // The spectator's current target, or null when the local player does not spectate.
    static std::function<PlayerCharacter*()> spectateTarget;
    // Raised by the spectator when its target changes (null: none).
    static Event<PlayerCharacter*> onSpectateTargetChanged;

    // ---- audio, items, chat ----
    // Plays a one-shot sound (AudioManager.Play).
    static std::function<void(const std::string& name, Vec3 position, bool is3D, bool playRadius)>
        playSound;
    // Drops every item the character carries (the inventory module).
    static std::function<void(PlayerCharacter& p)> dropAllItems;
    // A quick-chat phrase arrived from the character's owner.
    static std::function<void(PlayerCharacter& p, const std::string& chatID)> showChat;

    // Points the enemy hit box among the character's children at the character (the enemy
    // module installs it).
    static std::function<void(PlayerCharacter& p)> bindHitbox;
    // The tuning table's text for a key. Empty: StatManager::main.
    static std::function<std::optional<std::string>(const std::string& key)> findStat;

    // ---- match ----
    // The current session of p's peer. Empty: the network manager's currentSession.
    static std::function<session::SessionBase*(PlayerCharacter& p)> currentSession;
    // True when p's match runs in versus mode. Empty: the network manager's session options.
    static std::function<bool(PlayerCharacter& p)> isVersusMode;
    // Loads a scene by name. Empty: the current application's scene manager.
    static std::function<void(const std::string& scene)> loadScene;

    // Clears every hook (tests).
    static void Reset();
};

}  // namespace hf::player
