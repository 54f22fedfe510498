/*
 * Keeps a door's open, locked, key and broken state and carries changes to the leaf, the animator,
 * the sounds and the path-finding grid. Awake finds the parts, then Initialize measures the
 * bounds, which UpdatePathfinding needs before it can mark an area. Actions, a used key item and
 * damage run through Open, Close, Lock, Unlock and Bash, which check the state first and return
 * false when they refuse. Test and TestSecondary choose among these by the current state and raise
 * the interact event for the action that succeeded.
 */
#include "game/props/Door.h"

#include <fmt/format.h>

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Reflection.h"
#include "engine/core/Strings.h"
#include "engine/pathfinding/PathfindingSystem.h"
#include "engine/physics/Collider2D.h"

#include "game/audio/AudioManager.h"
#include "game/audio/SoundCue.h"
#include "game/mapdata/MapRecords.h"
#include "game/props/PropFields.h"

namespace hf::props {

Event<float, Vec2, float> Door::onShake;
Event<Door*, const std::string&> Door::onLockedMessage;

namespace {
// Degrees the leaf swings when open.
constexpr float SWING_DEGREES = 90.0f;
}  // namespace

void Door::Awake() {
    InteractiveObjectBase::Awake();
    hashDoorState = Animator::StringToHash("doorState");
    hashKeyLock = Animator::StringToHash("keylock");
    mIsDestroyed = false;
    if (!doorAnimator)
        doorAnimator.Reset(GetComponentInChildren<Animator>());
    // A collider that is already set wins. Otherwise the first non-trigger collider found from the
    // leaf, or from the door itself when there is no leaf, is the one Initialize measures.
    if (!doorCollider) {
        GameObject* from = leaf ? leaf.Get() : &gameObject();
        for (Collider2D* c : from->GetComponentsInChildren<Collider2D>(true)) {
            if (!c->isTrigger()) {
                doorCollider.Reset(c);
                break;
            }
        }
    }
    PlaceLeaf();
}

void Door::PlaceLeaf() {
    // Only a closed leaf shows its rest pose. It is taken once, so every swing starts from the
    // same placement and turns do not add up.
    if (leafPlaced_ || mOpenState != 0)
        return;
    if (GameObject* l = leaf.Get()) {
        leafClosedPosition_ = l->transform().localPosition();
        leafClosedRotation_ = l->transform().localRotation();
        leafPlaced_ = true;
    }
}

void Door::BuildActions() {
    AddAction("Open Door", [this](IInteractor* p) { return Open(p); });
    AddAction("Close Door", [this](IInteractor* p) { return Close(p); });
    AddAction("Lock", [this](IInteractor* p) { return Lock(p); });
    AddAction("Unlock", [this](IInteractor* p) { return Unlock(p); });
    AddAction("Bash", [this](IInteractor* p) { return Bash(p); });
    AddAction("Test", [this](IInteractor* p) { return Test(p); });
    AddAction("TestSecondary", [this](IInteractor* p) { return TestSecondary(p); });
}

void Door::Initialize() {
    if (Collider2D* c = doorCollider.Get())
        bounds = c->bounds();
    UpdatePathfinding();
}

void Door::UpdatePathfinding() {
    // isLocked plays no part here: a closed, locked door that is interactable still counts as
    // walkable. An unmet item demand blocks the area whatever else holds, and a non-interactable
    // door blocks it until it opens or breaks.
    const bool walkable = (interactable() || mIsDestroyed || mOpenState != 0) && !requiresItem();
    if (bounds.size.x <= 0.0f && bounds.size.y <= 0.0f)
        return;
    if (PathfindingSystem* pf = PathfindingSystem::Active())
        pf->UpdateGraphs(bounds, walkable, true);
}

// The side comes from interactPosition, not from the interactor passed to Open. With right (1, 0)
// and a direction of (0, 1) the cross product is 1, giving +1; (0, -1) gives -1, and so does a
// point exactly on the line of the right vector.
int Door::GetDoorAngle() const {
    const Vec2 v = (interactPosition - transform().position().XY()).Normalized();
    const Vec2 r = transform().right();
    // The signed angle from right to v is positive exactly when v turns counter-clockwise.
    const float cross = r.x * v.y - r.y * v.x;
    return cross > 0.0f ? 1 : -1;
}

audio::AudioObject* Door::PlaySound(const char* name) const {
    return audio::AudioManager::Play(name, transform().position().XY(), true, false);
}

void Door::ApplyOpenState() {
    if (GameObject* l = leaf.Get(); l != nullptr && leafPlaced_) {
        // The leaf turns about its hinge at the left end, into the side it opened to.
        const Vec3 c = leafClosedPosition_;
        if (mOpenState == 0) {
            l->transform().SetLocalPosition(c);
            l->transform().SetLocalRotation(leafClosedRotation_);
        } else {
            const float half = 0.5f;
            const float side = static_cast<float>(mOpenState);
            // The hinge lies half a unit left of the closed centre. From c = (0, 0) with side +1
            // the centre moves to (-0.5, 0.5) and the leaf turns by +90 degrees; side -1 gives
            // (-0.5, -0.5) and -90.
            l->transform().SetLocalPosition({c.x - half, c.y + side * half, c.z});
            l->transform().SetLocalRotation(leafClosedRotation_ + side * SWING_DEGREES);
        }
    }
    if (Animator* a = doorAnimator.Get())
        a->SetInteger(hashDoorState, mOpenState);
}

bool Door::Open(IInteractor* p) {
    if (isLocked || mOpenState != 0 || mIsDestroyed)
        return false;
    if (!requiresItem()) {
        // PlaceLeaf must come before mOpenState changes, since it refuses once the door is open
        // and ApplyOpenState then leaves the leaf alone. The path update and the leaf both read
        // the new state, so they follow it.
        PlaceLeaf();
        mOpenState = GetDoorAngle();
        UpdatePathfinding();
        ApplyOpenState();
        PlaySound(openSound_);
        return true;
    }
    PlaySound("door-locked-key");
    if (Animator* a = doorAnimator.Get())
        a->SetTrigger(hashKeyLock);
    if (p != nullptr && p->GetInteractorState().isMine) {
        Log::Info("REQUIRES ITEM NAME: " + mRequiredItemName);
        Log::Info("REQUIRES ITEM ID: " + mUniqueItemID);
        // A null p or another peer's player gets the sound and the trigger but no message. Name
        // "Key" with id "7" gives "Key 7"; without an id it is just "Key".
        const std::string arg =
            mUniqueItemID.empty() ? mRequiredItemName : mRequiredItemName + " " + mUniqueItemID;
        onLockedMessage.Invoke(this, arg);
    }
    return false;
}

bool Door::Close(IInteractor* /*p*/) {
    if (requiresItem() || mIsDestroyed)
        return false;
    // Closing a door that is already closed still succeeds, only without the sound.
    const bool wasOpen = mOpenState != 0;
    mOpenState = 0;
    ApplyOpenState();
    UpdatePathfinding();
    if (wasOpen)
        PlaySound("door-close");
    return true;
}

bool Door::Lock(IInteractor* /*p*/) {
    if (requiresItem() || mIsDestroyed || mOpenState != 0)
        return false;
    PlaySound("door-lock");
    isLocked = true;
    UpdatePathfinding();
    return true;
}

bool Door::Unlock(IInteractor* /*p*/) {
    // The lock changes only on a closed, whole door with no open item demand, so a key-bound door
    // must get its item first.
    if (requiresItem() || mIsDestroyed || mOpenState != 0)
        return false;
    PlaySound("door-unlock");
    isLocked = false;
    UpdatePathfinding();
    return true;
}

void Door::ApplyDamage(int /*amt*/) {
    Bash(nullptr);
}

bool Door::Bash(IInteractor* /*p*/) {
    Log::Info("BASH DOOR");
    // A lock does not stop blows, but a door that is not interactable or still waits for its item
    // takes none.
    if (mIsDestroyed || !interactable() || (!mRequiredItemName.empty() && !mUsedItem))
        return false;
    hp -= 1;
    onBash.Invoke();
    audio::SoundCue::Raise(audio::SoundCueKind::DoorBattered, PlaySound("door-bash"));
    const Vec2 at = transform().position().XY();
    // With hp 5 the first four blows leave 4, 3, 2 and 1 and end here with the weaker shake; the
    // fifth reaches 0 and breaks the door.
    if (hp > 0) {
        onShake.Invoke(BASH_SHAKE, at, SHAKE_DISTANCE);
        return true;
    }
    PlaySound("door-destroy");
    onShake.Invoke(BREAK_SHAKE, at, SHAKE_DISTANCE);
    // Without a list on the template the leaf is the solid part.
    if (doorHitboxList.empty() && leaf)
        doorHitboxList.emplace_back(leaf.Get());
    for (const Ref<GameObject>& h : doorHitboxList) {
        if (GameObject* g = h.Get())
            g->SetActive(false);
    }
    // Set before SetInteractable so that a path update made through OnInteractableChanged already
    // sees a broken door and keeps its area walkable.
    mIsDestroyed = true;
    SetInteractable(false);
    onDestroy.Invoke();
    return true;
}

bool Door::UseItem(IInteractor* player, items::ItemObjectBase& item) {
    if (ToLower(item.itemData.itemName) != ToLower(mRequiredItemName)) {
        Log::Info("ITEM: WRONG ITEM TO USE");
        return false;
    }
    // The id is compared even when the door names none, so an empty mUniqueItemID matches only an
    // item whose id is empty too. Case is ignored, as for the name.
    if (ToLower(mUniqueItemID) != ToLower(item.itemID())) {
        Log::Info("ITEM: WRONG OBJECT ID");
        return false;
    }
    Log::Info("ITEM: OK");
    // Storing the item ends the demand, so the Open that follows takes its normal path. Open may
    // still refuse, for instance when isLocked is set, and the item counts as used all the same.
    mUsedItem.Reset(&item);
    Open(player);
    return true;
}

bool Door::Test(IInteractor* p) {
    Log::Info(fmt::format("TEST DOOR id: {}", ID()));
    if (mOpenState != 0) {
        const bool closed = Close(p);
        // Raised only when the door did close (a key-bound or broken door refuses).
        if (closed)
            InvokeInteractEvent("Close Door", p);
        return closed;
    }
    if (Open(p)) {
        InvokeInteractEvent("Open Door", p);
        return true;
    }
    return false;
}

bool Door::TestSecondary(IInteractor* p) {
    Log::Info(fmt::format("TEST DOOR id: {}", ID()));
    if (isLocked) {
        if (Unlock(p)) {
            InvokeInteractEvent("Unlock", p);
            return true;
        }
        return false;
    }
    if (mOpenState != 0)
        return false;
    if (Lock(p)) {
        InvokeInteractEvent("Lock", p);
        return true;
    }
    return false;
}

std::vector<const interaction::ObjectAction*> Door::GetAllowedActions() const {
    std::vector<const char*> names;
    if (mOpenState == 0) {
        if (isLocked)
            names = {"Unlock"};
        else
            names = {"Open Door", "Lock"};
    } else {
        if (isLocked)
            names = {"Close Door", "Unlock"};
        else
            names = {"Close Door"};
    }
    std::vector<const interaction::ObjectAction*> out;
    // A name with no registered action is skipped, so the result holds no null pointers.
    for (const char* n : names) {
        if (const interaction::ObjectAction* a = FindAction(n, false))
            out.push_back(a);
    }
    return out;
}

bool Door::ApplyMapData(const mapdata::ObjectData& data) {
    if (data.GetKind() != mapdata::DoorData::KIND)
        return false;
    // The kind check above is what makes this static_cast valid. A record without a key name
    // leaves the name empty, which means no item is demanded.
    const auto& d = static_cast<const mapdata::DoorData&>(data);
    mRequiredItemName = d.keyName.value_or("");
    mUniqueItemID = d.keyID.value_or("");
    return true;
}

void Door::Register() {
    RegisterDoorFields<Door>("Door");
}

}  // namespace hf::props
