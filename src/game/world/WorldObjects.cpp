#include "game/world/WorldObjects.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Reflection.h"
#include "engine/core/Strings.h"
#include "engine/net/NetClient.h"
#include "engine/physics/Collider2D.h"
#include "engine/render/SpriteRenderer.h"

#include "game/network/NetworkManager.h"
#include "game/session/GameModeClassic.h"
#include "game/session/GameOptions.h"
#include "game/session/SessionBase.h"
#include "game/world/WorldManager.h"

namespace hf::world {

namespace {

net::NetClient* Client() {
    network::NetworkManager* nm = network::NetworkManager::Main();
    return nm ? &nm->client() : nullptr;
}

}  // namespace

decltype(WorldNet::instantiate) WorldNet::instantiate;
decltype(WorldNet::instantiateRoomObject) WorldNet::instantiateRoomObject;
decltype(WorldNet::isMasterClient) WorldNet::isMasterClient;
decltype(WorldNet::versusMode) WorldNet::versusMode;
decltype(WorldNet::actorOf) WorldNet::actorOf;
decltype(WorldNet::localPlayerChangeFloor) WorldNet::localPlayerChangeFloor;
decltype(WorldNet::enemyChangeFloor) WorldNet::enemyChangeFloor;
decltype(WorldNet::playerEscape) WorldNet::playerEscape;
decltype(WorldNet::addAmbientZone) WorldNet::addAmbientZone;
decltype(WorldNet::removeAmbientZone) WorldNet::removeAmbientZone;
decltype(WorldNet::playAmbient) WorldNet::playAmbient;

namespace {
// Installs the defaults before main() runs.
const bool DEFAULTS_SET = [] {
    WorldNet::Reset();
    return true;
}();
}  // namespace

void WorldNet::Reset() {
    (void)DEFAULTS_SET;
    instantiate = [](const std::string& prefab, Vec3 p, float rot, int group,
                     const protocol::ValueList& data) {
        if (net::NetClient* c = Client())
            c->Instantiate(prefab, protocol::Vec3{p.x, p.y, p.z}, rot, static_cast<uint8_t>(group),
                           data);
        else
            Log::Warning("WORLD: no room service to create " + prefab);
    };
    instantiateRoomObject = [](const std::string& prefab, Vec3 p, float rot, int group,
                               const protocol::ValueList& data) {
        if (net::NetClient* c = Client())
            c->InstantiateRoomObject(prefab, protocol::Vec3{p.x, p.y, p.z}, rot,
                                     static_cast<uint8_t>(group), data);
        else
            Log::Warning("WORLD: no room service to create " + prefab);
    };
    isMasterClient = [] {
        net::NetClient* c = Client();
        return c == nullptr || c->IsMasterClient();
    };
    versusMode = [] {
        network::NetworkManager* nm = network::NetworkManager::Main();
        const session::SessionOptions* o = nm ? nm->sessionOptions() : nullptr;
        return o != nullptr && o->gameOptions.FindByID(session::OPTION_VERSUS_MODE);
    };
    actorOf = [](GameObject&) -> std::optional<ActorState> { return std::nullopt; };
    localPlayerChangeFloor = [](int, bool) {};
    enemyChangeFloor = [](GameObject&, int) {};
    playerEscape = [](GameObject&) {};
    addAmbientZone = [](AmbientZone&) {};
    removeAmbientZone = [](AmbientZone&) {};
    playAmbient = [](const std::string&) {};
}

void Portal::OnTriggerEnter2D(Collider2D& other) {
    GameObject& go = other.gameObject();
    const std::optional<ActorState> actor = WorldNet::actorOf(go);
    if (!actor)
        return;
    if (actor->isPlayer) {
        if (!actor->isDead && actor->isLocalPlayer)
            WorldManager::SetFloorIndex(targetFloor, true);
    } else if (actor->isControlledEnemy) {
        Log::Info("Enemy portal");
        WorldNet::enemyChangeFloor(go, targetFloor);
    }
}

void WorldEntity::SetFloorNo(int x) {
    floorIndex = x;
    onFloorIndexChange.Invoke(x);
}

void FloorTile::SetSize(Vec2 s) {
    size_ = s;
    if (SpriteRenderer* r = spriteRenderer.Get())
        r->size = s;
}

void FloorTile::SetTileSprite(std::string name) {
    tileSprite_ = std::move(name);
    if (SpriteRenderer* r = spriteRenderer.Get())
        r->SetSpriteName(tileSprite_);
}

void FloorTile::Awake() {
    if (!spriteRenderer)
        spriteRenderer = GetComponent<SpriteRenderer>();
    if (SpriteRenderer* r = spriteRenderer.Get())
        tileSprite_ = r->spriteName();
}

void PlayerSpawner::SpawnPlayer(const mapdata::SpawnPoint& spawnPoint) {
    const Vec3 p{spawnPoint.position.x, spawnPoint.position.y, spawnPoint.position.z};
    WorldNet::instantiate(playerTemplate, p, 0.0f, 0,
                          {protocol::Value(spawnPoint.angle),
                           protocol::Value(static_cast<int32_t>(spawnPoint.floor))});
}

void EnemySpawner::Awake() {
    if (WorldManager::isMapEditorActive && WorldManager::isMapEditorActive())
        return;
    subs_ += session::GameModeClassic::onGeneratorCountChanged.Subscribe(
        [this](int n) { OnGeneratorCountChanged(n); });
    subs_ += session::SessionBase::onStartSession.Subscribe([this] { OnStartSession(); });
    subs_ += session::SessionBase::onFinishProgress.Subscribe([this] { OnFinishProgress(); });
}

void EnemySpawner::OnDestroy() {
    subs_.Clear();
}

bool EnemySpawner::Invoke(const std::string& actionName) {
    if (!EqualsIgnoreCase(actionName, "Spawn"))
        return false;
    return SpawnGeneric();
}

void EnemySpawner::SpawnEnemy(mapdata::EnemySpawnPoint::SpawnType sp) {
    using SpawnType = mapdata::EnemySpawnPoint::SpawnType;
    if (!WorldNet::isMasterClient())
        return;
    if (WorldNet::versusMode())
        return;
    if (sp != SpawnType::None && sp != spawnPointData.spawnType)
        return;
    Log::Info("SPAWNING ENEMY OF EVENT: " + std::to_string(static_cast<int>(sp)));
    const std::string type = spawnPointData.enemyType.value_or("");
    const auto& p = spawnPointData.position;
    WorldNet::instantiateRoomObject(type.empty() ? DEFAULT_ENEMY : type, {p.x, p.y, p.z},
                                    spawnPointData.angle, 0,
                                    {protocol::Value(static_cast<int32_t>(spawnPointData.floor))});
}

void EnemySpawner::OnStartSession() {
    SpawnEnemy(mapdata::EnemySpawnPoint::SpawnType::OnStart);
}

void EnemySpawner::OnGeneratorCountChanged(int n) {
    if (n == 1)
        SpawnEnemy(mapdata::EnemySpawnPoint::SpawnType::OnFirstGenerator);
}

void EnemySpawner::OnFinishProgress() {
    SpawnEnemy(mapdata::EnemySpawnPoint::SpawnType::OnObjectiveComplete);
}

bool EnemySpawner::SpawnGeneric() {
    SpawnEnemy(mapdata::EnemySpawnPoint::SpawnType::None);
    return true;
}

void ExitPoint::Awake() {
    sub_ = session::SessionBase::onFinishProgress.Subscribe([this] { OpenDoor(); });
}

void ExitPoint::OnDestroy() {
    sub_.Reset();
}

void ExitPoint::OpenDoor() {
    if (ExitDoor* d = exitDoor.Get())
        d->Open();
}

void ExitPoint::OnTriggerEnter2D(Collider2D& other) {
    GameObject& go = other.gameObject();
    const std::optional<ActorState> a = WorldNet::actorOf(go);
    if (!a || !a->isPlayer || !a->isLocalPlayer)
        return;
    if (a->isDead || a->isEnemy || a->hasEscaped || a->hideID >= 0)
        return;
    WorldNet::playerEscape(go);
}

namespace {
bool IsLocalDetector(Collider2D& other) {
    AmbientZoneDetector* d = other.GetComponent<AmbientZoneDetector>();
    if (!d || !d->owner)
        return false;
    const std::optional<ActorState> a = WorldNet::actorOf(*d->owner);
    return a && a->isPlayer && a->isLocalPlayer;
}
}  // namespace

void AmbientZone::OnTriggerEnter2D(Collider2D& other) {
    if (IsLocalDetector(other))
        WorldNet::addAmbientZone(*this);
}

void AmbientZone::OnTriggerExit2D(Collider2D& other) {
    if (IsLocalDetector(other))
        WorldNet::removeAmbientZone(*this);
}

void AmbientZone::OnDisable() {
    WorldNet::removeAmbientZone(*this);
}

Vec2 Floor::center() const {
    GameObject* go = floorTransform.Get();
    return go ? go->transform().position().XY() : Vec2{};
}

void RegisterWorldObjectComponents() {
    Reflect<Portal>("Portal")
        .Field("currentFloor", &Portal::currentFloor)
        .Field("nextFloorIndex", &Portal::nextFloorIndex)
        .Field("targetFloor", &Portal::targetFloor)
        .Register();
    Reflect<WorldEntity>("WorldEntity").Field("floorIndex", &WorldEntity::floorIndex).Register();
    Reflect<FloorTile>("FloorTile")
        .Field("entityName", static_cast<std::string FloorTile::*>(&FloorTile::entityName))
        .Field("spriteRenderer", &FloorTile::spriteRenderer)
        .Property(
            "size", FieldKind::Vec2, [](const FloorTile& t) -> FieldValue { return t.size(); },
            [](FloorTile& t, const FieldValue& v) {
                if (auto* p = std::get_if<Vec2>(&v))
                    t.SetSize(*p);
            })
        .Register();
    Reflect<PlayerSpawner>("PlayerSpawner")
        .Field("playerTemplate", &PlayerSpawner::playerTemplate)
        .Register();
    Reflect<EnemySpawner>("EnemySpawner")
        .Field("id", static_cast<int EnemySpawner::*>(&EnemySpawner::id))
        .Register();
    Reflect<ExitPoint>("ExitPoint").Field("exitDoor", &ExitPoint::exitDoor).Register();
    Reflect<AmbientZone>("AmbientZone").Field("audioName", &AmbientZone::audioName).Register();
    Reflect<AmbientZoneDetector>("AmbientZoneDetector")
        .Field("owner", &AmbientZoneDetector::owner)
        .Register();
}

}  // namespace hf::world
