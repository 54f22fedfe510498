#include "game/world/WorldManager.h"

#include <algorithm>
#include <random>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Reflection.h"
#include "engine/core/Templates.h"

#include "game/interaction/Executable.h"
#include "game/network/NetworkManager.h"
#include "game/session/SessionBase.h"
#include "game/world/FloorData.h"
#include "game/world/WorldLoader.h"

namespace hf::world {

WorldManager* WorldManager::instance = nullptr;
std::vector<Ref<GameObject>> WorldManager::allPlayers;
std::vector<Ref<GameObject>> WorldManager::activePlayers;
std::vector<Ref<GameObject>> WorldManager::survivorPlayers;
Ref<GameObject> WorldManager::myPlayer;
int WorldManager::currentFloorIndex = 0;
Event<int> WorldManager::onFloorIndexChange;
std::function<std::vector<GameObject*>()> WorldManager::findPlayers;
std::function<bool()> WorldManager::isMapEditorActive;
std::function<bool()> WorldManager::spectatorFollowsLocalPlayer;
std::function<void()> WorldManager::leaveRoom = [] {
    if (network::NetworkManager* nm = network::NetworkManager::Main())
        nm->LeaveRoom();
};
std::function<std::size_t(std::size_t)> WorldManager::pickSpawnIndex = [](std::size_t count) {
    static std::mt19937 rng{std::random_device{}()};
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(rng);
};

void WorldManager::Awake() {
    instance = this;
    loadErrorSub_ = WorldLoader::onLoadWorldError.Subscribe([](const std::string&) {
        if (leaveRoom)
            leaveRoom();
    });
}

void WorldManager::OnDestroy() {
    loadErrorSub_.Reset();
    if (instance == this)
        instance = nullptr;
    allPlayers.clear();
    activePlayers.clear();
    survivorPlayers.clear();
    allProps.clear();
    frameworkProps.clear();
    allLights.clear();
    for (Ref<GameObject>& o : ownedObjects)
        Destroy(o.Get());
    ownedObjects.clear();
}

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

void WorldManager::Initialize(const std::vector<FloorData*>& floorsBuilt,
                              const std::vector<IExecutable*>& props,
                              const std::vector<mapdata::PlayerSpawnPoint>& playerSpawns,
                              const std::vector<mapdata::EnemySpawnPoint>& enemySpawns,
                              const std::vector<Portal*>& portals,
                              const std::vector<LightRenderer*>& lights) {
    doorList.clear();
    for (IExecutable* e : props) {
        if (Door* d = dynamic_cast<Door*>(e))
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

    allProps = props;
    for (IExecutable* e : allProps)
        e->Initialize();
    for (interaction::IExecutable* e : frameworkProps)
        e->Initialize();

    if (network::NetworkManager* nm = network::NetworkManager::Main()) {
        if (session::SessionBase* s = nm->currentSession())
            s->Initialize();
    }

    playerSpawnPoints = playerSpawns;
    enemySpawnPoints = enemySpawns;
    if (!playerSpawnPoints.empty() && playerSpawner) {
        const std::size_t i = pickSpawnIndex(playerSpawnPoints.size());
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
        sp->spawnPointData = e;
        go->transform().SetPosition({e.position.x, e.position.y, 0});
        ownedObjects.emplace_back(go);
        allProps.push_back(sp);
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
    if (findPlayers) {
        for (GameObject* p : findPlayers()) {
            if (!p || p->IsDestroyRequested())
                continue;
            allPlayers.emplace_back(p);
            const std::optional<ActorState> a = WorldNet::actorOf(*p);
            if (!a)
                continue;
            if (!a->isDead && !a->hasEscaped && !a->isEnemy && a->hideID == -1)
                activePlayers.emplace_back(p);
            if (!a->hasEscaped && !a->isEnemy)
                survivorPlayers.emplace_back(p);
            if (!a->isDead && !a->isEnemy)
                alive.push_back({a->hasEscaped});
        }
    }
    // Without the player module nothing is known of the players: that is not "none alive".
    if (!findPlayers || !WorldNet::isMasterClient())
        return;
    if (network::NetworkManager* nm = network::NetworkManager::Main()) {
        if (session::SessionBase* s = nm->currentSession())
            s->CheckPlayerCount(alive);
    }
}

void WorldManager::SetMyPlayer(GameObject* player) {
    myPlayer = player;
}

IExecutable* WorldManager::FindObject(int id) {
    if (!instance)
        return nullptr;
    for (IExecutable* e : instance->allProps) {
        if (e && e->GetID() == id)
            return e;
    }
    return nullptr;
}

void WorldManager::ChangeFloor(int x) {
    currentFloorIndex = x;
    onFloorIndexChange.Invoke(x);
    if (!instance)
        return;
    for (Floor& f : instance->floors) {
        GameObject* go = f.floorTransform.Get();
        if (!go)
            continue;
        go->SetActive(f.index == x);
        if (f.index == x)
            WorldNet::playAmbient(f.ambientName);
    }
}

void WorldManager::SetFloorIndex(int x, bool keepPosition) {
    GameObject* me = myPlayer.Get();
    if (!me)
        return;
    const std::optional<ActorState> a = WorldNet::actorOf(*me);
    const bool aliveAndIn = a && !a->isDead && !a->hasEscaped;
    const bool followed = spectatorFollowsLocalPlayer && spectatorFollowsLocalPlayer();
    if (aliveAndIn || followed)
        WorldNet::localPlayerChangeFloor(x, keepPosition);
}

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
