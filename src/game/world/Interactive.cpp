/*
 * Publishes the settings of the world's interactive objects, lights, markers and editor entities
 * as named reflection fields, and holds the small pieces of behaviour that go with them.
 * RegisterInteractiveComponents() builds one table per component, with shared helpers for the
 * fields that interactive objects have in common. At run time, Awake turns the kind set through
 * such a table into the framework's interaction type, the two setters copy map records into
 * components, and LightRenderer makes its light flicker.
 */
#include "game/world/Interactive.h"

#include <cmath>

#include "engine/core/Reflection.h"
#include "engine/core/Time.h"
#include "engine/render/Lighting.h"
#include "engine/render/SpriteRenderer.h"

#include "game/mapdata/MapRecords.h"

namespace hf::world {

namespace {

// A base-class member seen as a member of T (Reflect<T> binds members of T).
template <typename T, typename B, typename M>
M T::*Own(M B::*m) {
    // For an inherited member, &T::id has the type "member of the base", which would not match a
    // table of T. The cast from base to derived is checked at compile time; when T declares the
    // member itself, it changes nothing.
    return static_cast<M T::*>(m);
}

// The names stand in the order of InteractiveObjectType's values ("Vault" at index 7, as Vault =
// 7), so a new kind must be added at the same place in both.
const std::vector<std::string> OBJECT_TYPES = {"Default", "Door",  "Generator",  "Item",
                                               "Vent",    "Note",  "HidingSpot", "Vault",
                                               "Switch",  "Portal"};

// The fields every interactive component shares.
template <typename T>
Reflect<T>& InteractiveFields(Reflect<T>& r) {
    // The table's "objectType" is bound to kind, not to the framework's member of that name, which
    // Awake derives from it.
    return r.Field("id", Own<T>(&T::id))
        .Field("interactable", Own<T>(&T::mInteractable))
        .Field("floorIndex", Own<T>(&T::floorIndex))
        .Enum("objectType", Own<T>(&T::kind), OBJECT_TYPES)
        .Field("interactDistance", Own<T>(&T::interactDistance));
}

template <typename T>
void RegisterDoor(const char* name) {
    // A named variable, because InteractiveFields takes a non-const reference and a temporary
    // could not bind to it.
    Reflect<T> r(name);
    InteractiveFields(r)
        .Field("isOpen", Own<T>(&T::isOpen))
        .Field("isLocked", Own<T>(&T::isLocked))
        .Field("keyName", Own<T>(&T::keyName))
        .Field("keyID", Own<T>(&T::keyID))
        .Field("hp", Own<T>(&T::hp))
        .Field("leaf", Own<T>(&T::leaf))
        .Register();
}

template <typename T>
void RegisterPlain(const char* name) {
    Reflect<T> r(name);
    InteractiveFields(r).Register();
}

}  // namespace

// Needs kind to be set beforehand: a change of kind after Awake does not reach objectType by
// itself.
void InteractiveObjectBase::Awake() {
    using FrameworkType = interaction::InteractiveObjectType;
    switch (kind) {
        case InteractiveObjectType::Door:
            objectType = FrameworkType::Door;
            break;
        case InteractiveObjectType::Generator:
            objectType = FrameworkType::Generator;
            break;
        case InteractiveObjectType::HidingSpot:
            objectType = FrameworkType::HidingSpot;
            break;
        case InteractiveObjectType::Default:
            objectType = FrameworkType::Normal;
            break;
        // Item, Vent, Note, Vault, Switch and Portal end up here, as does a number outside the
        // enum.
        default:
            objectType = FrameworkType::Other;
            break;
    }
    // Runs last, so that the framework's own Awake already finds the final objectType.
    interaction::InteractiveObjectBase::Awake();
}

void Note::SetNoteData(const mapdata::NoteData& data) {
    // A record without content clears the text, also one that the template had set.
    noteText = data.content.value_or("");
}

void RemoteSwitch::SetRemoteData(const mapdata::RemoteData& data) {
    // Stores the id without looking the target up, so the target need not exist yet.
    targetID = data.targetID;
    targetAction = data.targetAction.value_or("");
}

// Counts a timer down and, each time it runs out, draws one number that decides both the new
// brightness and how long it lasts. A steady light is left as it is: its intensity is not written
// here.
void LightRenderer::Update() {
    LightSprite2D* light = lightSprite.Get();
    if (!light || !flickering)
        return;
    // The timer starts at 0, so a flickering light makes its first draw on its first update.
    timer_ -= Time::Main().deltaTime;
    if (timer_ > 0)
        return;
    // A cheap linear congruential step: flicker needs no quality randomness.
    seed_ = seed_ * 1664525u + 1013904223u + static_cast<unsigned>(GetInstanceID());
    // Takes 16 bits from the middle of the seed and scales them to 0..1, both ends included. The
    // instance id added in each step makes lights differ although their seeds all start at 0;
    // unsigned overflow simply wraps.
    const float r = static_cast<float>((seed_ >> 8) & 0xFFFF) / 65535.0f;
    // Holds the state for 0.04 to 0.39 seconds.
    timer_ = 0.04f + r * 0.35f;
    // The same r sets time and brightness, so dips are short: r = 0.2 dims to a fifth for 0.11 s,
    // while r = 0.5 burns fully for 0.215 s. A dip never reaches 0.145 s.
    light->intensity = r < 0.3f ? baseIntensity * 0.2f : baseIntensity;
}

void RegisterInteractiveComponents() {
    RegisterDoor<Door>("Door");
    // ExitDoor declares no fields of its own; its table repeats those of Door under its own name.
    RegisterDoor<ExitDoor>("ExitDoor");
    {
        // Each block keeps its r local, so the name can be used again for the next type.
        Reflect<Generator> r("Generator");
        InteractiveFields(r)
            .Field("repairProgress", &Generator::repairProgress)
            .Field("repairStep", &Generator::repairStep)
            .Field("progressValue", &Generator::progressValue)
            .Field("isRepaired", &Generator::isRepaired)
            .Register();
    }
    {
        Reflect<Note> r("Note");
        InteractiveFields(r).Field("noteText", &Note::noteText).Register();
    }
    {
        Reflect<Vent> r("Vent");
        InteractiveFields(r).Field("targetID", &Vent::targetID).Register();
    }
    // Derives from ExecutableBase and has no kind or interactDistance, so InteractiveFields does
    // not fit and id is bound by itself.
    Reflect<TriggerArea>("TriggerArea")
        .Field("id", Own<TriggerArea>(&TriggerArea::id))
        .Field("oneTime", &TriggerArea::oneTime)
        .Field("targetID", &TriggerArea::targetID)
        .Field("targetAction", &TriggerArea::targetAction)
        .Field("size", &TriggerArea::size)
        .Register();
    {
        Reflect<RemoteSwitch> r("RemoteSwitch");
        InteractiveFields(r)
            .Field("targetID", &RemoteSwitch::targetID)
            .Field("targetAction", &RemoteSwitch::targetAction)
            .Field("isOn", &RemoteSwitch::isOn)
            .Register();
    }
    // The list of actions is not part of the table; just the id is.
    Reflect<InteractionGroup>("InteractionGroup")
        .Field("id", Own<InteractionGroup>(&InteractionGroup::id))
        .Register();
    {
        // Registered as "ItemObject", which differs from the class name.
        Reflect<ItemObjectBase> r("ItemObject");
        InteractiveFields(r)
            .Field("itemID", &ItemObjectBase::itemID)
            .Field("displayName", &ItemObjectBase::displayName)
            .Field("healAmount", &ItemObjectBase::healAmount)
            .Register();
    }
    {
        Reflect<HidingSpot> r("HidingSpot");
        InteractiveFields(r).Field("occupied", &HidingSpot::occupied).Register();
    }
    {
        Reflect<VaultObstacle> r("VaultObstacle");
        InteractiveFields(r).Field("vaultTime", &VaultObstacle::vaultTime).Register();
    }
    Reflect<Enemy>("Enemy")
        .Field("walkSpeed", &Enemy::walkSpeed)
        .Field("runSpeed", &Enemy::runSpeed)
        .Field("damage", &Enemy::damage)
        .Field("floorIndex", &Enemy::floorIndex)
        .Register();
    // The timer and the seed stay out of the table: they are running state, not settings.
    Reflect<LightRenderer>("LightRenderer")
        .Field("lightSprite", &LightRenderer::lightSprite)
        .Field("flickering", &LightRenderer::flickering)
        .Field("baseIntensity", &LightRenderer::baseIntensity)
        .Register();
    Reflect<MinimapObject>("MinimapObject")
        .Field("isIcon", &MinimapObject::isIcon)
        .Field("iconName", &MinimapObject::iconName)
        .Register();
    Reflect<PropsEntity>("PropsEntity").Field("entityName", &PropsEntity::entityName).Register();
    // entityName is inherited from PropsEntity, so it goes through Own here and in the entity
    // tables below.
    Reflect<LightEntity>("LightEntity")
        .Field("entityName", Own<LightEntity>(&LightEntity::entityName))
        .Field("castShadows", &LightEntity::castShadows)
        .Field("lightBehaviorType", &LightEntity::lightBehaviorType)
        .Field("lightColor", &LightEntity::lightColor)
        .Field("lightSize", &LightEntity::lightSize)
        .Field("lightSpriteID", &LightEntity::lightSpriteID)
        .Register();
    Reflect<TriggerEntity>("TriggerEntity")
        .Field("entityName", Own<TriggerEntity>(&TriggerEntity::entityName))
        .Field("oneTime", &TriggerEntity::oneTime)
        .Field("targetAction", &TriggerEntity::targetAction)
        .Field("targetID", &TriggerEntity::targetID)
        .Field("size", &TriggerEntity::size)
        .Register();
    Reflect<VentEntity>("VentEntity")
        .Field("entityName", Own<VentEntity>(&VentEntity::entityName))
        .Field("targetID", &VentEntity::targetID)
        .Register();
    Reflect<AmbientEntity>("AmbientEntity")
        .Field("entityName", Own<AmbientEntity>(&AmbientEntity::entityName))
        .Field("ambientName", &AmbientEntity::ambientName)
        .Register();
}

}  // namespace hf::world
