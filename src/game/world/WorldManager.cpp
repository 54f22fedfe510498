/*
 * Holds the registry of the running world and connects the built map with the match and the
 * players. Initialize takes the finished build and works in a fixed order: stairs, runtime floors,
 * props, match, local player, enemy spawners, player lists. From then on the static methods answer
 * lookups and switch floors through the current instance, while the player lists and the shown
 * floor index are static and outlast any lack of one. A destroyed object reads as null through its
 * Ref, so the lookups test each entry before using it.
 */
#include "game/world/WorldManager.h"

#include <algorithm>
#include <random>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Reflection.h"
#include "engine/core/Templates.h"

#include "game/audio/AmbientAudio.h"
#include "game/audio/AudioObject.h"
#include "game/interaction/Executable.h"
#include "game/network/NetworkManager.h"
#include "game/props/Generator.h"
#include "game/session/GameModeClassic.h"
#include "game/session/SessionBase.h"
#include "game/world/FloorData.h"
#include "game/world/IActor.h"
#include "game/world/WorldLoader.h"

namespace hf::world {

WorldManager* WorldManager::instance = nullptr;
std::vector<Ref<GameObject>> WorldManager::allPlayers;
std::vector<Ref<GameObject>> WorldManager::activePlayers;
std::vector<Ref<GameObject>> WorldManager::survivorPlayers;
Ref<GameObject> WorldManager::myPlayer;
int WorldManager::currentFloorIndex = 0;
Event<int> WorldManager::onFloorIndexChange;

void WorldManager::Awake() {
    instance = this;
    // A sound belongs to the floor it was made on (the monster hears its own floor only).
    soundSub_ = audio::AudioObject::onCreate.Subscribe([this](audio::AudioObject& sound) {
        const Vec3 at = sound.transform().position();
        for (const Ref<FloorData>& f : floorData) {
            if (f && f->IsInside(at)) {
                sound.floorIndex = f->floorIndex;
                return;
            }
        }
    });
    loadErrorSub_ = WorldLoader::onLoadWorldError.Subscribe([this](const std::string&) {
        if (leaveRoom)
            leaveRoom();
        else if (network::NetworkManager* nm = network::NetworkManager::Main())
            nm->LeaveRoom();
    });
}

const WorldNet& WorldManager::Net() {
    // The returned reference may point into the current instance, so use it at once and do not
    // store it: it dies with the manager.
    static const WorldNet defaults;
    return instance ? instance->net : defaults;
}

void WorldManager::OnDestroy() {
    loadErrorSub_.Reset();
    soundSub_.Reset();
    // A newer manager may already have taken the pointer in its Awake; clearing it without this
    // test would cut off the live one.
    if (instance == this)
        instance = nullptr;
    allPlayers.clear();
    activePlayers.clear();
    survivorPlayers.clear();
    allProps.clear();
    doorList.clear();
    allLights.clear();
    for (Ref<GameObject>& o : ownedObjects)
        Destroy(o.Get());
    ownedObjects.clear();
}

// Only the sign of nextFloorIndex matters: positive looks up, anything else looks down. With
// floors 0 to 3 and floor 2 hidden, a staircase on floor 1 going up collects {3} and targets 3;
// one on floor 3 going down collects {0, 1}, sorts them to {1, 0} and targets 1.
void WorldManager::LinkPortals(const std::vector<FloorData*>& floorsBuilt,
                               const std::vector<Portal*>& portals) {
    for (Portal* p : portals) {
        if (!p)
            continue;
        const bool up = p->nextFloorIndex > 0;
        std::vector<int> candidates;
        for (const FloorData* f : floorsBuilt) {
            if (!f || f->hiddenFloor)
                continue;
            if (up ? f->floorIndex > p->currentFloor : f->floorIndex < p->currentFloor)
                candidates.push_back(f->floorIndex);
        }
        // Nearest first; equal indices keep build order.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [up](int a, int b) { return up ? a < b : a > b; });
        if (!candidates.empty())
            p->targetFloor = candidates.front();
        else
            p->gameObject().SetActive(false);
    }
}

// Floors and portals must be non-null, since both are dereferenced below; null props are skipped.
// The order matters: floors and props are registered before any prop or the match is initialised,
// and the match is set up before the local player and the enemy spawners are created.
void WorldManager::Initialize(const std::vector<FloorData*>& floorsBuilt,
                              const std::vector<interaction::ExecutableBase*>& props,
                              const std::vector<mapdata::PlayerSpawnPoint>& playerSpawns,
                              const std::vector<mapdata::EnemySpawnPoint>& enemySpawns,
                              const std::vector<Portal*>& portals,
                              const std::vector<LightRenderer*>& lights) {
    doorList.clear();
    for (interaction::ExecutableBase* e : props) {
        if (auto* d = dynamic_cast<props::Door*>(e))
            doorList.emplace_back(d);
    }
    floorData.clear();
    for (FloorData* f : floorsBuilt)
        floorData.emplace_back(f);

    LinkPortals(floorsBuilt, portals);

    floors.clear();
    for (FloorData* f : floorsBuilt) {
        Floor rf;
        rf.index = f->floorIndex;
        rf.ambientName = f->ambientName;
        rf.floorTransform = &f->gameObject();
        rf.entityContainerTransform = f->gameObject().FindChild("Entities");
        rf.floorSize = {static_cast<float>(f->size.x), static_cast<float>(f->size.y)};
        for (Portal* p : portals) {
            if (p->currentFloor != f->floorIndex)
                continue;
            if (p->nextFloorIndex > 0 && !rf.portalUpstairs)
                rf.portalUpstairs = p;
            if (p->nextFloorIndex < 0 && !rf.portalDownstairs)
                rf.portalDownstairs = p;
        }
        floors.push_back(std::move(rf));
    }

    // Filled before the first Initialize call, so a prop can already find its neighbours through
    // FindObject. Enemy spawners join the list later and are not initialised by the loop below.
    allProps.clear();
    for (interaction::ExecutableBase* e : props) {
        if (e)
            allProps.emplace_back(e);
    }
    // Copy: a prop's set-up may change the registry.
    const std::vector<Ref<interaction::ExecutableBase>> toInitialize = allProps;
    for (const Ref<interaction::ExecutableBase>& e : toInitialize) {
        if (interaction::ExecutableBase* p = e.Get())
            p->Initialize();
    }

    if (network::NetworkManager* nm = network::NetworkManager::Main()) {
        if (session::SessionBase* s = nm->currentSession()) {
            // The classic mode counts the generators of this world.
            if (auto* classic = dynamic_cast<session::GameModeClassic*>(s)) {
                // The callback stays with the session and may run after this manager is destroyed.
                // The Ref then gives null and the result is an empty list, where a captured this
                // would dangle.
                const Ref<WorldManager> self(this);
                classic->findGenerators = [self] {
                    std::vector<Event<>*> out;
                    if (WorldManager* wm = self.Get())
                        out = wm->GeneratorEvents();
                    return out;
                };
            }
            s->Initialize();
        }
    }

    playerSpawnPoints = playerSpawns;
    enemySpawnPoints = enemySpawns;
    if (!playerSpawnPoints.empty() && playerSpawner) {
        std::size_t i = 0;
        if (pickSpawnIndex) {
            i = pickSpawnIndex(playerSpawnPoints.size());
        } else {
            static std::mt19937 rng{std::random_device{}()};
            i = std::uniform_int_distribution<std::size_t>(0, playerSpawnPoints.size() - 1)(rng);
        }
        // The clamp catches an out-of-range answer from pickSpawnIndex: with 3 points, 7 becomes
        // 2. The empty test above keeps size() - 1 from wrapping around.
        playerSpawner->SpawnPlayer(playerSpawnPoints[std::min(i, playerSpawnPoints.size() - 1)]);
    }

    const TemplateLibrary& lib = TemplateLibrary::Main();
    for (const mapdata::EnemySpawnPoint& e : enemySpawnPoints) {
        GameObject* go = nullptr;
        if (lib.Contains(enemySpawnerTemplate)) {
            go = &lib.Instantiate(enemySpawnerTemplate, &transform());
        } else {
            go = &GameObject::Create("Enemy Spawner", &transform());
        }
        EnemySpawner* sp = go->GetComponent<EnemySpawner>();
        if (!sp)
            sp = &go->AddComponent<EnemySpawner>();
        sp->SetID(e.id);
        // SpawnEnemy later creates the enemy from this record, with its angle, floor and z; the
        // spawner's own object is only placed at the same x and y, with z 0.
        sp->spawnPointData = e;
        go->transform().SetPosition({e.position.x, e.position.y, 0});
        ownedObjects.emplace_back(go);
        allProps.emplace_back(sp);
    }

    allLights.clear();
    for (LightRenderer* l : lights)
        allLights.emplace_back(l);

    RefreshPlayerList();

    minimapIcons.clear();
    if (GameObject* root = gameObject().application().Find("Root")) {
        for (MinimapObject* m : root->GetComponentsInChildren<MinimapObject>(false)) {
            if (m->isIcon)
                minimapIcons.emplace_back(m);
        }
    }
}

void WorldManager::RefreshPlayerList() {
    allPlayers.clear();
    activePlayers.clear();
    survivorPlayers.clear();
    std::vector<session::PlayerStatus> alive;
    Application* app = Application::Current();
    if (app == nullptr)
        return;
    for (GameObject* p : app->AllObjects()) {
        // An object marked for destruction can still be listed; counting it would keep a departing
        // player in the match.
        if (!p || p->IsDestroyRequested())
            continue;
        const IActor* actor = p->GetComponent<IActor>();
        if (!actor)
            continue;
        const ActorState a = actor->GetActorState();
        if (!a.isPlayer)
            continue;
        allPlayers.emplace_back(p);
        // A survivor hiding with hideID 4 is in allPlayers and survivorPlayers but not here, and
        // so is a dead one. An escaped survivor, or a player on the enemy side, is in allPlayers
        // only.
        if (!a.isDead && !a.hasEscaped && !a.isEnemy && a.hideID == -1)
            activePlayers.emplace_back(p);
        if (!a.hasEscaped && !a.isEnemy)
            survivorPlayers.emplace_back(p);
        if (!a.isDead && !a.isEnemy)
            alive.push_back({a.hasEscaped});
    }
    // Every peer rebuilds its own lists, but only the master reports to the match. Escaped
    // survivors are part of the report, marked by their flag.
    if (!Net().IsMasterClient())
        return;
    if (network::NetworkManager* nm = network::NetworkManager::Main()) {
        if (session::SessionBase* s = nm->currentSession())
            s->CheckPlayerCount(alive);
    }
}

void WorldManager::SetMyPlayer(GameObject* player) {
    myPlayer = player;
}

interaction::IExecutable* WorldManager::FindObject(int id) {
    if (!instance)
        return nullptr;
    for (const Ref<interaction::ExecutableBase>& e : instance->allProps) {
        interaction::ExecutableBase* p = e.Get();
        if (p && p->ID() == id)
            return p;
    }
    return nullptr;
}

// The pointers lead into the generators themselves, so they are valid only while those props live.
// Destroyed entries fail the cast and drop out.
std::vector<Event<>*> WorldManager::GeneratorEvents() const {
    std::vector<Event<>*> out;
    for (const Ref<interaction::ExecutableBase>& e : allProps) {
        if (auto* g = dynamic_cast<props::Generator*>(e.Get()))
            out.push_back(&g->onComplete);
    }
    return out;
}

void WorldManager::ChangeFloor(int x) {
    currentFloorIndex = x;
    // Handlers run after currentFloorIndex is updated but before the floors are switched, so they
    // still find the old floor object active.
    onFloorIndexChange.Invoke(x);
    if (!instance)
        return;
    for (Floor& f : instance->floors) {
        GameObject* go = f.floorTransform.Get();
        if (!go)
            continue;
        // An index that matches no floor hides them all and leaves the ambience as it was.
        go->SetActive(f.index == x);
        if (f.index == x)
            audio::AmbientAudio::Play(f.ambientName, true);
    }
}

// Only passes the request to the actor; the shown floor changes in ChangeFloor, not here. With no
// local character, or one without an IActor, nothing happens.
void WorldManager::SetFloorIndex(int x, bool keepPosition) {
    GameObject* me = myPlayer.Get();
    if (!me)
        return;
    IActor* actor = me->GetComponent<IActor>();
    if (!actor)
        return;
    const ActorState a = actor->GetActorState();
    const bool aliveAndIn = !a.isDead && !a.hasEscaped;
    const bool followed = instance && instance->spectatorFollowsLocalPlayer;
    if (aliveAndIn || followed)
        actor->RequestFloorChange(x, keepPosition);
}

// A result of 0 can mean floor 0 or no floor at all. Where floors overlap, the one built first
// wins.
int WorldManager::GetFloorIndex(Vec3 position) {
    if (!instance)
        return 0;
    for (const Ref<FloorData>& f : instance->floorData) {
        if (f && f->IsInside(position))
            return f->floorIndex;
    }
    return 0;
}

void RegisterWorldManager() {
    Reflect<WorldManager>("WorldManager")
        .Field("playerSpawner", &WorldManager::playerSpawner)
        .Field("enemySpawnerTemplate", &WorldManager::enemySpawnerTemplate)
        .Register();
}

}  // namespace hf::world
