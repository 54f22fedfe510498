#include "game/player/world/PlayerWorldBridge.h"

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"

#include "game/interaction/Executable.h"
#include "game/player/PlayerCharacter.h"
#include "game/player/PlayerHooks.h"
#include "game/world/WorldManager.h"
#include "game/world/WorldObjects.h"

namespace hf::player {

namespace {

PlayerCharacter* CharacterOf(GameObject& go) {
    return go.GetComponentInParent<PlayerCharacter>();
}

}  // namespace

namespace {
// Live bridges; the first installs the hooks, the last one to go removes them.
int gBridges = 0;
}  // namespace

PlayerWorldBridge::PlayerWorldBridge() {
    using world::WorldManager;
    if (gBridges++ > 0)
        return;
    PlayerHooks::floorCount = [] {
        // Without a world manager nothing is known of the floors: indices are not checked.
        return WorldManager::instance ? static_cast<int>(WorldManager::instance->floors.size())
                                      : -1;
    };
    PlayerHooks::floorCenter = [](int f) {
        return WorldManager::instance->floors.at(static_cast<std::size_t>(f)).center();
    };
    PlayerHooks::changeDisplayedFloor = [](int f) { WorldManager::ChangeFloor(f); };
    PlayerHooks::setMyPlayer = [](PlayerCharacter* p) {
        WorldManager::SetMyPlayer(p ? &p->gameObject() : nullptr);
    };
    PlayerHooks::refreshPlayerList = [](PlayerCharacter&) { WorldManager::RefreshPlayerList(); };
    PlayerHooks::setFloorNo = [](PlayerCharacter& p, int f) {
        world::WorldEntity* we = p.GetComponent<world::WorldEntity>();
        if (we == nullptr)
            we = &p.gameObject().AddComponent<world::WorldEntity>();
        we->SetFloorNo(f);
    };
    PlayerHooks::findVersusSpawn = []() -> std::optional<VersusSpawn> {
        Application* app = Application::Current();
        if (app == nullptr)
            return std::nullopt;
        for (world::EnemySpawner* s : app->FindObjectsOfType<world::EnemySpawner>(true)) {
            const auto& sp = s->spawnPointData;
            if (sp.spawnType == mapdata::EnemySpawnPoint::SpawnType::VersusMode) {
                const Vec3 at = s->transform().position();
                return VersusSpawn{sp.floor, at.XY()};
            }
        }
        return std::nullopt;
    };
    PlayerHooks::setFloorIndex = [](int f, bool keep) { WorldManager::SetFloorIndex(f, keep); };

    // Executables are found by the framework's own scan of live objects: the world's lists keep
    // raw pointers that a destroyed prop (a picked-up item) would leave dangling.

    WorldManager::findPlayers = [] {
        std::vector<GameObject*> out;
        Application* app = Application::Current();
        if (app == nullptr)
            return out;
        for (PlayerCharacter* p : app->FindObjectsOfType<PlayerCharacter>(true)) {
            if (!p->destroyed() && !p->gameObject().IsDestroyRequested())
                out.push_back(&p->gameObject());
        }
        return out;
    };
    // Only the character's own object (the one with the footprint collider) is the actor: its
    // hurt box, ambient detector and interaction sensor must not take stairs or the exit
    // before the body reaches them.
    world::WorldNet::actorOf = [](GameObject& go) -> std::optional<world::ActorState> {
        PlayerCharacter* p = go.GetComponent<PlayerCharacter>();
        if (p == nullptr)
            return std::nullopt;
        world::ActorState a;
        a.isPlayer = true;
        a.isLocalPlayer = p->isMine();
        a.isDead = p->isDead();
        a.isEnemy = p->isEnemy();
        a.hasEscaped = p->isEnd();
        a.hideID = p->mHideID;
        return a;
    };
    world::WorldNet::localPlayerChangeFloor = [](int f, bool keep) {
        GameObject* me = WorldManager::myPlayer.Get();
        if (PlayerCharacter* p = me ? me->GetComponent<PlayerCharacter>() : nullptr)
            p->RPCChangeFloor(f, keep);
    };
    world::WorldNet::playerEscape = [](GameObject& go) {
        if (PlayerCharacter* p = CharacterOf(go))
            p->RpcEnd();
    };

    floorEvent_ = WorldManager::onFloorIndexChange.Subscribe(
        [](int f) { PlayerHooks::onDisplayedFloorChanged.Invoke(f); });
    // The ambient zones know the local player's detector by the world's component on it.
    spawnEvent_ = PlayerCharacter::onCharacterSpawn.Subscribe([](PlayerCharacter* p) {
        GameObject* d = p->ambientZoneDetector.Get();
        if (d == nullptr)
            return;
        auto* detector = d->GetComponent<world::AmbientZoneDetector>();
        if (detector == nullptr)
            detector = &d->AddComponent<world::AmbientZoneDetector>();
        detector->owner = p->gameObject();
    });
}

PlayerWorldBridge::~PlayerWorldBridge() {
    if (--gBridges > 0)
        return;
    PlayerHooks::floorCount = nullptr;
    PlayerHooks::floorCenter = nullptr;
    PlayerHooks::changeDisplayedFloor = nullptr;
    PlayerHooks::setMyPlayer = nullptr;
    PlayerHooks::refreshPlayerList = nullptr;
    PlayerHooks::setFloorNo = nullptr;
    PlayerHooks::findVersusSpawn = nullptr;
    PlayerHooks::setFloorIndex = nullptr;
    interaction::Executables::findObject = nullptr;
    world::WorldManager::findPlayers = nullptr;
    world::WorldNet::Reset();
}

}  // namespace hf::player
