// A door: opens toward the side of whoever opens it, closes, locks and unlocks, may demand a key
// item, and breaks after its blows. Its state feeds the grid path finding of its own box.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

#include "game/interaction/Executable.h"
#include "game/interaction/Interfaces.h"
#include "game/items/IItemInteractable.h"
#include "game/items/ItemObjectBase.h"

namespace hf {
class Animator;
class Collider2D;
}  // namespace hf

namespace hf::audio {
class AudioObject;
}

namespace hf::props {

using interaction::IInteractor;

class Door : public interaction::InteractiveObjectBase,
             public interaction::IMapDataReceiver,
             public interaction::IEnemyTargetable,
             public items::IItemInteractable {
public:
    // Camera shake of a blow: strength, source, distance up to which it is felt.
    static constexpr float BASH_SHAKE = 0.8f;
    static constexpr float BREAK_SHAKE = 1.2f;
    static constexpr float SHAKE_DISTANCE = 10.0f;

    // Blows left before the door breaks.
    int hp = 5;
    // Locked by a player.
    bool isLocked = false;
    // World bounds of doorCollider taken at initialisation: the path-finding update area.
    Bounds2 bounds;
    // The solid collider (on the leaf) measured for bounds.
    Ref<Collider2D> doorCollider;
    // Solid parts, deactivated when the door breaks.
    std::vector<Ref<GameObject>> doorHitboxList;
    // The moving leaf: swung a quarter turn about its hinge to the side it opened to.
    Ref<GameObject> leaf;
    // Optional animator: integer "doorState" and trigger "keylock".
    Ref<Animator> doorAnimator;
    int hashDoorState = 0;
    int hashKeyLock = 0;
    // Raised on every blow and once when the door breaks.
    Event<> onBash;
    Event<> onDestroy;

    // Every door's camera shake (strength, source, felt up to distance); the player module
    // turns it into the local camera's shake.
    static Event<float, Vec2, float> onShake;
    // The local player tried a door that needs an item: the door and the message argument
    // (the item name, a space and its id when the door wants one id).
    static Event<Door*, const std::string&> onLockedMessage;

    Door() { objectType = interaction::InteractiveObjectType::Door; }

    bool isDestroyed() const { return mIsDestroyed; }
    // 0 closed; +1 or -1 open, the sign telling the side it swung to.
    int openState() const { return mOpenState; }
    bool isOpen() const { return mOpenState != 0; }
    bool IsLockedDoor() const override { return isLocked; }

    // ---- IItemInteractable ----
    items::ItemObjectBase* usedItem() const override { return mUsedItem.Get(); }
    // An item name is demanded and none was used yet.
    bool requiresItem() const override { return !mRequiredItemName.empty() && !mUsedItem; }
    const std::string& requiredItemName() const override { return mRequiredItemName; }
    void SetRequiredItemName(std::string n) override { mRequiredItemName = std::move(n); }
    const std::string& uniqueItemID() const override { return mUniqueItemID; }
    void SetUniqueItemID(std::string id) override { mUniqueItemID = std::move(id); }
    // Tries a key item: wrong name or id refuses; otherwise the item is taken and the door
    // opens (true whether or not it then opened).
    bool UseItem(IInteractor* player, items::ItemObjectBase& item) override;

    // ---- IEnemyTargetable ----
    // One blow (the amount is ignored), as Bash.
    void ApplyDamage(int amt) override;
    bool IsDead() const override { return hp <= 0; }

    // ---- actions (p may be null) ----
    bool Open(IInteractor* p);
    bool Close(IInteractor* p);
    bool Lock(IInteractor* p);
    bool Unlock(IInteractor* p);
    bool Bash(IInteractor* p);
    bool Test(IInteractor* p);
    bool TestSecondary(IInteractor* p);
    // "Open Door", "Lock" / "Unlock" / "Close Door" / "Close Door", "Unlock" by state.
    std::vector<const interaction::ObjectAction*> GetAllowedActions() const override;

    // Pushes the door's walkability into the path-finding grid (its bounds only).
    void UpdatePathfinding();
    // +1 when the interactor stands on the side the door's right vector points to, else -1.
    int GetDoorAngle() const;
    // Measures bounds and updates path finding.
    void Initialize() override;
    // Takes a DoorData record: the demanded item name and id.
    bool ApplyMapData(const mapdata::ObjectData& data) override;

    void Awake() override;

    // Registers "Door".
    static void Register();

protected:
    void BuildActions() override;
    void OnInteractableChanged() override { UpdatePathfinding(); }
    // Shows openState: the leaf, the solid collider and the animator.
    void ApplyOpenState();
    // The sound object played, or null.
    audio::AudioObject* PlaySound(const char* name) const;
    // Takes the leaf's closed placement once (while closed).
    void PlaceLeaf();

    // The sound of the leaf swinging open (the exit has its own).
    const char* openSound_ = "door-open";
    bool mIsDestroyed = false;
    int mOpenState = 0;
    Ref<items::ItemObjectBase> mUsedItem;
    std::string mRequiredItemName;
    std::string mUniqueItemID;
    // The leaf's closed placement, taken on the first frame.
    Vec3 leafClosedPosition_;
    float leafClosedRotation_ = 0.0f;
    bool leafPlaced_ = false;
};

}  // namespace hf::props
