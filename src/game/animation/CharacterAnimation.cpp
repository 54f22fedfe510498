/*
 * Connects a player character to the animator on its body, in both directions. CharacterAnimation
 * pushes state into the animator: Update polls the attack timer and the velocity, while handlers
 * of the character's events set the flags and triggers. CharacterAnimationEvent takes the events
 * that clips raise and turns them into footsteps, position jumps and vault calls on the character.
 * For a footstep it first works out which floor tiles lie under the body, passes the changes to
 * the TileFootstep tracker, and then plays the sound set the tracker has settled on.
 */
#include "game/animation/CharacterAnimation.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Rigidbody2D.h"

#include "game/audio/AudioManager.h"
#include "game/audio/TileFootstep.h"
#include "game/player/PlayerCharacter.h"
#include "game/world/WorldManager.h"
#include "game/world/WorldObjects.h"

namespace hf::animation {

// ---- CharacterAnimation ----

bool CharacterAnimation::IsMine(const PlayerCharacter* p) const {
    // The null test matters when myCharacter is unset: without it, a null p would equal the empty
    // reference and count as a match.
    return p != nullptr && p == myCharacter.Get();
}

void CharacterAnimation::Start() {
    if (!animator)
        animator = gameObject().GetComponentInChildren<Animator>(true);
    if (!myCharacter)
        myCharacter = gameObject().GetComponentInParent<PlayerCharacter>();
    // These must be computed before the handlers are subscribed and before the state is replayed
    // at the end of Start, since both write through them.
    hashIsDead = Animator::StringToHash("isDead");
    hashT = Animator::StringToHash("t");
    hashSneaking = Animator::StringToHash("sneaking");
    hashVelocity = Animator::StringToHash("velocity");
    hashEnemy = Animator::StringToHash("enemy");
    hashAttack = Animator::StringToHash("attack");
    hashRunning = Animator::StringToHash("running");
    hashVaulting = Animator::StringToHash("vaulting");

    // The handlers hold a Ref and not a bare this, so a call that arrives after the component is
    // gone finds null and does nothing.
    Ref<CharacterAnimation> self(*this);
    // Wraps a member function as a subscriber and forwards whatever arguments the event carries,
    // so one helper serves events with different signatures.
    auto bind = [self](auto handler) {
        return [self, handler](auto... args) {
            if (CharacterAnimation* a = self.Get())
                (a->*handler)(args...);
        };
    };
    // These events are static members of PlayerCharacter and are raised for every character, which
    // is why each handler filters with IsMine first.
    subs_ += PlayerCharacter::onDeath.Subscribe(bind(&CharacterAnimation::OnDeath));
    subs_ += PlayerCharacter::onSneak.Subscribe(bind(&CharacterAnimation::OnSneak));
    subs_ +=
        PlayerCharacter::onEnemyTransform.Subscribe(bind(&CharacterAnimation::OnEnemyTransform));
    subs_ += PlayerCharacter::onAttackStart.Subscribe(bind(&CharacterAnimation::OnAttackStart));
    subs_ += PlayerCharacter::onAttackEnd.Subscribe(bind(&CharacterAnimation::OnAttackEnd));
    subs_ += PlayerCharacter::onVault.Subscribe(bind(&CharacterAnimation::OnVault));

    // The body is disabled while hidden or escaped: coming back resumes the pose.
    if (Animator* a = animator.Get())
        a->keepAnimatorStateOnDisable = true;
    // Events raised before this component subscribed were missed, so the current state is replayed
    // through the same handlers.
    PlayerCharacter* p = myCharacter.Get();
    if (p == nullptr)
        return;
    OnSneak(p, p->isSneaking);
    if (p->isEnemy())
        OnEnemyTransform(p);
    // Can be called unconditionally because OnDeath itself returns while the character is alive.
    OnDeath(p);
}

void CharacterAnimation::OnDestroy() {
    subs_.Clear();
}

void CharacterAnimation::Update() {
    const PlayerCharacter* p = myCharacter.Get();
    Animator* a = animator.Get();
    if (p == nullptr || a == nullptr)
        return;
    // Turns the attack timer into a fraction: with attackSpeed 0.8 and currentFrame 0.2, t is 1 -
    // 0.25 = 0.75. A zero or negative attackSpeed gives 1 and avoids the division.
    const float speed = p->data.attackSpeed;
    a->SetFloat(hashT, speed > 0.0f ? 1.0f - p->currentFrame() / speed : 1.0f);
    // This is the squared speed, so a velocity of (3, 4) is written as 25. Thresholds in a
    // controller have to be squared too.
    a->SetFloat(hashVelocity, p->currentVelocity().SqrLength());
}

void CharacterAnimation::OnDeath(PlayerCharacter* p) {
    if (!IsMine(p) || !p->isDead())
        return;
    if (Animator* a = animator.Get())
        a->SetTrigger(hashIsDead);
}

void CharacterAnimation::OnSneak(PlayerCharacter* p, bool b) {
    if (!IsMine(p))
        return;
    if (Animator* a = animator.Get())
        a->SetBool(hashSneaking, b);
}

void CharacterAnimation::OnEnemyTransform(PlayerCharacter* p) {
    if (!IsMine(p))
        return;
    if (Animator* a = animator.Get())
        a->SetBool(hashEnemy, true);
}

void CharacterAnimation::OnAttackStart(PlayerCharacter* p) {
    if (!IsMine(p))
        return;
    if (Animator* a = animator.Get())
        a->SetBool(hashAttack, true);
}

void CharacterAnimation::OnAttackEnd(PlayerCharacter* p) {
    if (!IsMine(p))
        return;
    if (Animator* a = animator.Get())
        a->SetBool(hashAttack, false);
}

// A trigger only, with no matching reset here. The character's vault state is changed by the clip
// events StartVault and EndVault.
void CharacterAnimation::OnVault(PlayerCharacter* p, int /*id*/) {
    if (!IsMine(p))
        return;
    if (Animator* a = animator.Get())
        a->SetTrigger(hashVaulting);
}

// ---- CharacterAnimationEvent ----

void CharacterAnimationEvent::Awake() {
    if (!playerCharacter)
        playerCharacter = gameObject().GetComponentInParent<PlayerCharacter>();
    // The names are the link to the clips: a clip event reaches its method only if it carries
    // exactly this string. The movement events take their distance from the event's float
    // parameter.
    Bind("PlayFootstep", [this](const AnimationEvent&) { PlayFootstep(); });
    Bind("MoveX", [this](const AnimationEvent& e) { MoveX(e.floatParameter); });
    Bind("MoveY", [this](const AnimationEvent& e) { MoveY(e.floatParameter); });
    Bind("MoveRigidbodyX", [this](const AnimationEvent& e) { MoveRigidbodyX(e.floatParameter); });
    Bind("MoveRigidbodyY", [this](const AnimationEvent& e) { MoveRigidbodyY(e.floatParameter); });
    Bind("AttackDash", [this](const AnimationEvent&) { AttackDash(); });
    Bind("StartVault", [this](const AnimationEvent&) { StartVault(); });
    Bind("EndVault", [this](const AnimationEvent&) { EndVault(); });
}

// Returns the cached tracker while it lives, otherwise finds or adds one and caches it. The holder
// is the character's object, or this object when there is no character.
audio::TileFootstep* CharacterAnimationEvent::Footstep() {
    if (audio::TileFootstep* t = tileFootstep.Get())
        return t;
    PlayerCharacter* p = playerCharacter.Get();
    GameObject& holder = p != nullptr ? p->gameObject() : gameObject();
    audio::TileFootstep* t = holder.GetComponent<audio::TileFootstep>();
    if (t == nullptr)
        t = &holder.AddComponent<audio::TileFootstep>();
    tileFootstep.Reset(t);
    return t;
}

// Builds the list of tiles under pos, compares it with the list from the last call and reports
// only the differences. If the last call found A and B and this one finds B and C, A is removed, C
// is added and B is left alone.
void CharacterAnimationEvent::TouchTilesAt(Vec2 pos) {
    audio::TileFootstep* feet = Footstep();
    std::vector<Ref<GameObject>> now;
    const world::WorldManager* wm = world::WorldManager::instance;
    const PlayerCharacter* p = playerCharacter.Get();
    const int floor = p != nullptr ? p->floorIndex : 0;
    // Without a world, or with a floor index out of range, the new list stays empty, so all tiles
    // touched earlier are removed below.
    if (wm != nullptr && floor >= 0 && floor < static_cast<int>(wm->floors.size())) {
        const GameObject* floorObject =
            wm->floors[static_cast<std::size_t>(floor)].floorTransform.Get();
        const GameObject* tiles =
            floorObject != nullptr ? floorObject->FindChild("Tiles") : nullptr;
        if (tiles != nullptr) {
            for (const Transform* c : tiles->transform().children()) {
                const auto* tile = c->gameObject().GetComponent<world::FloorTile>();
                if (tile == nullptr || !c->gameObject().activeInHierarchy())
                    continue;
                // Testing in the tile's own space makes the check hold for rotated tiles. For a
                // tile of size 2 by 1 the half size is (1, 0.5): local (0.9, 0.5) is inside and
                // (0.9, 0.6) is not. Edges count as inside, so a point on a shared edge can touch
                // both tiles.
                const Vec3 local = c->InverseTransformPoint({pos.x, pos.y, 0.0f});
                const Vec2 half = tile->size() * 0.5f;
                if (std::abs(local.x) <= half.x && std::abs(local.y) <= half.y)
                    now.emplace_back(c->gameObject());
            }
        }
    }
    auto contains = [](const std::vector<Ref<GameObject>>& list, const GameObject* g) {
        return std::any_of(list.begin(), list.end(),
                           [g](const Ref<GameObject>& r) { return r.Get() == g; });
    };
    // Both loops compare against the old touched_, so it may only be replaced after them. A tile
    // destroyed in the meantime resolves to null and is skipped.
    for (const Ref<GameObject>& old : touched_) {
        if (GameObject* g = old.Get(); g != nullptr && !contains(now, g) && feet != nullptr)
            feet->RemoveTile(*g);
    }
    for (const Ref<GameObject>& n : now) {
        if (GameObject* g = n.Get(); g != nullptr && !contains(touched_, g) && feet != nullptr)
            feet->AddTile(*g);
    }
    touched_ = std::move(now);
    if (feet != nullptr)
        feet->Refresh();
}

void CharacterAnimationEvent::PlayFootstep() {
    const Vec2 at = transform().position().XY();
    // Must come before the sound set is read, because its closing Refresh is what brings the
    // tracker up to date with the tiles just added and removed.
    TouchTilesAt(at);
    const audio::TileFootstep* feet = Footstep();
    // An empty set name means there is nothing to play for this surface, and the step is silent.
    if (feet == nullptr || feet->currentTileAudioSet.audioSetName.empty())
        return;
    audio::AudioManager::Play(feet->currentTileAudioSet.audioSetName, at, true, true);
}

// Moves the character to a point given in the body's local space, so the offset follows the body's
// rotation and scale. Copies owned by other peers return early and are not moved from here.
void CharacterAnimationEvent::MoveTo(Vec2 localOffset) {
    PlayerCharacter* p = playerCharacter.Get();
    if (p == nullptr || !p->isMine())
        return;
    const GameObject* body = p->mainTransform.Get();
    const Transform& frame = body != nullptr ? body->transform() : p->transform();
    const Vec3 target = frame.TransformPoint({localOffset.x, localOffset.y, 0.0f});
    // The rigid body and the transform are given the same x and y, so neither is left at the old
    // place. The transform's z is kept, as the offset is two-dimensional.
    if (Rigidbody2D* rb = p->rigidbodyComponent.Get())
        rb->SetPosition(target.XY());
    const float z = p->transform().position().z;
    p->transform().SetPosition({target.x, target.y, z});
}

void CharacterAnimationEvent::MoveRigidbodyX(float amt) {
    MoveTo({amt, 0.0f});
}

void CharacterAnimationEvent::MoveRigidbodyY(float amt) {
    MoveTo({0.0f, amt});
}

void CharacterAnimationEvent::AttackDash() {
    if (const PlayerCharacter* p = playerCharacter.Get())
        MoveTo({0.0f, p->data.attackDashAmount});
}

void CharacterAnimationEvent::MoveX(float /*amt*/) {}

void CharacterAnimationEvent::MoveY(float /*amt*/) {}

void CharacterAnimationEvent::StartVault() {
    // The guard makes a repeated event harmless: a second StartVault during a vault is ignored, as
    // is an EndVault when none is running.
    if (PlayerCharacter* p = playerCharacter.Get(); p != nullptr && !p->isVaulting)
        p->StartVault();
}

void CharacterAnimationEvent::EndVault() {
    if (PlayerCharacter* p = playerCharacter.Get(); p != nullptr && p->isVaulting)
        p->EndVault();
}

}  // namespace hf::animation
