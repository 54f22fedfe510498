// Executables: world objects with a map id and named actions that every peer runs alike, and
// the interactive objects players select with their sensor.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Reflection.h"

#include "game/interaction/IInteractor.h"
#include "game/interaction/Interfaces.h"

namespace hf::mapdata {
struct InteractGroupData;
struct ObjectData;
}  // namespace hf::mapdata

namespace hf::interaction {

class IExecutable;
class ExecutableBase;

// One named action of an executable.
struct ObjectAction {
    // Matched ignoring case.
    std::string name;
    // Runs the action for the acting character (null when no player acts: the AI enemy, a
    // group, a switch or a trigger); true when it took effect.
    std::function<bool(IInteractor*)> action;
    // The executable holding this action (not owned).
    IExecutable* owner = nullptr;
};

// An object with a map id and actions addressed by name.
class IExecutable {
public:
    virtual ~IExecutable() = default;
    // The object's map id.
    virtual int ID() const = 0;
    // Assigns the map id.
    virtual void SetID(int x) = 0;
    // Second-stage set-up once the whole world exists.
    virtual void Initialize() = 0;
    // Runs the action named actionName (ignoring case) as if done from fromPos by fromPlayer.
    virtual void InvokeInteraction(Vec2 fromPos, const std::string& actionName,
                                   IInteractor* fromPlayer) = 0;
    // The action named str ignoring case, among the allowed ones when allowedOnly; null if none.
    virtual const ObjectAction* FindAction(std::string_view str, bool allowedOnly) const = 0;
    // The actions offered in the current state.
    virtual std::vector<const ObjectAction*> GetAllowedActions() const = 0;
    // Whether an action that arrived relayed from a peer (not run by the rules on this peer)
    // may run: false for an object that cannot be used at the moment.
    virtual bool AcceptsRelayedAction(std::string_view actionName) const = 0;
    // Raises the interaction event with the lower-cased action name.
    virtual void InvokeInteractEvent(const std::string& a, IInteractor* p) = 0;
};

// The executables of one world, found by map id.
class ExecutableScope {
public:
    // Adds e and sets its scope to this set.
    void Add(ExecutableBase& e);
    // The first live member with map id id, or null.
    IExecutable* Find(int id) const;
    std::vector<Ref<ExecutableBase>> members;
};

// Base behaviour of every executable.
class ExecutableBase : public Component, public IExecutable {
public:
    // Every action of the object, built on its first frame (BuildActions); empty optional until
    // then.
    std::optional<std::vector<ObjectAction>> actions;
    // Position of the interactor while an action runs; zero otherwise.
    Vec2 interactPosition;
    // Raised after an action took effect: lower-cased action name and the acting player (or
    // null).
    Event<const std::string&, IInteractor*> onInteract;

    // The set this object finds other objects in by map id; null: the application's live
    // objects (one world per process). Tests give each in-process peer's world its own.
    ExecutableScope* scope = nullptr;

    int ID() const override { return id_; }
    void SetID(int x) override { id_ = x; }
    // True: an object without an interactable flag takes every relayed action.
    bool AcceptsRelayedAction(std::string_view /*actionName*/) const override { return true; }
    // The executable with map id id in this object's scope, or null.
    IExecutable* FindExecutable(int id) const;
    void Initialize() override {}
    void InvokeInteraction(Vec2 fromPos, const std::string& actionName,
                           IInteractor* fromPlayer) override;
    const ObjectAction* FindAction(std::string_view str, bool allowedOnly) const override;
    std::vector<const ObjectAction*> GetAllowedActions() const override;
    void InvokeInteractEvent(const std::string& a, IInteractor* p) override;

    // Builds the action table (BuildActions) unless it exists. Derived Start hooks call this.
    void Start() override;
    // Adds one action with this object as its owner (used inside BuildActions).
    void AddAction(std::string name, std::function<bool(IInteractor*)> fn);

protected:
    // Fills `actions` with the class's actions; the base has none.
    virtual void BuildActions() {}
    // Makes sure the action list exists, then calls BuildActions once.
    void EnsureActions();

private:
    // The map id given by the world loader; 0 until then.
    int id_ = 0;
    // One of this object's actions is running (re-entry guard).
    bool running_ = false;
};

// How the player's interact input treats an object.
enum class InteractiveObjectType : int {
    Normal = 0,
    Door = 1,
    HidingSpot = 2,
    Generator = 3,
    Other = 4,
    Trigger = 5,
};

// The names of InteractiveObjectType's values, by value ("Normal", "Door", ...).
const std::vector<std::string>& InteractiveObjectTypeNames();

// An executable the player's sensor can select.
class InteractiveObjectBase : public ExecutableBase {
public:
    // Floor the object stands on.
    int floorIndex = 0;
    // A player in enemy form may use it.
    bool interactableByEnemy = false;
    // Seconds the hold button must be held; >= 0.
    float interactionTime = 1.0f;
    // Tuning-table key that overrides interactionTime ("" for none).
    std::string statKeyName;
    InteractiveObjectType objectType = InteractiveObjectType::Normal;

    // Whether the object can be selected at all.
    bool interactable() const { return mInteractable; }
    // A relayed action runs only while the object is interactable.
    bool AcceptsRelayedAction(std::string_view actionName) const override;
    // Stores the value and tells the class (OnInteractableChanged).
    void SetInteractable(bool v);

    // A door that is locked (doors override); the enemy form never selects one.
    virtual bool IsLockedDoor() const { return false; }
    // True for trigger areas, which act on entry and are never selected.
    virtual bool IsTriggerArea() const { return false; }

    // Applies the tuning-table override of interactionTime (StatManager::main), then builds
    // the actions.
    void Awake() override;

    // Backing field of interactable().
    bool mInteractable = true;

protected:
    // Runs after SetInteractable stored a value (the door recomputes its walkability).
    virtual void OnInteractableChanged() {}
};

// One step of an interaction group: run actionName on the object with map id id.
struct InteractionGroupAction {
    int id = 0;
    std::string actionName;
};

// Runs a list of actions on other objects when its "Interact" action runs.
class InteractionGroup : public InteractiveObjectBase, public IMapDataReceiver {
public:
    // The steps, in order.
    std::vector<InteractionGroupAction> actionGroup;

    // Fills actionGroup from the map record, one step per record entry, in order.
    void SetGroupData(const mapdata::InteractGroupData& data);
    // Takes an InteractGroupData record (SetGroupData); false for any other kind.
    bool ApplyMapData(const mapdata::ObjectData& data) override;
    // Groups are never selected by players: interactable := false.
    void Initialize() override;
    // Runs every step on the object found by id, from the group's position with no player.
    bool Interact(IInteractor* p);

protected:
    void BuildActions() override;
};

// Finding executables by map id.
class Executables {
public:
    // The executable with map id id among the current application's live objects, or null.
    // Props below the world (groups, switches, trigger areas) find their targets with it.
    static IExecutable* Find(int id);
    // The ids of the actions running now, outermost first (the chain a re-entry would close).
    static const std::vector<int>& RunningChain();
};

// Registers "InteractiveObjectBase" and "InteractionGroup" with the reflection table. Safe to
// call more than once.
void RegisterInteractionComponents();

// A reflected field bound to a member of InteractiveObjectBase, for any derived T.
template <typename T, typename M>
void BaseField(Reflect<T>& r, const char* name, FieldKind kind, M InteractiveObjectBase::*member) {
    r.Property(
        name, kind, [member](const T& c) -> FieldValue { return c.*member; },
        [member](T& c, const FieldValue& v) { c.*member = std::get<M>(v); });
}

// The reflected fields every executable shares ("ID"), for the registration of a derived T.
template <typename T>
Reflect<T>& ExecutableFields(Reflect<T>& r) {
    r.Property(
        "ID", FieldKind::Int, [](const T& c) -> FieldValue { return c.ID(); },
        [](T& c, const FieldValue& v) { c.SetID(std::get<int>(v)); });
    return r;
}

// The reflected fields every interactive object shares ("ID", "floorIndex", "interactable",
// "interactableByEnemy", "interactionTime", "statKeyName", "objectType"), so templates and
// the tuning table set them alike on every prop; for the registration of a derived T.
template <typename T>
Reflect<T>& InteractiveFields(Reflect<T>& r) {
    static_assert(std::is_base_of_v<InteractiveObjectBase, T>, "T must be an interactive object");
    ExecutableFields(r);
    BaseField(r, "floorIndex", FieldKind::Int, &InteractiveObjectBase::floorIndex);
    BaseField(r, "interactable", FieldKind::Bool, &InteractiveObjectBase::mInteractable);
    BaseField(r, "interactableByEnemy", FieldKind::Bool,
              &InteractiveObjectBase::interactableByEnemy);
    BaseField(r, "interactionTime", FieldKind::Float, &InteractiveObjectBase::interactionTime);
    BaseField(r, "statKeyName", FieldKind::String, &InteractiveObjectBase::statKeyName);
    r.Property(
        "objectType", FieldKind::Enum,
        [](const T& c) -> FieldValue { return static_cast<int>(c.objectType); },
        [](T& c, const FieldValue& v) {
            const int x = std::get<int>(v);
            if (x < 0 || x >= static_cast<int>(InteractiveObjectTypeNames().size()))
                throw std::invalid_argument("objectType: out of range");
            c.objectType = static_cast<InteractiveObjectType>(x);
        },
        InteractiveObjectTypeNames());
    return r;
}

}  // namespace hf::interaction
