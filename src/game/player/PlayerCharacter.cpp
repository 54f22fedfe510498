// The character's core: first frame, per-frame movement and smoothing, streamed state, floor
// changes, visibility rules and the character registry.
#include "game/player/PlayerCharacter.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Rigidbody2D.h"

#include "game/audio/AudioManager.h"
#include "game/backend/StatManager.h"
#include "game/input/InputManager.h"
#include "game/network/ChatView.h"
#include "game/network/NetworkManager.h"
#include "game/player/IAttackerHitbox.h"
#include "game/player/NetworkView.h"
#include "game/props/Door.h"
#include "game/session/SessionBase.h"
#include "game/world/WorldManager.h"
#include "game/world/WorldObjects.h"

namespace hf::player {

// These events are static and shared by all characters, so a subscriber tells characters apart by
// the first argument. onSpectateTargetChanged can carry null, when spectating ends.
Event<PlayerCharacter*> PlayerCharacter::onCharacterSpawn;
Event<PlayerCharacter*> PlayerCharacter::onCharacterDespawn;
Event<PlayerCharacter*> PlayerCharacter::onEnemyTransform;
Event<PlayerCharacter*> PlayerCharacter::onAttackStart;
Event<PlayerCharacter*> PlayerCharacter::onAttackEnd;
Event<PlayerCharacter*> PlayerCharacter::onEnd;
Event<PlayerCharacter*, bool> PlayerCharacter::onFlashlightToggle;
Event<PlayerCharacter*, int> PlayerCharacter::onHide;
Event<PlayerCharacter*, int> PlayerCharacter::onChangeHP;
Event<PlayerCharacter*> PlayerCharacter::onDeath;
Event<PlayerCharacter*> PlayerCharacter::onHeal;
Event<PlayerCharacter*> PlayerCharacter::onDamage;
Event<PlayerCharacter*, int, InteractiveObjectType, InteractiveObjectBase*>
    PlayerCharacter::onNearbyInteract;
Event<PlayerCharacter*, const std::vector<Ref<items::ItemObjectBase>>&>
    PlayerCharacter::onInventoryChanged;
Event<PlayerCharacter*, int, int> PlayerCharacter::onItemUsed;
Event<PlayerCharacter*, bool> PlayerCharacter::onSneak;
Event<PlayerCharacter*> PlayerCharacter::onReady;
Event<PlayerCharacter*> PlayerCharacter::onSessionStart;
Event<PlayerCharacter*, int> PlayerCharacter::onVault;
Event<PlayerCharacter*, Vec2, bool, float> PlayerCharacter::onCameraTarget;
Event<PlayerCharacter*, float, Vec2, float> PlayerCharacter::onCameraShake;
Event<PlayerCharacter*, const std::string&, Vec3, bool, bool> PlayerCharacter::onPlaySound;
Event<PlayerCharacter*> PlayerCharacter::onDropAllItems;
Event<PlayerCharacter*> PlayerCharacter::onSpectateTargetChanged;

namespace {

// Live characters in the order they woke up; main thread only.
std::vector<PlayerCharacter*>& Registry() {
    // A function-local static is built on first use, so the list does not depend on the order in
    // which other globals are initialised.
    static std::vector<PlayerCharacter*> all;
    return all;
}

// Called from both OnDestroy and the destructor; the second call finds nothing and changes
// nothing. The destructor's call keeps a dangling pointer out of the list if OnDestroy did not
// run.
void Unregister(PlayerCharacter* p) {
    auto& all = Registry();
    all.erase(std::remove(all.begin(), all.end(), p), all.end());
}

// Does nothing for an empty reference or an unchanged state, so the refresh functions can be
// called often without switching objects needlessly.
void SetActive(const Ref<GameObject>& go, bool active) {
    if (GameObject* g = go.Get(); g && g->activeSelf() != active)
        g->SetActive(active);
}

// The character the local spectator follows.
Ref<PlayerCharacter>& Spectated() {
    static Ref<PlayerCharacter> target;
    return target;
}

void SetColliderEnabled(Collider2D* c, bool enabled) {
    if (c != nullptr && c->IsEnabled() != enabled)
        c->SetEnabled(enabled);
}

}  // namespace

// Null ends spectating. The target is stored before the event fires, so a subscriber that asks
// SpectateTarget gets the new one.
void PlayerCharacter::SetSpectateTarget(PlayerCharacter* target) {
    Spectated().Reset(target);
    onSpectateTargetChanged.Invoke(target);
}

PlayerCharacter* PlayerCharacter::SpectateTarget() {
    return Spectated().Get();
}

PlayerCharacter::~PlayerCharacter() {
    Unregister(this);
}

const net::NetClient* PlayerCharacter::Client() const {
    const NetworkView* v = view();
    return v == nullptr ? nullptr : v->client;
}

// Leaves out characters that are condemned but not yet gone, whether the component, its object or
// OnDestroy marks them. Only characters on the given client are returned, so two clients in one
// process do not mix; null selects those without a client. The result is a copy, so callers can
// loop over it while the registry changes.
std::vector<PlayerCharacter*> PlayerCharacter::AllCharacters(const net::NetClient* client) {
    std::vector<PlayerCharacter*> out;
    for (PlayerCharacter* p : Registry()) {
        if (!p->destroyed_ && !p->IsDestroyRequested() && !p->gameObject().IsDestroyRequested() &&
            p->Client() == client)
            out.push_back(p);
    }
    return out;
}

PlayerCharacter* PlayerCharacter::LocalCharacter(const net::NetClient* client) {
    for (PlayerCharacter* p : AllCharacters(client)) {
        if (p->isLocalPerson())
            return p;
    }
    return nullptr;
}

NetworkView* PlayerCharacter::view() const {
    return GetComponent<NetworkView>();
}

bool PlayerCharacter::isMine() const {
    const NetworkView* v = view();
    return v == nullptr || v->IsMine();
}

std::int32_t PlayerCharacter::owner() const {
    const NetworkView* v = view();
    return v == nullptr ? 0 : v->ownerActor;
}

bool PlayerCharacter::canMove() const {
    return !mIsDead && !mIsEnd && mHideID == -1 && !attacking;
}

bool PlayerCharacter::canSeeNameTag() const {
    if (isLocalPerson())
        return false;
    return mHideID == -1 && !isSneaking && !mIsEnd;
}

// Stricter than canMove in asking for control and a started session, but it does not look at
// attacking.
bool PlayerCharacter::canInteract() const {
    return isMine() && !mIsEnd && !mIsDead && mHideID == -1 && sessionStarted_;
}

Vec2 PlayerCharacter::Position2D() const {
    return transform().position().XY();
}

Vec2 PlayerCharacter::MainPosition2D() const {
    if (GameObject* m = mainTransform.Get())
        return m->transform().position().XY();
    return Position2D();
}

// An override wins over the network manager, so a match can be handed in without one. Callers must
// expect null.
session::SessionBase* PlayerCharacter::CurrentSession() {
    if (sessionOverride != nullptr)
        return sessionOverride;
    network::NetworkManager* nm = network::NetworkManager::Main();
    return nm != nullptr ? nm->currentSession() : nullptr;
}

bool PlayerCharacter::VersusMode() {
    // Asks whether an override is set, not what it holds, so one that holds false still switches
    // versus mode off.
    if (versusModeOverride)
        return *versusModeOverride;
    network::NetworkManager* nm = network::NetworkManager::Main();
    const session::SessionOptions* o = nm != nullptr ? nm->sessionOptions() : nullptr;
    return o != nullptr && o->gameOptions.FindByID(session::OPTION_VERSUS_MODE);
}

// ---- life ----

void PlayerCharacter::Awake() {
    // Registered before Start, so other code can already find a character whose stats and state
    // are not initialised yet.
    Registry().push_back(this);
    selfTransforms.clear();
    for (const std::string& path : selfTransformPaths) {
        if (Transform* t = transform().Find(path))
            selfTransforms.emplace_back(&t->gameObject());
        else
            Log::Warning(fmt::format("PlayerCharacter: no child \"{}\" for selfTransforms", path));
    }
    if (NetworkView* v = view()) {
        // The view's observer holds a Ref rather than this, so streamed state is ignored once the
        // character is gone.
        Ref<PlayerCharacter> self(this);
        v->observer = [self](net::StateStream& s) {
            if (PlayerCharacter* p = self.Get())
                p->OnSerializeView(s);
        };
    }
    // Done in Awake so that calls dispatched before Start already find their handlers; the view
    // would log and drop them otherwise.
    RegisterRpcs();
}

void PlayerCharacter::InitializeStats() {
    // The overrides are applied to a copy that then replaces data as a whole, so an exception on
    // the way leaves the old values intact. Without a stat manager each lookup answers nullopt.
    PlayerData copy = data;
    copy.ApplyOverrides([](const std::string& key) -> std::optional<std::string> {
        if (backend::StatManager::main != nullptr)
            return backend::StatManager::main->FindStat(key);
        return std::nullopt;
    });
    data = std::move(copy);
    if (GameObject* l = radiusLightEnemy.Get()) {
        // Read after the overrides, so the light matches the radius in force: a radius of 6 gives
        // the scale (6, 6, 6).
        const float r = data.enemyVisionRadius;
        l->transform().SetLocalScale({r, r, r});
    }
}

void PlayerCharacter::SetHitboxReference() {
    for (IAttackerHitbox* h : gameObject().GetComponentsInChildren<IAttackerHitbox>(true))
        h->SetAttacker(this);
}

void PlayerCharacter::InitializeMovement() {
    isSneaking = false;
    currentVelocity_ = Vec2::Zero();
    if (Rigidbody2D* rb = rigidbodyComponent.Get()) {
        // Only the controlling peer simulates the body. Elsewhere it is static and LerpValues
        // places the transform from streamed state.
        rb->SetBodyType(isMine() ? Rigidbody2D::BodyType::Dynamic : Rigidbody2D::BodyType::Static);
    }
}

// The order matters. Stats come first because zoom and flashlight charge are later copied from
// data, and onCharacterSpawn fires only after the spawn floor and hitpoints have been applied or
// sent.
void PlayerCharacter::Start() {
    // 1-3
    InitializeStats();
    SetHitboxReference();
    InitializeMovement();
    // 4
    destroyed_ = false;
    SetIsDead(false);
    SetIsEnemy(false);
    SetIsEnd(false);
    mHideID = -1;
    RefreshPlayerList();
    RefreshMainTransformVisibility();
    // 5
    const NetworkView* v = view();
    // Instantiation data is read by position: 0 is the angle, 1 the floor, and 2, when present,
    // the bot's name. A third value that is not a string leaves botName as it was.
    if (v != nullptr && v->instantiationData.size() >= 3) {
        if (const auto* name = std::get_if<std::string>(&v->instantiationData[2]))
            botName = *name;
    }
    if (v != nullptr && v->instantiationData.size() >= 2) {
        const auto* angle = std::get_if<float>(&v->instantiationData[0]);
        const auto* floor = std::get_if<int32_t>(&v->instantiationData[1]);
        // Both types must match exactly. [1.57f, 0] is accepted, while an integer angle such as
        // [0, 0] fails get_if<float>, so neither the angle nor the floor is applied.
        if (angle != nullptr && floor != nullptr) {
            if (GameObject* m = mainTransform.Get())
                m->transform().SetLocalRotation(*angle);
            // The owner announces the spawn floor; the other copies take it from the
            // instantiation data themselves, so a peer that joins later never moves the others.
            if (isMine())
                RPCChangeFloor(*floor, false);
            else
                HandleChangeFloor(*floor, false);
        } else {
            Log::Warning("PlayerCharacter: instantiation data is not [angle, floor]");
        }
    }
    // 6 (the owner sends it; a later joiner's copy must not heal the character everywhere)
    if (isMine())
        RPCSetHP(MAX_HITPOINTS, HP_SET);
    else
        HandleSetHP(MAX_HITPOINTS, HP_SET);
    // 7 (a bot the master client plays is not its person, but may end the match)
    if (isMine() && (isLocalPerson() || !session::SessionBase::sendEndSession)) {
        // A local person replaces any sender already set, while a bot fills the slot only when it
        // is empty. Through the Ref, the sender does nothing once its character is gone.
        Ref<PlayerCharacter> self(this);
        session::SessionBase::sendEndSession = [self](bool won) {
            if (PlayerCharacter* p = self.Get())
                p->RPCEndSession(won);
        };
    }
    if (isLocalPerson()) {
        world::WorldManager::SetMyPlayer(&gameObject());
        zoomLevel = data.defaultZoomLevel;
        onCameraTarget.Invoke(this, Position2D(), true, data.defaultZoomLevel);
        // Detached from the character, so destroying the character no longer takes the indicator
        // along; OnDestroy has to do that itself.
        if (GameObject* ind = interactionIndicator.Get()) {
            ind->SetActive(false);
            ind->transform().SetParent(nullptr, true);
        }
        subscriptions_ +=
            network::NetworkManager::onRestartRoom.Subscribe([this] { RPCRestartLevel(); });
        subscriptions_ += network::ChatView::onChatPhrase.Subscribe(
            [this](const std::string& id) { RPCSendChat(id); });
        // These flags live outside the character and could still be true from an earlier match,
        // while a new character starts as a survivor.
        network::ChatLog::localPlayerIsEnemy = false;
        if (audio::AudioManager::main != nullptr)
            audio::AudioManager::main->listenerIsEnemy = false;
    } else if (!isMine()) {
        if (GameObject* ind = interactionIndicator.Get())
            Destroy(*ind);
        interactionIndicator.Reset();
    }
    // The ambient zones know the local player's detector by the world's component on it.
    if (GameObject* d = ambientZoneDetector.Get()) {
        auto* detector = d->GetComponent<world::AmbientZoneDetector>();
        if (detector == nullptr)
            detector = &d->AddComponent<world::AmbientZoneDetector>();
        detector->owner = gameObject();
    }
    // 8
    onCharacterSpawn.Invoke(this);
    // 9
    subscriptions_ += core::InputManager::onInteract.Subscribe([this](const std::string& action) {
        // drivenInput is tested when the event fires, not when subscribing, so a character handed
        // to a driver later stops following this peer's keys. The subscriptions below use the same
        // test.
        if (drivenInput == nullptr)
            OnClickInteract(action);
    });
    subscriptions_ += core::InputManager::onSneak.Subscribe([this] {
        if (drivenInput == nullptr)
            ToggleSneak();
    });
    subscriptions_ += core::InputManager::onAttack.Subscribe([this] {
        if (drivenInput == nullptr)
            Attack();
    });
    subscriptions_ += core::InputManager::onFlashlight.Subscribe([this] {
        if (drivenInput == nullptr)
            ToggleFlashlight();
    });
    // Visibility is refreshed both when this character changes floor and when the shown floor
    // changes.
    subscriptions_ +=
        worldEntity().onFloorIndexChange.Subscribe([this](int x) { OnFloorIndexChange(x); });
    subscriptions_ +=
        world::WorldManager::onFloorIndexChange.Subscribe([this](int x) { OnFloorIndexChange(x); });
    subscriptions_ += onSpectateTargetChanged.Subscribe(
        [this](PlayerCharacter* p) { RefreshSpectateVisibility(p); });
    // The inventory follows the items' pick-ups, drops and uses of this very character.
    subscriptions_ += items::ItemObjectBase::onItemPickup.Subscribe(
        [this](items::ItemObjectBase* i, interaction::IInteractor* p) { AddItem(i, p); });
    subscriptions_ += items::ItemObjectBase::onItemDrop.Subscribe(
        [this](items::ItemObjectBase* i, interaction::IInteractor* p) { RemoveItem(i, p); });
    // A destroyed item leaves the inventory by the same route as a dropped one.
    subscriptions_ += items::ItemObjectBase::onItemDestroy.Subscribe(
        [this](items::ItemObjectBase* i, interaction::IInteractor* p) { RemoveItem(i, p); });
    if (isLocalPerson()) {
        // Blows on doors shake the local camera.
        subscriptions_ += props::Door::onShake.Subscribe(
            [this](float s, Vec2 at, float d) { onCameraShake.Invoke(this, s, at, d); });
    }
    // 10
    inventoryList.clear();
    RefreshPlayerList();
    RefreshMainTransformVisibility();
    RefreshSpectateVisibility(this);
    flashlightAmount = data.flashlightAmount;
    const bool mine = isLocalPerson();
    // Must come after RefreshSpectateVisibility(this), which has just switched these objects on
    // because the character was passed as its own target. This loop has the last word and leaves
    // them on only for the local person.
    for (const Ref<GameObject>& s : selfTransforms)
        SetActive(s, mine);
}

// Brings the character in line after control has changed hands. The body type set first looks only
// at ownership, so a hidden or dead character that is now mine becomes Dynamic for a moment;
// RefreshMainTransformVisibility at the end weighs the other flags and makes it Static again.
void PlayerCharacter::RefreshControl() {
    if (Rigidbody2D* rb = rigidbodyComponent.Get()) {
        rb->SetBodyType(isMine() ? Rigidbody2D::BodyType::Dynamic : Rigidbody2D::BodyType::Static);
        rb->SetVelocity(Vec2::Zero());
    }
    currentVelocity_ = Vec2::Zero();
    if (!isMine()) {
        if (GameObject* ind = interactionIndicator.Get())
            ind->SetActive(false);
    }
    const bool person = isLocalPerson();
    for (const Ref<GameObject>& s : selfTransforms)
        SetActive(s, person);
    RefreshMainTransformVisibility();
}

void PlayerCharacter::OnDestroy() {
    // A character that leaves the room still holding items leaves them where it stood (its
    // owner can no longer send the drops), so a key is never lost with it.
    const std::vector<Ref<items::ItemObjectBase>> held = inventoryList;
    // Loops over a copy because a drop can come back through onItemDrop to RemoveItem, which
    // changes inventoryList. The subscriptions are cleared only afterwards, so the list can still
    // follow the drops.
    for (const Ref<items::ItemObjectBase>& r : held) {
        if (items::ItemObjectBase* i = r.Get())
            i->DropItem(MainPosition2D(), this);
    }
    // Listeners are told while the character is still registered. It is then marked and
    // unregistered before the lookups below, so it is not found as the local character or counted
    // as a survivor.
    onCharacterDespawn.Invoke(this);
    subscriptions_.Clear();
    destroyed_ = true;
    Unregister(this);
    // The indicator was detached on the owning peer; it goes with its character.
    if (GameObject* ind = interactionIndicator.Get();
        ind && !ind->transform().IsChildOf(transform()))
        Destroy(*ind);
    // The application going down takes the network manager (and the room client this
    // character's view points at) as well: there is no match left to tell.
    if (const Application* app = Application::Current(); app != nullptr && app->ShuttingDown()) {
        session::SessionBase::sendEndSession = nullptr;
        network::ChatLog::localPlayerIsEnemy = false;
        return;
    }
    // When a remote copy goes, the local person is still found and its end-session sender must
    // stay. The shared state is reset only when no local character remains on this client.
    if (LocalCharacter(Client()) == nullptr) {
        session::SessionBase::sendEndSession = nullptr;
        network::ChatLog::localPlayerIsEnemy = false;
    }
    RefreshPlayerList();
}

void PlayerCharacter::RefreshPlayerList() {
    if (world::WorldManager::instance != nullptr) {
        world::WorldManager::RefreshPlayerList();
        return;
    }
    // No world (headless matches, tools): hand the match the survivors' states on the master
    // client ourselves.
    const NetworkView* v = view();
    if (v != nullptr && !v->IsMasterClient())
        return;
    session::SessionBase* s = CurrentSession();
    if (s == nullptr)
        return;
    std::vector<session::PlayerStatus> alive;
    // The dead and the enemy are left out, while those who escaped stay in with their flag set.
    // One dead, one enemy, one escaped and one still playing give two entries, {true} and {false}.
    for (PlayerCharacter* p : Peers()) {
        if (!p->mIsDead && !p->mIsEnemy)
            alive.push_back({p->mIsEnd});
    }
    s->CheckPlayerCount(alive);
}

// ---- per frame ----

void PlayerCharacter::Update() {
    const float dt = Time::Main().deltaTime;
    // Remote copies follow the stream and the person's own character drives the camera; a bot
    // played here does neither.
    if (!isMine()) {
        LerpValues();
    } else if (!isBot()) {
        // While someone is being spectated, this character raises no camera target, so the two do
        // not compete. After death without a target the zoom holds still and the focus stays on
        // the character's root.
        if (SpectateTarget() == nullptr) {
            if (!mIsDead) {
                const float goal = isSneaking ? data.crouchedZoomLevel : data.defaultZoomLevel;
                // Closes a share of the gap each frame: at 60 frames per second about a sixth, so
                // a gap of 6 shrinks to 5. The clamp keeps a frame longer than 0.1 s from
                // overshooting.
                zoomLevel += (goal - zoomLevel) * std::clamp(10.0f * dt, 0.0f, 1.0f);
            }
            Vec2 focus = Position2D();
            if (!mIsDead) {
                if (GameObject* f = cameraFocusTransform.Get())
                    focus = f->transform().position().XY();
            }
            onCameraTarget.Invoke(this, focus, false, zoomLevel);
        }
    }
    UpdateReady();
    // Runs before UpdateMovement, which reads isVaulting to decide whether input may move the
    // body.
    UpdateVault();
    UpdateMovement();
    UpdateAttack();
    UpdateFlashlight();
    UpdateInteractionInput();
}

void PlayerCharacter::UpdateMovement() {
    if (!isMine())
        return;
    // Set before the early return below, so aiming stays centred on the character even while it
    // cannot move.
    if (drivenInput == nullptr)
        core::InputManager::SetMouselookOrigin(MainPosition2D());
    Rigidbody2D* rb = rigidbodyComponent.Get();
    if (mIsDead || mIsEnd || mHideID != -1 || attacking || rb == nullptr ||
        rb->bodyType() == Rigidbody2D::BodyType::Static)
        return;
    float speed = data.movementSpeed;
    // Enemy speed takes precedence, so isSneaking does not slow an enemy.
    if (mIsEnemy)
        speed = data.enemyMovementSpeed;
    else if (isSneaking)
        speed = data.sneakSpeed;
    // Holds the plain input, without speed, and this is what gets streamed. Input (1, 0) at speed
    // 3 moves the body at (3, 0), but the other peers receive (1, 0).
    currentVelocity_ =
        drivenInput != nullptr ? drivenInput->movement : core::InputManager::movement;
    if (isVaulting) {
        // The vault carries the body along its path.
        rb->SetVelocity(Vec2::Zero());
        return;
    }
    if (GameObject* m = mainTransform.Get())
        m->transform().SetRotation(drivenInput != nullptr ? drivenInput->facing
                                                          : core::InputManager::mouseData.angle);
    rb->SetVelocity(currentVelocity_ * speed);
}

void PlayerCharacter::LerpValues() {
    const float dt = Time::Main().deltaTime;
    const float t = std::clamp(8.0f * dt, 0.0f, 1.0f);
    const Vec2 pos = Position2D();
    const float d2 = (pos - targetPosition).SqrLength();
    // Eases only between minLerp and maxLerp, compared as squares to avoid a root. A smaller gap
    // snaps to finish the approach, and a larger one snaps so that a jump, such as a floor change,
    // does not glide across the map.
    if (d2 >= minLerp * minLerp && d2 <= maxLerp * maxLerp)
        transform().SetPosition(Vec3(Lerp(pos, targetPosition, t)));
    else
        transform().SetPosition(Vec3(targetPosition));
    if (GameObject* m = mainTransform.Get())
        m->transform().SetLocalRotation(targetRotation);
    // Eases only while the current frame lies within this range; from outside it, such as 0, the
    // target is taken at once.
    if (currentFrame_ >= 0.0064f && currentFrame_ <= 1.0f)
        currentFrame_ += (targetFrame - currentFrame_) * t;
    else
        currentFrame_ = targetFrame;
    currentVelocity_ = targetVelocity;
}

// Reader and writer must agree on order and types: position, rotation, frame, velocity. A change
// on one side needs the same change on the other.
void PlayerCharacter::OnSerializeView(net::StateStream& stream) {
    if (stream.IsWriting()) {
        const Vec2 p = Position2D();
        stream.SendNext(protocol::Vec2{p.x, p.y});
        const GameObject* m = mainTransform.Get();
        // Sends 0 when there is no main transform, because leaving the value out would shift those
        // after it.
        stream.SendNext(m != nullptr ? m->transform().localRotation() : 0.0f);
        stream.SendNext(currentFrame_);
        stream.SendNext(protocol::Vec2{currentVelocity_.x, currentVelocity_.y});
        return;
    }
    // Reading only sets targets, which LerpValues applies each frame. Each value is kept as soon
    // as it arrives, so a stream that ends early updates the first targets and leaves the rest as
    // they were.
    protocol::Vec2 p;
    if (!stream.ReceiveNext(p))
        return;
    targetPosition = {p.x, p.y};
    float rot = 0.0f;
    if (!stream.ReceiveNext(rot))
        return;
    targetRotation = rot;
    float frame = 0.0f;
    if (!stream.ReceiveNext(frame))
        return;
    targetFrame = frame;
    protocol::Vec2 vel;
    if (!stream.ReceiveNext(vel))
        return;
    targetVelocity = {vel.x, vel.y};
}

// ---- floors ----

void PlayerCharacter::RPCChangeFloor(int x, bool keepPosition) {
    // With a networked view the floor changes when the call comes back, so floorIndex may still be
    // the old one on return. Without a view the change is immediate.
    if (NetworkView* v = view())
        network::Send<calls::ChangeFloor>(*v, x, keepPosition);
    else
        HandleChangeFloor(x, keepPosition);
}

void PlayerCharacter::HandleChangeFloor(int x, bool keepPosition) {
    world::WorldManager* wm = world::WorldManager::instance;
    // Without a world nothing is known of the floors: indices are not checked.
    const int count = wm != nullptr ? static_cast<int>(wm->floors.size()) : -1;
    // With three floors, 0 to 2 pass. A count of -1 means there is no world, and then only
    // negative indices are refused.
    if (x < 0 || (count >= 0 && x >= count)) {
        Log::Warning(
            fmt::format("PlayerCharacter: floor {} is not in the world (floors: {})", x, count));
        return;
    }
    // Keeps the offset from the floor's centre: at (5, 2) on a floor centred on (0, 0), moving to
    // one centred on (100, 0) gives (105, 2). Only the controlling peer moves the character; the
    // others get the position by stream. It has to run before floorIndex is overwritten, since
    // that still names the old floor.
    if (isMine() && keepPosition && wm != nullptr && floorIndex >= 0 && floorIndex < count) {
        const Vec2 from = wm->floors[static_cast<std::size_t>(floorIndex)].center();
        const Vec2 to = wm->floors[static_cast<std::size_t>(x)].center();
        const Vec3 p = transform().position();
        transform().SetPosition({p.x - from.x + to.x, p.y - from.y + to.y, p.z});
    }
    floorIndex = x;
    worldEntity().SetFloorNo(x);
    // The shown floor follows the person's own character (not one a bot drives) or the one
    // spectated.
    if ((isMine() && drivenInput == nullptr) || SpectateTarget() == this)
        world::WorldManager::ChangeFloor(x);
}

// Finds the component, or adds one, and caches it, so callers get a usable reference even when the
// template has none.
world::WorldEntity& PlayerCharacter::worldEntity() {
    if (world::WorldEntity* we = worldEntityComponent.Get())
        return *we;
    world::WorldEntity* we = GetComponent<world::WorldEntity>();
    if (we == nullptr)
        we = &gameObject().AddComponent<world::WorldEntity>();
    worldEntityComponent.Reset(we);
    return *we;
}

void PlayerCharacter::OnFloorIndexChange(int /*x*/) {
    RefreshMainTransformVisibility();
}

// ---- visibility ----

void PlayerCharacter::RefreshMainTransformVisibility() {
    const bool hidden = mHideID != -1;
    // Ends a vault first because the collider line below reads isVaulting. A dead character's main
    // transform stays visible; only escaping or hiding turns it off.
    if (mIsDead || mIsEnd)
        isVaulting = false;
    SetActive(mainTransform, !mIsEnd && !hidden);
    if (Rigidbody2D* rb = rigidbodyComponent.Get()) {
        const bool moving = !hidden && !mIsDead && !mIsEnd && isMine();
        const auto type = moving ? Rigidbody2D::BodyType::Dynamic : Rigidbody2D::BodyType::Static;
        if (rb->bodyType() != type)
            rb->SetBodyType(type);
    }
    SetColliderEnabled(colliderComponent.Get(), !isVaulting && !mIsEnd && !mIsDead && !hidden);
    // Unlike the body collider, the hurtbox is not switched off here by vaulting or hiding, but it
    // is for an enemy.
    SetColliderEnabled(hurtboxCollider.Get(), !mIsEnd && !mIsDead && !mIsEnemy);
    if (GameObject* a = ambientZoneDetector.Get())
        SetColliderEnabled(a->GetComponent<Collider2D>(), !mIsEnd && !mIsDead && !hidden);
    SetActive(radiusLightPlayer, !mIsEnemy);
    SetActive(radiusLightEnemy, mIsEnemy);
    SetActive(survivorBody, !mIsEnemy);
    SetActive(enemyBody, mIsEnemy);
    // This only ever turns the flashlight off; switching it on is left to other code.
    if (mIsEnd || mIsEnemy)
        SetActive(flashlightTransform, false);
}

void PlayerCharacter::RefreshSpectateVisibility(PlayerCharacter* player) {
    // A character this peer controls keeps these objects on whoever is watched. Another's copy
    // shows them only while it is the target, so a null target turns them off.
    const bool mine = isMine();
    for (const Ref<GameObject>& s : selfTransforms)
        SetActive(s, mine || player == this);
}

}  // namespace hf::player
