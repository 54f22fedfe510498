/*
 * Turns player, session and inventory events into plain fields that the HUD can draw, and turns
 * clicks and holds into input calls or item requests. Views that listen to events subscribe in
 * Initialize, hold the subscriptions in their own set and drop them in Dispose; player events pass
 * through IsLocal before they change anything. Values that move between events, such as the
 * trailing health bar, repair progress, flashlight charge and hold time, are brought up to date by
 * Tick. Initialize has to run before a view's fields are meaningful, since it also seeds them from
 * the current state.
 */
#include "game/ui/hud/HUDViews.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Strings.h"

#include "game/input/InputManager.h"
#include "game/items/ItemObjectBase.h"
#include "game/player/PlayerCharacter.h"
#include "game/props/Generator.h"
#include "game/session/GameModeClassic.h"
#include "game/session/SessionBase.h"
#include "game/ui/MenuText.h"
#include "game/world/WorldManager.h"

namespace hf::ui::hud {

// The character is looked up again on each call instead of being cached, so callers notice when it
// is replaced or gone. A component that reports destroyed() counts as no player.
PlayerCharacter* LocalPlayer() {
    GameObject* go = world::WorldManager::myPlayer.Get();
    if (go == nullptr)
        return nullptr;
    PlayerCharacter* p = go->GetComponent<PlayerCharacter>();
    return p != nullptr && !p->destroyed() ? p : nullptr;
}

bool IsLocal(const PlayerCharacter* p) {
    // The null test must come first: with no local player LocalPlayer() is null as well, and a
    // null argument would otherwise compare equal and count as local.
    return p != nullptr && p == LocalPlayer();
}

// ---- health ----

void Healthbar::Initialize() {
    subs_ += PlayerCharacter::onChangeHP.Subscribe(
        [this](PlayerCharacter* p, int x) { ChangeHP(p, x); });
    // The event reports later changes, so the present hitpoints are read here. Both bars start at
    // the same fill, which keeps the trailing one from sweeping when the HUD opens.
    const PlayerCharacter* p = LocalPlayer();
    hpImageFill = p != nullptr ? static_cast<float>(p->hitpoints()) / 100.0f : 0.0f;
    hpImageSecondaryFill = hpImageFill;
}

void Healthbar::ChangeHP(PlayerCharacter* p, int x) {
    if (!IsLocal(p))
        return;
    // 100 hitpoints make a full bar: 35 gives 0.35, while values below 0 or above 100 stop at the
    // ends. The trailing fill is left for Tick to move.
    hpImageFill = std::clamp(static_cast<float>(x) / 100.0f, 0.0f, 1.0f);
}

void Healthbar::Tick(float dt) {
    // Moves by a share of the remaining gap, so it slows as it gets near. With dt 0.02 the share
    // is 0.1, and a bar at 1.0 heading for 0.5 goes to 0.95. The clamp keeps a frame longer than
    // 0.2 s from overshooting the target.
    hpImageSecondaryFill +=
        (hpImageFill - hpImageSecondaryFill) * std::clamp(5.0f * dt, 0.0f, 1.0f);
}

// ---- generators ----

float GeneratorView::Fill(const props::Generator& g) {
    // Completion is fixed at 100 whatever the template's maximum says; the bar never overshoots.
    const int progress = std::clamp(g.currentProgress, 0, props::Generator::COMPLETE_PROGRESS);
    return static_cast<float>(progress) / static_cast<float>(props::Generator::COMPLETE_PROGRESS);
}

void GeneratorView::Initialize() {
    // State from an earlier run is cleared first; exitOpen in particular must be false before the
    // count is written below, because OnCountUpdate ignores counts while it is set.
    currentGenerator.Reset();
    progressShown = false;
    iconShown = true;
    exitOpen = false;
    subs_ += PlayerCharacter::onNearbyInteract.Subscribe(
        [this](PlayerCharacter* p, int, InteractiveObjectType, InteractiveObjectBase* obj) {
            OnNear(p, obj);
        });
    subs_ += session::GameModeClassic::onGeneratorCountChanged.Subscribe(
        [this](int c) { OnCountUpdate(c); });
    subs_ += session::SessionBase::onFinishProgress.Subscribe([this] { OnFinishGenerators(); });
    // Seeds the counter text, which would otherwise stay empty until the count next changes.
    OnCountUpdate(session::GameModeClassic::currentGeneratorCount);
}

void GeneratorView::OnCountUpdate(int c) {
    // Once the exit is open the counter holds the exit text, and a late count must not overwrite
    // it.
    if (exitOpen)
        return;
    counterText =
        std::to_string(c) + "/" + std::to_string(session::GameModeClassic::generatorRequired);
}

void GeneratorView::OnNear(PlayerCharacter* p, InteractiveObjectBase* obj) {
    if (!IsLocal(p))
        return;
    // The cast gives null for a door, an item or no object at all, so stepping away from a
    // generator also clears the reference and Tick then hides the bar.
    currentGenerator.Reset(dynamic_cast<props::Generator*>(obj));
}

void GeneratorView::OnFinishGenerators() {
    exitOpen = true;
    iconShown = false;
    counterText = Tr("UI.Hud.ExitOpen");
}

void GeneratorView::Tick() {
    // Progress is polled because no event here reports it; without a generator the bar is hidden
    // and its fill returns to 0.
    const props::Generator* g = currentGenerator.Get();
    progressShown = g != nullptr;
    progressFill = g != nullptr ? Fill(*g) : 0.0f;
}

// ---- interact ----

void InteractButton::Initialize() {
    currentAction.clear();
    secondaryAction.clear();
    // iconShown runs parallel to actions, one flag per entry, so it takes its size from that list.
    iconShown.assign(actions.size(), false);
    subs_ += PlayerCharacter::onNearbyInteract.Subscribe(
        [this](PlayerCharacter* p, int, InteractiveObjectType type, InteractiveObjectBase* obj) {
            Refresh(p, type, obj);
        });
}

void InteractButton::Refresh(PlayerCharacter* p, InteractiveObjectType type,
                             InteractiveObjectBase* obj) {
    if (!IsLocal(p))
        return;
    // Cleared before the type check, so an event with no object, or with one that HoldButton
    // handles, hides the buttons left by the previous object.
    currentAction.clear();
    secondaryAction.clear();
    iconShown.assign(actions.size(), false);
    if (obj == nullptr || type == InteractiveObjectType::HidingSpot ||
        type == InteractiveObjectType::Generator || type == InteractiveObjectType::Other)
        return;
    const std::vector<const interaction::ObjectAction*> allowed = obj->GetAllowedActions();
    for (std::size_t i = 0; i < actions.size(); ++i) {
        // Names are compared without regard to case, but what is stored and later sent is the
        // spelling from actions, not the object's own.
        const bool match =
            std::any_of(allowed.begin(), allowed.end(), [&](const interaction::ObjectAction* a) {
                return a != nullptr && EqualsIgnoreCase(a->name, actions[i]);
            });
        iconShown[i] = match;
        if (match) {
            // The last match becomes the main action and the first one displaced becomes the
            // secondary. With "Lock" and "Close Door" allowed, the click sends "Close Door" and
            // the secondary key "Lock"; a third match would replace the main action and leave
            // "Lock" in place.
            if (!currentAction.empty() && secondaryAction.empty())
                secondaryAction = currentAction;
            currentAction = actions[i];
        }
    }
}

void InteractButton::Click() const {
    if (hasAction())
        core::InputManager::InputInteract(currentAction);
}

void InteractButton::ClickSecondary() const {
    if (!secondaryAction.empty())
        core::InputManager::InputInteract(secondaryAction);
}

// ---- hold ----

void HoldButton::Initialize() {
    subs_ += PlayerCharacter::onNearbyInteract.Subscribe(
        [this](PlayerCharacter* p, int, InteractiveObjectType type, InteractiveObjectBase* obj) {
            Refresh(p, type, obj);
        });
    subs_ += PlayerCharacter::onHide.Subscribe([this](PlayerCharacter* p, int n) { OnHide(p, n); });
}

void HoldButton::Dispose() {
    Log::Info("HOLD BUTTON CLEANUP");
    subs_.Clear();
}

void HoldButton::Refresh(PlayerCharacter* p, InteractiveObjectType type,
                         InteractiveObjectBase* obj) {
    if (!IsLocal(p))
        return;
    // A hidden character is offered the way out whatever object is near. The zero delay makes the
    // hold fire on its first Tick.
    if (p->mHideID != -1) {
        currentAction = InteractiveObjectType::HidingSpot;
        delayDuration = 0.0f;
        shown = true;
        return;
    }
    const bool holdType = type == InteractiveObjectType::HidingSpot ||
                          type == InteractiveObjectType::Generator ||
                          type == InteractiveObjectType::Other;
    const bool listed = std::find(actions.begin(), actions.end(), type) != actions.end();
    // When one of these conditions fails, the prompt is hidden and the previous action and delay
    // stay as they were; they are replaced when a prompt is shown again.
    shown = holdType && obj != nullptr && obj->interactable() && listed;
    if (shown) {
        currentAction = type;
        delayDuration = std::max(0.0f, obj->interactionTime);
    }
}

void HoldButton::OnHide(PlayerCharacter* p, int n) {
    // An n of -1 is the same value mHideID has when the character is not hidden, so it must not
    // bring up the prompt.
    if (!IsLocal(p) || n == -1)
        return;
    currentAction = InteractiveObjectType::HidingSpot;
    shown = true;
}

// The timer counts up to delayDuration and the following tick fires. With a delay of 1.0 and dt
// 0.25, four ticks bring t to 1.0 and the fifth executes. perfClick then blocks further firing
// until the release, and a prompt that disappears during a hold freezes t instead of resetting it.
void HoldButton::Tick(float dt) {
    if (!isHolding) {
        t = 0.0f;
        return;
    }
    if (perfClick || LocalPlayer() == nullptr || !shown)
        return;
    if (t < delayDuration) {
        t += dt;
    } else {
        // Set before ExecuteAction, which clears it again for a generator; in the reverse order a
        // held repair would fire just once.
        perfClick = true;
        t = 0.0f;
        ExecuteAction();
    }
}

void HoldButton::ExecuteAction() {
    // A generator keeps taking repairs while the button stays held.
    if (currentAction == InteractiveObjectType::Generator)
        perfClick = false;
    // The enum value is used as an index into the name table, so the order of the names has to
    // match the order of the enum.
    core::InputManager::InputInteract(
        interaction::InteractiveObjectTypeNames()[static_cast<std::size_t>(currentAction)]);
}

void HoldButton::HoldKey() {
    if (buttonEnabled)
        isHolding = true;
}

void HoldButton::ReleaseKey() {
    // Both flags are cleared: isHolding lets Tick reset the timer, and perfClick lets the next
    // press fire again.
    isHolding = false;
    perfClick = false;
}

float HoldButton::Fill() const {
    return delayDuration > 0.0f ? std::clamp(t / delayDuration, 0.0f, 1.0f) : 0.0f;
}

// ---- flashlight and sneak ----

void FlashlightButton::Initialize() {
    on = false;
    subs_ += PlayerCharacter::onFlashlightToggle.Subscribe([this](PlayerCharacter* p, bool b) {
        if (IsLocal(p))
            on = b;
    });
}

void FlashlightButton::Tick() {
    const PlayerCharacter* p = LocalPlayer();
    // Covers a missing character and also a capacity of zero, which would otherwise be divided by
    // below.
    if (p == nullptr || p->data.flashlightAmount <= 0.0f) {
        fillImage = 0.0f;
        return;
    }
    // This is the used share, not what is left: a charge of 25 out of 100 gives 0.75.
    fillImage = std::clamp(1.0f - p->flashlightAmount / p->data.flashlightAmount, 0.0f, 1.0f);
}

void SneakButton::Initialize() {
    on = false;
    subs_ += PlayerCharacter::onSneak.Subscribe([this](PlayerCharacter* p, bool b) {
        if (IsLocal(p))
            on = b;
    });
}

// ---- inventory ----

void InventoryPanel::Initialize() {
    subs_ += PlayerCharacter::onInventoryChanged.Subscribe(
        [this](PlayerCharacter* p, const std::vector<Ref<items::ItemObjectBase>>& items) {
            OnInventoryChanged(p, items);
        });
    if (const PlayerCharacter* p = LocalPlayer())
        inventoryList = p->inventoryList;
    // A null character marks the panel's own call and skips the local-player test. The list passed
    // here is the member itself, and assigning a vector to itself leaves its content intact.
    OnInventoryChanged(nullptr, inventoryList);
}

void InventoryPanel::OnInventoryChanged(PlayerCharacter* p,
                                        const std::vector<Ref<items::ItemObjectBase>>& items) {
    if (p != nullptr && !IsLocal(p))
        return;
    inventoryList = items;
    for (int i = 0; i < SLOTS; ++i) {
        Slot& s = slots[static_cast<std::size_t>(i)];
        // Each slot is emptied before it is filled, so slots past the end of the list, or with a
        // null item, end up with item -1. Items beyond the eighth stay in inventoryList without a
        // slot.
        s = Slot{};
        if (i >= static_cast<int>(items.size()))
            continue;
        const items::ItemObjectBase* item = items[static_cast<std::size_t>(i)].Get();
        if (item == nullptr)
            continue;
        s.item = item->ID();
        s.name = item->displayName().empty() ? Tr("UI.Hud.Item") : item->displayName();
    }
    SelectItem(currentSelectedSlot);
}

void InventoryPanel::ShowInventory() {
    if (open) {
        open = false;
        return;
    }
    if (hideChat)
        hideChat();
    // The list is read afresh before the panel opens, so the slots do not depend on an event
    // having arrived.
    if (const PlayerCharacter* p = LocalPlayer())
        OnInventoryChanged(nullptr, p->inventoryList);
    open = true;
}

void InventoryPanel::SelectItem(int slot) {
    // The clamp keeps currentSelectedSlot a valid index, which lets SelectedHasItem index the
    // array without a check of its own.
    currentSelectedSlot = std::clamp(slot, 0, SLOTS - 1);
}

bool InventoryPanel::SelectedHasItem() const {
    return slots[static_cast<std::size_t>(currentSelectedSlot)].item >= 0;
}

void InventoryPanel::UseItem(int slot) {
    if (slot < 0 || slot >= SLOTS)
        return;
    const int item = slots[static_cast<std::size_t>(slot)].item;
    PlayerCharacter* p = LocalPlayer();
    if (item < 0 || p == nullptr || p->isDead())
        return;
    const InteractiveObjectBase* target = p->currentNearbyObject();
    // The request carries the item's id instead of the slot number, with the nearby object as
    // target or -1 when there is none.
    p->RPCUseItem(item, target != nullptr ? target->ID() : -1);
}

void InventoryPanel::DropItem(int slot) {
    if (slot < 0 || slot >= SLOTS)
        return;
    const int item = slots[static_cast<std::size_t>(slot)].item;
    PlayerCharacter* p = LocalPlayer();
    if (item < 0 || p == nullptr || p->isDead())
        return;
    p->RPCDropItem(item);
}

// ---- messages ----

GameMessage* GameMessage::current = nullptr;

void GameMessage::Show(const std::string& message, const std::vector<std::string>& args) {
    // Works on the running HUD's view, since the function is static. A new message replaces the
    // old text and restarts the full duration.
    GameMessage* m = current;
    if (m == nullptr)
        return;
    m->t = DURATION;
    std::string s = Tr(message);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string mark = "{" + std::to_string(i) + "}";
        // Replaces each occurrence of the mark, so "{0} / {0}" with "Door" becomes "Door / Door".
        // The search resumes after the inserted text; otherwise an argument that contains its own
        // mark would loop forever.
        for (std::size_t at = s.find(mark); at != std::string::npos;
             at = s.find(mark, at + args[i].size()))
            s.replace(at, mark.size(), args[i]);
    }
    m->text = s;
}

void GameMessage::Tick(float dt) {
    if (t <= 0.0f)
        return;
    t -= dt;
    // Ends at exactly 0, which shown() reads as hidden; the text itself is kept.
    if (t <= 0.0f)
        t = 0.0f;
}

}  // namespace hf::ui::hud
