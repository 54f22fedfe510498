// The networked character of one participant: a survivor that may become the enemy. One copy on
// every peer; the owning peer drives it from input and streams its state, the others show a
// smoothed copy. Every state change is a relayed remote call handled alike on every peer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/net/NetTypes.h"
#include "engine/net/StateStream.h"

#include "game/interaction/Executable.h"
#include "game/interaction/IInteractor.h"
#include "game/interaction/Interfaces.h"
#include "game/items/ItemObjectBase.h"
#include "game/player/PlayerCalls.h"
#include "game/player/PlayerData.h"
#include "game/world/IActor.h"

namespace hf {
namespace net {
class NetClient;
}
class Input;
class Collider2D;
class Rigidbody2D;
class ParticleSystem;
}  // namespace hf

namespace hf::session {
class SessionBase;
}

namespace hf::world {
class EnemySpawner;
class WorldEntity;
}  // namespace hf::world

namespace hf::player {

class NetworkView;

// The input of a character driven by something other than the local person (a bot survivor):
// what the keyboard, mouse and touch sticks would give.
struct DrivenInput {
    // Movement direction, length 0 to 1 (y up).
    Vec2 movement;
    // Facing in degrees about z (0 = up).
    float facing = 0.0f;
    // The keys it holds and presses (E, R, 1-8, G); not owned, may be null.
    const Input* keys = nullptr;
};

using interaction::InteractiveObjectBase;
using interaction::InteractiveObjectType;

class PlayerCharacter : public Component,
                        public interaction::IEnemyTargetable,
                        public interaction::IAttacker,
                        public world::IActor,
                        public interaction::IInteractor {
public:
    // What the props and items see of this character.
    interaction::InteractorState GetInteractorState() const override;
    GameObject& InteractorObject() override { return gameObject(); }
    // A vent: the owning peer moves to `floor` without keeping its place.
    void MoveToFloor(int floor) override;
    // Heals through "_SetHP" (owning peer).
    void Heal(int amount) override;
    // Sends "_Interact" on the object with map id id.
    void SendInteract(int id, const std::string& action) override { RPCInteract(id, action); }
    // What the world sees of this character at stairs, the exit and ambient zones.
    world::ActorState GetActorState() const override;
    // Stairs: the owning peer moves this character (RPCChangeFloor).
    void RequestFloorChange(int floor, bool keepPosition) override;
    // The open exit: the owning peer's escape (RpcEnd).
    void Escape() override;

    // Wire names of the remote calls (declared in PlayerCalls.h). Each call "_X" is sent by a
    // public sender method (RPCX, RpcX) and run on every receiving peer, the sender included, by
    // the handler HandleX once its sender's right and arguments are checked.
    static constexpr const char* RPC_CHANGE_FLOOR = calls::ChangeFloor::NAME;
    static constexpr const char* RPC_SET_HP = calls::SetHP::NAME;
    static constexpr const char* RPC_SET_ENEMY = calls::SetEnemy::NAME;
    static constexpr const char* RPC_SET_END = calls::SetEnd::NAME;
    static constexpr const char* RPC_SET_READY = calls::SetReady::NAME;
    static constexpr const char* RPC_START_SESSION = calls::StartSession::NAME;
    static constexpr const char* RPC_END_SESSION = calls::EndSession::NAME;
    static constexpr const char* RPC_RESTART_LEVEL = calls::RestartLevel::NAME;
    static constexpr const char* RPC_SET_FLASHLIGHT = calls::SetFlashlight::NAME;
    static constexpr const char* RPC_SET_SNEAK = calls::SetSneak::NAME;
    static constexpr const char* RPC_SET_HIDE_ID = calls::SetHideID::NAME;
    static constexpr const char* RPC_SET_VAULT_ID = calls::SetVaultID::NAME;
    static constexpr const char* RPC_ATTACK = calls::Attack::NAME;
    static constexpr const char* RPC_BASH = calls::Bash::NAME;
    static constexpr const char* RPC_SEND_CHAT = calls::SendChat::NAME;
    static constexpr const char* RPC_PLAY_SOUND = calls::PlaySound::NAME;
    static constexpr const char* RPC_INTERACT = calls::Interact::NAME;
    static constexpr const char* RPC_USE_ITEM = calls::UseItem::NAME;
    static constexpr const char* RPC_DROP_ITEM = calls::DropItem::NAME;

    // Hitpoint update types (second argument of _SetHP).
    static constexpr int HP_SET = 0;
    static constexpr int HP_DAMAGE = 1;
    static constexpr int HP_HEAL = 2;
    static constexpr int MAX_HITPOINTS = 100;
    // Seconds after the owner's first frame at which readiness is sent.
    static constexpr float READY_DELAY = 2.0f;
    // Smoothing band of remote copies (world units).
    static constexpr float minLerp = 0.08f;  // NOLINT(readability-identifier-naming)
    static constexpr float maxLerp = 1.0f;   // NOLINT(readability-identifier-naming)
    // Capacity of the inventory.
    static constexpr int INVENTORY_SIZE = items::INVENTORY_SIZE;
    // Seconds a vault takes without an animation to time it.
    static constexpr float VAULT_DURATION = 0.5f;
    // Seconds the ambient detector rests after a teleport.
    static constexpr float TELEPORT_SETTLE = 0.1f;
    // Seconds after taking stairs during which stairs do not move the character again.
    static constexpr float STAIRS_SETTLE = 0.5f;

    // ---- static events (the notification bus of the HUD, camera, minimap, chat, animation) ----
    static Event<PlayerCharacter*> onCharacterSpawn;
    static Event<PlayerCharacter*> onCharacterDespawn;
    static Event<PlayerCharacter*> onEnemyTransform;
    static Event<PlayerCharacter*> onAttackStart;
    static Event<PlayerCharacter*> onAttackEnd;
    static Event<PlayerCharacter*> onEnd;
    static Event<PlayerCharacter*, bool> onFlashlightToggle;
    static Event<PlayerCharacter*, int> onHide;
    static Event<PlayerCharacter*, int> onChangeHP;
    static Event<PlayerCharacter*> onDeath;
    static Event<PlayerCharacter*> onHeal;
    static Event<PlayerCharacter*> onDamage;
    static Event<PlayerCharacter*, int, InteractiveObjectType, InteractiveObjectBase*>
        onNearbyInteract;
    static Event<PlayerCharacter*, const std::vector<Ref<items::ItemObjectBase>>&>
        onInventoryChanged;
    static Event<PlayerCharacter*, int, int> onItemUsed;
    static Event<PlayerCharacter*, bool> onSneak;
    static Event<PlayerCharacter*> onReady;
    static Event<PlayerCharacter*> onSessionStart;
    static Event<PlayerCharacter*, int> onVault;

    // ---- what the modules above the character listen to ----
    // The local camera should aim at `pos` with `zoomLevel` (instant: jump there); raised on the
    // owning peer (CameraManager.SetTarget).
    static Event<PlayerCharacter*, Vec2, bool, float> onCameraTarget;
    // The local camera should shake with `strength` from `source`, felt up to `maxDistance`
    // units away (CameraManager.Shake).
    static Event<PlayerCharacter*, float, Vec2, float> onCameraShake;
    // A one-shot sound arrived and was handed to the audio manager: name, position, is3D,
    // playRadius.
    static Event<PlayerCharacter*, const std::string&, Vec3, bool, bool> onPlaySound;
    // Every item the character carries is to be dropped (death and the enemy transformation).
    static Event<PlayerCharacter*> onDropAllItems;
    // The spectator's target changed (null: none); raised by SetSpectateTarget.
    static Event<PlayerCharacter*> onSpectateTargetChanged;
    // The spectator (camera module) reports the character it follows; null when none.
    static void SetSpectateTarget(PlayerCharacter* target);
    // The character the local spectator follows, or null.
    static PlayerCharacter* SpectateTarget();

    // ---- template references (set on the template, not by code) ----
    // The visual body; its z rotation (degrees, 0 = up) is the facing.
    Ref<GameObject> mainTransform;
    // Point the camera follows while alive.
    Ref<GameObject> cameraFocusTransform;
    // Paths (from the root) of the parts shown only on the owning peer or while spectated;
    // resolved into selfTransforms on Awake.
    std::vector<std::string> selfTransformPaths;
    std::vector<Ref<GameObject>> selfTransforms;
    Ref<GameObject> radiusLightPlayer;
    Ref<GameObject> radiusLightEnemy;
    // Holder of the collider that reports ambient zones.
    Ref<GameObject> ambientZoneDetector;
    Ref<Collider2D> colliderComponent;
    Ref<Rigidbody2D> rigidbodyComponent;
    Ref<Collider2D> hurtboxCollider;
    Ref<ParticleSystem> bloodParticleEffect;
    Ref<ParticleSystem> bashParticleEffect;
    Ref<GameObject> flashlightTransform;
    // The survivor's and the enemy's drawings under mainTransform; exactly one is shown.
    Ref<GameObject> survivorBody;
    Ref<GameObject> enemyBody;
    // Marker over the selected object; only on the owning peer (null elsewhere after start).
    Ref<GameObject> interactionIndicator;

    // ---- state (see the accessors) ----
    // Tuning values; a private copy with the tuning-table overrides after the first frame.
    PlayerData data = PlayerData::Default();
    // Camera zoom of the owning peer.
    float zoomLevel = 6.0f;
    // Remote copies: the last received streamed values.
    Vec2 targetPosition;
    float targetRotation = 0.0f;
    float targetFrame = 0.0f;
    Vec2 targetVelocity;
    // Floor the character stands on (its WorldEntity's floor number).
    int floorIndex = 0;
    // The character's floor membership in the world; found or added on first use.
    Ref<world::WorldEntity> worldEntityComponent;
    // The match this copy reports to; null: the network manager's currentSession (a test gives
    // each of its in-process peers its own).
    session::SessionBase* sessionOverride = nullptr;
    // Versus mode of the match; unset: the network manager's session options.
    std::optional<bool> versusModeOverride;
    // Where the owning peer's input comes from (not owned); null: the local person through
    // core::InputManager. A driven character ignores the person's buttons.
    const DrivenInput* drivenInput = nullptr;

    // The name of the bot that plays this character ("Bot 1"): the third value of the
    // instantiation data [angle, floor, name] of a character spawned for a bot, or set when a
    // bot takes a character over; empty while a person plays it.
    std::string botName;

    // Life cycle.
    bool mIsDead = false;
    bool mIsEnemy = false;
    bool mIsEnd = false;
    float readyTimer = 0.0f;
    // The owning peer has sent its readiness.
    bool okReady = false;
    // A restart was requested and its scene load has not run yet.
    bool restart = false;

    // Abilities.
    bool attacking = false;
    bool isFlashlightOn = false;
    // Remaining flashlight charge in seconds.
    float flashlightAmount = 0.0f;
    bool isSneaking = false;
    // Id of the hiding spot the character is in; -1 when not hidden.
    int mHideID = -1;
    Vec2 lastHidePosition;
    bool isVaulting = false;
    Vec3 vaultFrom;
    Vec3 vaultTo;
    float vaultTimer = 0.0f;
    float vaultingAngle = 0.0f;
    // Items carried in pick-up order, at most INVENTORY_SIZE; the same on every peer.
    std::vector<Ref<items::ItemObjectBase>> inventoryList;
    // The props this copy acts on; null: the application's live objects. A test gives each
    // in-process peer's world its own.
    interaction::ExecutableScope* propScope = nullptr;
    // The interact key: seconds held on the selected object, and whether the hold fired.
    float holdTimer = 0.0f;
    bool holdFired = false;
    // Owning peer: an attack was sent and its relayed start has not come back yet.
    bool attackPending = false;

    // ---- properties ----
    int hitpoints() const { return hitpoints_; }
    bool isDead() const { return mIsDead; }
    // Stores v when it differs; true runs Dead(); refreshes the player lists.
    void SetIsDead(bool v);
    bool isEnemy() const { return mIsEnemy; }
    // Stores v; true runs SetEnemy(); refreshes the player lists.
    void SetIsEnemy(bool v);
    bool isEnd() const { return mIsEnd; }
    // Stores v; true re-applies the visibility rules; refreshes the player lists.
    void SetIsEnd(bool v);
    bool isReady() const { return isReady_; }
    bool sessionStarted() const { return sessionStarted_; }
    bool destroyed() const { return destroyed_; }
    // Owner: the input movement vector (before speed); remote: the last received value.
    Vec2 currentVelocity() const { return currentVelocity_; }
    // Owner: the attack countdown in seconds; remote: its smoothed copy.
    float currentFrame() const { return currentFrame_; }
    void SetCurrentFrame(float f) { currentFrame_ = f; }
    // The selected interactive object, or null.
    InteractiveObjectBase* currentNearbyObject() const { return currentNearbyObject_.Get(); }

    // This peer owns the character (always offline or without a network view).
    bool isMine() const override;
    // The owning participant's actor number (0 offline without a room).
    std::int32_t owner() const;
    // A bot plays the character (botName is set).
    bool isBot() const { return !botName.empty(); }
    // This peer owns the character and its person plays it (not a bot).
    bool isLocalPerson() const { return isMine() && !isBot(); }
    // The name over the character: botName for a bot, else the owner's nickname.
    std::string DisplayName() const;
    // Re-applies what depends on which peer controls the character (the body is driven there
    // and fixed elsewhere; the interaction marker lives only there); call after its owner
    // changed.
    void RefreshControl();
    // The character's network view (null for a purely local character).
    NetworkView* view() const;
    // Not dead, not escaped, not hidden and not attacking.
    bool canMove() const;
    // Shown a name tag: not to its own person; not hidden, sneaking or escaped.
    bool canSeeNameTag() const;
    // Mine, alive, not escaped, not hidden and the session started for it.
    bool canInteract() const;

    // Every live character bound to `client` (null: characters without a room client), in
    // creation order; destroyed ones are left out. One peer's view of the match.
    static std::vector<PlayerCharacter*> AllCharacters(const net::NetClient* client);
    // The character that `client`'s peer owns and its person plays, or null.
    static PlayerCharacter* LocalCharacter(const net::NetClient* client);
    // The characters on this character's peer (AllCharacters of its client).
    std::vector<PlayerCharacter*> Peers() const { return AllCharacters(Client()); }
    // The room client of this character's view (null without one).
    const net::NetClient* Client() const;

    // ---- first frame and per frame ----
    void InitializeStats();
    void InitializeMovement();
    // Owner: drives the rigid body from the input layer.
    void UpdateMovement();
    // Remote copies: glide or jump toward the received state.
    void LerpValues();
    // Writes (owner) or reads (others) the four streamed values.
    void OnSerializeView(net::StateStream& stream);

    // ---- floors and visibility ----
    // Sends "_ChangeFloor"(x, keepPosition) to all.
    void RPCChangeFloor(int x, bool keepPosition);
    void HandleChangeFloor(int x, bool keepPosition);
    // Re-applies the visibility rules (bound to floor changes).
    void OnFloorIndexChange(int x);
    void RefreshMainTransformVisibility();
    void RefreshSpectateVisibility(PlayerCharacter* player);
    void SetHitboxReference() override;

    // ---- life cycle ----
    // Unless this copy is dead, sends "_SetHP"(x, type) to all.
    void RPCSetHP(int x, int type);
    void HandleSetHP(int x, int type);
    // True when `actor` owns a character of this peer that is in enemy form: its strikes may
    // send damage to other characters.
    bool SenderIsAttacker(std::int32_t actor) const;
    // Attacker's peer: camera shake for the local victim, then RPCSetHP(hitpoints - amt, 1).
    void ApplyDamage(int amt) override;
    // Dead or escaped.
    bool IsDead() const override;
    void Dead();
    void RPCSetEnemy();
    void HandleSetEnemy();
    void SetEnemy();
    void RpcEnd();
    void HandleSetEnd();
    // Owner: counts toward readiness and sends it once after READY_DELAY seconds.
    void UpdateReady();
    void RPCSetReady();
    void HandleSetReady();
    // Master client only: starts the session for every character when all are ready.
    void RPCStartSession();
    void HandleStartSession();
    // When this character's owner is the master client, sends _EndSession to all.
    void RPCEndSession(bool finishedObjective);
    void HandleEndSession(bool finishedObjective);
    // When this character's owner is the master client and no restart is pending.
    void RPCRestartLevel();
    void HandleRestartLevel();

    // ---- abilities (abilities/PlayerAbilities.cpp) ----
    // The flashlight input: local, survivor, alive, not escaped, not hidden.
    void ToggleFlashlight();
    // Owning peer: drains the charge while on (switching off once when empty), recharges while
    // off.
    void UpdateFlashlight();
    // The sneak input: local, survivor, alive, not escaped.
    void ToggleSneak();
    // The attack input: in enemy form, not attacking and no attack on its way.
    void Attack();
    // Owning peer: counts the attack down and ends it after attackSpeed seconds.
    void UpdateAttack();
    // Attacker's peer: a door takes a blow, a character takes damage.
    void CheckDamage(interaction::IEnemyTargetable& target) override;
    // Damage of one blow: uniform in minAttackDamage .. maxAttackDamage - 1 (the minimum when
    // the range is empty).
    int RollAttackDamage() const;

    void RPCSetFlashlight(bool on);
    void HandleSetFlashlight(bool on);
    void RPCSetSneak(bool on);
    void HandleSetSneak(bool on);
    void RPCSetHideID(int id);
    void HandleSetHideID(int id);
    void RPCSetVaultID(int id);
    void HandleSetVaultID(int id);
    void RPCAttack(bool start);
    void HandleAttack(bool start);
    void RpcBashDoor(int doorID);
    void HandleBash(int doorID);
    void RPCSendChat(const std::string& chatID);
    void HandleSendChat(const std::string& chatID);
    void RPCPlaySound(const std::string& name, Vec3 position, bool is3D, bool playRadius);
    void HandlePlaySound(const std::string& name, Vec3 position, bool is3D, bool playRadius);
    // ---- inventory (PlayerInventory.cpp) ----
    // Sends "_UseItem"(itemID, objectID, the body's position); objectID -1: the selected
    // object or none.
    void RPCUseItem(int itemID, int objectID = -1);
    // Every peer: the item must be held by this character; then it is used alike everywhere.
    void HandleUseItem(int itemID, int objectID, Vec2 from);
    // Sends "_DropItem"(itemID, a drop point near the body chosen here once).
    void RPCDropItem(int itemID);
    // Every peer: the item must be held by this character; it drops exactly at `at`.
    void HandleDropItem(int itemID, Vec2 at);
    // Owning peer: drops every item, last first, each through "_DropItem".
    void DropAllItems();
    // The bookkeeping bound to the items' events: only for items this character took.
    void AddItem(items::ItemObjectBase* item, interaction::IInteractor* p);
    void RemoveItem(items::ItemObjectBase* item, interaction::IInteractor* p);
    // The held item with map id id, or null.
    items::ItemObjectBase* HeldItem(int id) const;
    // An executable of this copy's world by map id (propScope, else the application's).
    interaction::IExecutable* FindProp(int id) const;

    // ---- teleport and vault (PlayerMotion.cpp) ----
    // Moves the rigid body to pos; the ambient detector rests TELEPORT_SETTLE seconds.
    void Teleport(Vec3 pos) override;
    // Owning peer: stores the vault and sends "_SetVaultID"(id).
    void SetVault(int id, Vec3 from, Vec3 to, float angle) override;
    void StartVault();
    void EndVault();
    // Owning peer: moves along the vault; every peer ends it after VAULT_DURATION.
    void UpdateVault();

    // ---- the interact key until the HUD's buttons exist (PlayerInteractionInput.cpp) ----
    // Owning peer: E runs the selected object's first allowed action (a fitting key on a door
    // that wants one), holding E repeats a generator's "Activate" every interaction time and
    // hides in or leaves a hiding spot, R runs the second allowed action, 1-8 use an item, G
    // drops the last one.
    void UpdateInteractionInput();
    // The action E would run on the selected object now ("" for none).
    std::string PrimaryActionName() const;

    // ---- interaction ----
    void SetCurrentNearbyObject(InteractiveObjectBase* i);
    void RefreshInteractNearby(InteractiveObjectBase* io) { SetCurrentNearbyObject(io); }
    void OnClickInteract(const std::string& actionName);
    void RPCInteract(int id, const std::string& a);
    void HandleInteract(int id, Vec2 v, const std::string& a);

    ~PlayerCharacter() override;

    // ---- component hooks ----
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // Registers "PlayerCharacter", "PlayerInteractSensor" and "NetworkView" with the
    // reflection table. Safe to call more than once.
    static void RegisterComponents();

private:
    void RegisterRpcs();
    // The "_SetHP" handler: a sender that is neither the owner nor the master client (an
    // attacker) may only deal damage.
    void ReceiveSetHP(std::int32_t sender, int x, int type);
    session::SessionBase* CurrentSession();
    bool VersusMode();
    void RefreshPlayerList();
    Vec2 Position2D() const;
    world::WorldEntity& worldEntity();
    // The first enemy spawner of the scene whose spawn point has the type VersusMode, or null.
    const world::EnemySpawner* FindVersusSpawner() const;
    // The nickname of the owning participant (the local name without a room).
    std::string OwnerNickname() const;
    Vec2 MainPosition2D() const;
    // Moves the root (and the rigid body) to p, keeping z.
    void PlaceRoot(Vec2 p);

    int hitpoints_ = 0;
    // Application time of the last floor change by stairs (negative: none yet).
    double lastStairsTime_ = -100.0;
    bool isReady_ = false;
    bool sessionStarted_ = false;
    bool destroyed_ = false;
    Vec2 currentVelocity_;
    float currentFrame_ = 0.0f;
    Ref<InteractiveObjectBase> currentNearbyObject_;
    Task<void> TeleportRoutine(Vec3 pos);
    // Subscriptions made on the first frame; released on destruction.
    SubscriptionSet subscriptions_;
};

}  // namespace hf::player
