// The views of the in-game HUD: each follows the local character's events and state and raises
// input through the input layer; the HUD window draws them. Every listener ignores characters
// that are not the local player.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"

#include "game/interaction/Executable.h"

namespace hf::player {
class PlayerCharacter;
}
namespace hf::props {
class Generator;
}
namespace hf::items {
class ItemObjectBase;
}

namespace hf::ui::hud {

using interaction::InteractiveObjectBase;
using interaction::InteractiveObjectType;
using player::PlayerCharacter;

// The local player's character, or null.
PlayerCharacter* LocalPlayer();
// True for the local player's character.
bool IsLocal(const PlayerCharacter* p);

// Hitpoints as a fill, with a trailing bar that closes the gap at 5 x frame time per frame.
class Healthbar {
public:
    float hpImageFill = 0.0f;
    float hpImageSecondaryFill = 0.0f;

    void Initialize();
    void Dispose() { subs_.Clear(); }
    void ChangeHP(PlayerCharacter* p, int x);
    void Tick(float dt);

private:
    SubscriptionSet subs_;
};

// The repaired-generator counter and, near a generator, its repair progress.
class GeneratorView {
public:
    // The generator the local player stands at, or none.
    Ref<props::Generator> currentGenerator;
    // The counter's text: "c/required", or the exit text once the progress is complete.
    std::string counterText;
    bool iconShown = true;
    bool exitOpen = false;
    // Shown near a generator, with its fill (0..1).
    bool progressShown = false;
    float progressFill = 0.0f;

    void Initialize();
    void Dispose() { subs_.Clear(); }
    void OnCountUpdate(int c);
    void OnNear(PlayerCharacter* p, InteractiveObjectBase* obj);
    void OnFinishGenerators();
    void Tick();
    // Share of a generator's repair shown on its bar: min(progress, 100) / 100.
    static float Fill(const props::Generator& g);

private:
    SubscriptionSet subs_;
};

// Clicks an action of the selected door, item or switch.
class InteractButton {
public:
    // One icon per action, in order; when several are allowed the last one is the click's.
    std::vector<std::string> actions{"Lock",      "Unlock",   "Close Door",
                                     "Open Door", "Interact", "Pickup"};
    std::vector<bool> iconShown;
    // The action the click sends ("" hides the button).
    std::string currentAction;
    // Another allowed action, sent by the secondary key ("" when none).
    std::string secondaryAction;
    bool hasAction() const { return !currentAction.empty(); }

    void Initialize();
    void Dispose() { subs_.Clear(); }
    void Refresh(PlayerCharacter* p, InteractiveObjectType type, InteractiveObjectBase* obj);
    void Click() const;
    void ClickSecondary() const;

private:
    SubscriptionSet subs_;
};

// Held to repair a generator, hide, leave a hiding spot or use another object.
class HoldButton {
public:
    std::vector<InteractiveObjectType> actions{InteractiveObjectType::HidingSpot,
                                               InteractiveObjectType::Generator,
                                               InteractiveObjectType::Other};
    float delayDuration = 1.0f;
    bool buttonEnabled = true;
    bool shown = false;
    bool isHolding = false;
    // The hold already fired for this press.
    bool perfClick = false;
    float t = 0.0f;
    InteractiveObjectType currentAction = InteractiveObjectType::HidingSpot;

    void Initialize();
    void Dispose();
    void Refresh(PlayerCharacter* p, InteractiveObjectType type, InteractiveObjectBase* obj);
    void OnHide(PlayerCharacter* p, int n);
    void Tick(float dt);
    void ExecuteAction();
    // Pointer or key down / up.
    void HoldKey();
    void ReleaseKey();
    // The hold bar: t / delayDuration (0 when there is no delay).
    float Fill() const;

private:
    SubscriptionSet subs_;
};

// The flashlight toggle with the used part of its charge, and the sneak toggle.
class FlashlightButton {
public:
    bool on = false;
    // 1 - charge / capacity of the local character.
    float fillImage = 0.0f;
    void Initialize();
    void Dispose() { subs_.Clear(); }
    void Tick();

private:
    SubscriptionSet subs_;
};

class SneakButton {
public:
    bool on = false;
    void Initialize();
    void Dispose() { subs_.Clear(); }

private:
    SubscriptionSet subs_;
};

// The carried items: slots, the selected one, use and drop.
class InventoryPanel {
public:
    static constexpr int SLOTS = 8;
    struct Slot {
        // Map id of the item, -1 when empty.
        int item = -1;
        std::string name;
    };
    std::array<Slot, SLOTS> slots{};
    std::vector<Ref<items::ItemObjectBase>> inventoryList;
    int currentSelectedSlot = 0;
    bool open = false;
    // Closes the quick-chat menu when the panel opens (set by the HUD).
    std::function<void()> hideChat;

    void Initialize();
    void Dispose() { subs_.Clear(); }
    void OnInventoryChanged(PlayerCharacter* p,
                            const std::vector<Ref<items::ItemObjectBase>>& items);
    void ShowInventory();
    void HideInventory() { open = false; }
    void SelectItem(int slot);
    void UseItem(int slot);
    void DropItem(int slot);
    // Use and drop are offered for the selected slot.
    bool SelectedHasItem() const;

private:
    SubscriptionSet subs_;
};

// A transient localised message, 3 s after the last one.
class GameMessage {
public:
    static constexpr float DURATION = 3.0f;
    // The view of the running HUD (null: messages are dropped).
    static GameMessage* current;
    std::string text;
    float t = 0.0f;
    bool shown() const { return t > 0.0f; }

    // Shows the localised `message` formatted with `args` on the running HUD.
    static void Show(const std::string& message, const std::vector<std::string>& args = {});
    void Tick(float dt);
};

}  // namespace hf::ui::hud
