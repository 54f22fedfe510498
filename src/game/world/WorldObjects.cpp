/*
 * Gives the placed pieces of the world their behaviour and sends what they create through the
 * room. Stairs, exits and ambience zones look for the IActor behind a collider, read its
 * ActorState and decide from that whether to act. Spawners turn match events, or a call from the
 * world manager, into a network creation through WorldManager::Net(), where WorldNet prefers its
 * override functions to the network client. Components that subscribe in Awake drop their
 * subscriptions in OnDestroy, because the callbacks capture this.
 */
#include "game/world/WorldObjects.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Reflection.h"
#include "engine/net/NetClient.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/Collider2D.h"
#include "engine/render/SpriteRenderer.h"

#include "game/audio/AmbientAudio.h"
#include "game/core/Engine.h"
#include "game/network/NetworkManager.h"
#include "game/session/GameModeClassic.h"
#include "game/session/GameOptions.h"
#include "game/session/SessionBase.h"
#include "game/world/IActor.h"
#include "game/world/WorldManager.h"

namespace hf::world {

namespace {

net::NetClient* Client() {
    network::NetworkManager* nm = network::NetworkManager::Main();
    return nm ? &nm->client() : nullptr;
}

}  // namespace

// The client takes group as one byte, so keep it within 0 to 255: 256 would become 0. An override
// receives the full value. With neither override nor client nothing is created and only a warning
// is logged.
void WorldNet::Instantiate(const std::string& prefab, Vec3 p, float rot, int group,
                           const protocol::ValueList& data) const {
    if (instantiate) {
        instantiate(prefab, p, rot, group, data);
        return;
    }
    if (net::NetClient* c = Client())
        c->Instantiate(prefab, protocol::Vec3{p.x, p.y, p.z}, rot, static_cast<uint8_t>(group),
                       data);
    else
        Log::Warning("WORLD: no room service to create " + prefab);
}

void WorldNet::InstantiateRoomObject(const std::string& prefab, Vec3 p, float rot, int group,
                                     const protocol::ValueList& data) const {
    if (instantiateRoomObject) {
        instantiateRoomObject(prefab, p, rot, group, data);
        return;
    }
    if (net::NetClient* c = Client())
        c->InstantiateRoomObject(prefab, protocol::Vec3{p.x, p.y, p.z}, rot,
                                 static_cast<uint8_t>(group), data);
    else
        Log::Warning("WORLD: no room service to create " + prefab);
}

// A peer without a client counts as master, so work reserved for the master, such as creating
// enemies, still runs when there is no room.
bool WorldNet::IsMasterClient() const {
    if (isMasterClient)
        return isMasterClient();
    net::NetClient* c = Client();
    return c == nullptr || c->IsMasterClient();
}

bool WorldNet::VersusMode() const {
    if (versusMode)
        return versusMode();
    network::NetworkManager* nm = network::NetworkManager::Main();
    const session::SessionOptions* o = nm ? nm->sessionOptions() : nullptr;
    return o != nullptr && o->gameOptions.FindByID(session::OPTION_VERSUS_MODE);
}

void Portal::OnTriggerEnter2D(Collider2D& other) {
    // Only the actor's own object counts: its hurt box and sensors carry no IActor.
    IActor* actor = other.gameObject().GetComponent<IActor>();
    if (!actor)
        return;
    const ActorState a = actor->GetActorState();
    // Each peer moves only the player characters it drives, so copies of other peers' characters
    // on the stairs are ignored. A player that fails the inner test does not fall through to the
    // enemy branch. targetFloor has to be set by WorldManager::LinkPortals first.
    if (a.isPlayer) {
        // The character that stepped in (every character this peer drives, bots included).
        if (!a.isDead && !a.hasEscaped && a.isLocalPlayer)
            actor->RequestFloorChange(targetFloor, true);
    } else if (a.isControlledEnemy) {
        Log::Info("Enemy portal");
        actor->RequestFloorChange(targetFloor, false);
    }
}

// Stores the value before notifying, so handlers can read the new floorIndex. The event fires even
// when x is unchanged.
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
    // The payload order is fixed, angle first and then the floor as a 32-bit integer, and whoever
    // reads it must follow that order. The rotation argument stays 0 here, whereas SpawnEnemy
    // passes the angle as rotation.
    WorldManager::Net().Instantiate(playerTemplate, p, 0.0f, 0,
                                    {protocol::Value(spawnPoint.angle),
                                     protocol::Value(static_cast<int32_t>(spawnPoint.floor))});
}

void EnemySpawner::BuildActions() {
    AddAction("Spawn", [this](interaction::IInteractor*) { return SpawnGeneric(); });
}

void EnemySpawner::Awake() {
    // Placed before the editor test so that it runs in the map editor too; only the match
    // subscriptions are left out there, so no match event spawns an enemy.
    EnsureActions();
    if (core::Engine::isMapEditorActive)
        return;
    subs_ += session::GameModeClassic::onGeneratorCountChanged.Subscribe(
        [this](int n) { OnGeneratorCountChanged(n); });
    subs_ += session::SessionBase::onStartSession.Subscribe([this] { OnStartSession(); });
    subs_ += session::SessionBase::onFinishProgress.Subscribe([this] { OnFinishProgress(); });
}

void EnemySpawner::OnDestroy() {
    subs_.Clear();
}

// Creates the enemy if every filter passes. None skips the event filter; any other value must
// equal the spawn type of the point. A point set to OnStart thus reacts to OnStart and to None,
// and ignores OnFirstGenerator.
void EnemySpawner::SpawnEnemy(mapdata::EnemySpawnPoint::SpawnType sp) {
    using SpawnType = mapdata::EnemySpawnPoint::SpawnType;
    const WorldNet& net = WorldManager::Net();
    // One peer creates the enemy for the whole room; without this test each peer would create its
    // own.
    if (!net.IsMasterClient())
        return;
    if (net.VersusMode())
        return;
    if (sp != SpawnType::None && sp != spawnPointData.spawnType)
        return;
    Log::Info("SPAWNING ENEMY OF EVENT: " + std::to_string(static_cast<int>(sp)));
    const std::string type = spawnPointData.enemyType.value_or("");
    const auto& p = spawnPointData.position;
    net.InstantiateRoomObject(type.empty() ? DEFAULT_ENEMY : type, {p.x, p.y, p.z},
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
    // The exit zone sits under its exit door on the template.
    if (!exitDoor)
        exitDoor.Reset(GetComponentInParent<props::ExitDoor>());
    sub_ = session::SessionBase::onFinishProgress.Subscribe([this] { OpenDoor(); });
}

void ExitPoint::OnDestroy() {
    sub_.Reset();
}

void ExitPoint::OpenDoor() {
    if (props::ExitDoor* d = exitDoor.Get())
        d->Open(nullptr);
}

void ExitPoint::OnTriggerEnter2D(Collider2D& other) {
    IActor* actor = other.gameObject().GetComponent<IActor>();
    if (!actor)
        return;
    const ActorState a = actor->GetActorState();
    if (!a.isPlayer || !a.isLocalPlayer)
        return;
    // A hideID of 0 or more means the character is hiding. The test runs on entry only, so a
    // character refused here has to leave the zone and enter again.
    if (a.isDead || a.isEnemy || a.hasEscaped || a.hideID >= 0)
        return;
    actor->Escape();
}

namespace {
bool IsLocalDetector(Collider2D& other) {
    AmbientZoneDetector* d = other.GetComponent<AmbientZoneDetector>();
    // The detector may sit on another object than the character, so the IActor is sought on its
    // owner. Characters not driven by this peer fail the last test and leave the local ambience
    // alone.
    if (!d || !d->owner)
        return false;
    const IActor* actor = d->owner->GetComponent<IActor>();
    if (!actor)
        return false;
    const ActorState a = actor->GetActorState();
    return a.isPlayer && a.isLocalPlayer;
}
}  // namespace

bool AmbientZone::ApplyMapData(const mapdata::ObjectData& data) {
    if (data.GetKind() != mapdata::AmbientData::KIND)
        return false;
    // The kind test above is what makes this cast valid.
    const auto& d = static_cast<const mapdata::AmbientData&>(data);
    audioName = d.ambientName.value_or("");
    if (!core::Engine::isMapEditorActive) {
        if (BoxCollider2D* box = GetComponent<BoxCollider2D>())
            box->SetSize({d.size.x, d.size.y});
    }
    return true;
}

void AmbientZone::OnTriggerEnter2D(Collider2D& other) {
    if (IsLocalDetector(other))
        audio::AmbientAudio::AddZone(*this, audioName);
}

// Removal goes by name, so audioName must not change while the local detector is inside, or the
// name that was added would not be the one removed.
void AmbientZone::OnTriggerExit2D(Collider2D& other) {
    if (IsLocalDetector(other))
        audio::AmbientAudio::RemoveZone(audioName);
}

// Withdraws the zone without waiting for an exit event; this runs whether or not the local
// detector was inside.
void AmbientZone::OnDisable() {
    audio::AmbientAudio::RemoveZone(audioName);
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
                // Goes through SetSize so that the renderer follows the new size; a value of
                // another type is ignored.
                if (auto* p = std::get_if<Vec2>(&v))
                    t.SetSize(*p);
            })
        .Register();
    Reflect<PlayerSpawner>("PlayerSpawner")
        .Field("playerTemplate", &PlayerSpawner::playerTemplate)
        .Register();
    {
        Reflect<EnemySpawner> r("EnemySpawner");
        interaction::ExecutableFields(r).Register();
    }
    Reflect<ExitPoint>("ExitPoint").Field("exitDoor", &ExitPoint::exitDoor).Register();
    Reflect<AmbientZone>("AmbientZone").Field("audioName", &AmbientZone::audioName).Register();
    Reflect<AmbientZoneDetector>("AmbientZoneDetector")
        .Field("owner", &AmbientZoneDetector::owner)
        .Register();
}

}  // namespace hf::world
