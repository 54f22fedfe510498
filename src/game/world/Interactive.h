// Interactive objects of the world with their map ids, and the skeleton components that the
// catalogue's templates carry. Their behaviour (doors opening, generators repairing, items being
// picked up) is filled in by the interaction, item and enemy modules; here they hold the fields
// the map and the templates set, so every template loads, shows and takes its settings.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

#include "game/interaction/Executable.h"

namespace hf {
class LightSprite2D;
class SpriteRenderer;
}  // namespace hf

namespace hf::mapdata {
struct RemoteData;
struct NoteData;
}  // namespace hf::mapdata

namespace hf::world {

// Something with a map id that the world registry can find and invoke
// (WorldManager::FindObject). The world's props are also executables of the interaction
// framework, so the players' sensors select them and relayed actions reach them.
class IExecutable {
public:
    virtual ~IExecutable() = default;
    // The map id (unique within a map; 0 when unset).
    virtual int GetID() const = 0;
    // Sets the map id.
    virtual void SetID(int id) = 0;
    // Called once by the world manager after the whole world is built.
    virtual void Initialize() {}
    // Runs the named action; false when this object has no such action. Names ignore case.
    virtual bool Invoke(const std::string& /*actionName*/) { return false; }
};

// Base of executable components: keeps the id for both interfaces.
class ExecutableBase : public interaction::ExecutableBase, public IExecutable {
public:
    // Map id; 0 until the loader sets it.
    int id = 0;

    int GetID() const override { return id; }
    int ID() const override { return id; }
    void SetID(int newId) override { id = newId; }
    void Initialize() override {}
};

// Kinds of the world's interactive objects, as the templates name them.
enum class InteractiveObjectType : int {
    Default = 0,
    Door = 1,
    Generator = 2,
    Item = 3,
    Vent = 4,
    Note = 5,
    HidingSpot = 6,
    Vault = 7,
    Switch = 8,
    Portal = 9,
};

// Base of everything a player can interact with: an interactive object of the framework (the
// sensor selects it; interactable(), floorIndex and the interaction type live there) that the
// world registry also finds by id.
class InteractiveObjectBase : public interaction::InteractiveObjectBase, public IExecutable {
public:
    // Map id; 0 until the loader sets it.
    int id = 0;
    // What the template calls this object; sets the framework's interaction type on Awake.
    InteractiveObjectType kind = InteractiveObjectType::Default;
    // How close (world units) a player must be to interact.
    float interactDistance = 1.0f;

    int GetID() const override { return id; }
    int ID() const override { return id; }
    void SetID(int newId) override { id = newId; }
    void Initialize() override {}
    // Maps the kind onto the framework's interaction type, then runs the framework's Awake.
    void Awake() override;
};

// A door: open or closed, optionally locked to a key.
class Door : public InteractiveObjectBase {
public:
    bool isOpen = false;
    bool isLocked = false;
    // Name of the item that unlocks the door; "" for a door without a key.
    std::string keyName;
    // Unique id of that key; "" for a door without a key.
    std::string keyID;
    // Hit points before an enemy breaks it.
    int hp = 100;
    // The child that shows the door leaf.
    Ref<SpriteRenderer> leaf;
};

// The door that opens when the objective is complete.
class ExitDoor : public Door {
public:
    // Opens the door (player may be null: the match opened it).
    void Open() { isOpen = true; }
};

// A generator that survivors repair.
class Generator : public InteractiveObjectBase {
public:
    // Repair progress 0..100.
    int repairProgress = 0;
    // Progress added per repair action.
    int repairStep = 10;
    // Progress this generator adds to the match when repaired.
    int progressValue = 34;
    bool isRepaired = false;
};

// A note whose text is shown to the reader.
class Note : public InteractiveObjectBase {
public:
    // The note's text ("" when none).
    std::string noteText;
    // The settings record applied by the loader.
    void SetNoteData(const mapdata::NoteData& data);
};

// A vent that leads to another vent.
class Vent : public InteractiveObjectBase {
public:
    // Id of the vent it leads to; 0 for none.
    int targetID = 0;
};

// An area that invokes an action on an object when a player walks in.
class TriggerArea : public ExecutableBase {
public:
    bool oneTime = false;
    int targetID = 0;
    std::string targetAction;
    // Size of the area in world units.
    Vec2 size{1, 1};
};

// A switch that invokes an action on an object by id.
class RemoteSwitch : public InteractiveObjectBase {
public:
    int targetID = 0;
    std::string targetAction;
    bool isOn = false;
    void SetRemoteData(const mapdata::RemoteData& data);
};

// One step of an interaction group.
struct GroupAction {
    int id = 0;
    std::string actionName;
};

// Runs a list of actions on other objects.
class InteractionGroup : public ExecutableBase {
public:
    std::vector<GroupAction> actions;
};

// An item a player can pick up (keys, medkits).
class ItemObjectBase : public InteractiveObjectBase {
public:
    // Item id; for a key also its display name.
    std::string itemID;
    std::string displayName;
    // Hit points a medkit heals (0 for other items).
    int healAmount = 0;
};

// A place to hide (locker, wardrobe, bed).
class HidingSpot : public InteractiveObjectBase {
public:
    // Someone is hiding inside.
    bool occupied = false;
};

// An obstacle survivors vault over (windows, low fences).
class VaultObstacle : public InteractiveObjectBase {
public:
    // Seconds a vault takes.
    float vaultTime = 0.8f;
};

// The enemy body (behaviour comes with the enemy module).
class Enemy : public Component {
public:
    float walkSpeed = 2.0f;
    float runSpeed = 4.0f;
    int damage = 35;
    // Floor the enemy is on; applied from the instantiation data when it starts.
    int floorIndex = 0;
};

// A light of the world: the light sprite and how it behaves.
class LightRenderer : public Component {
public:
    Ref<LightSprite2D> lightSprite;
    // Flickers (random dips of intensity) instead of burning steadily.
    bool flickering = false;
    // Highest intensity.
    float baseIntensity = 1.0f;
    void Update() override;

private:
    float timer_ = 0.0f;
    unsigned seed_ = 0;
};

// A marker drawn on the minimap.
class MinimapObject : public Component {
public:
    // Shown as an icon (rather than drawn into the floor plan).
    bool isIcon = false;
    std::string iconName;
};

// Base of the map editor's entity components: the editor hooks in later.
class PropsEntity : public Component {
public:
    // The template's palette name.
    std::string entityName;
    // Called once after a world is built.
    virtual void Initialize() {}
};

// Editor entity of a light: the map's light settings.
class LightEntity : public PropsEntity {
public:
    bool castShadows = true;
    int lightBehaviorType = 0;
    Color lightColor = Color::White();
    float lightSize = 5.0f;
    std::string lightSpriteID;
};

// Editor entity of a trigger area.
class TriggerEntity : public PropsEntity {
public:
    bool oneTime = false;
    std::string targetAction;
    int targetID = 0;
    Vec2 size{1, 1};
};

// Editor entity of a vent.
class VentEntity : public PropsEntity {
public:
    int targetID = 0;
};

// Editor entity of an ambient zone.
class AmbientEntity : public PropsEntity {
public:
    std::string ambientName;
};

// Registers the reflection tables of every component above.
void RegisterInteractiveComponents();

}  // namespace hf::world
