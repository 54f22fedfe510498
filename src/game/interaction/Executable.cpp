/*
 * Gives world objects a table of named actions and runs them by map id and name. A call to
 * InvokeInteraction finds the action, runs its handler and, if that took effect, raises
 * onInteract. Handlers can reach other objects through FindExecutable, as InteractionGroup does
 * for each of its steps, so calls nest; a per-object running flag and a shared id chain stop
 * loops. The table is built lazily by EnsureActions, from Awake, Start or the first invocation,
 * whichever comes first.
 */
#include "game/interaction/Executable.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include <fmt/format.h>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Reflection.h"
#include "engine/core/Strings.h"

#include "game/backend/StatManager.h"
#include "game/mapdata/MapRecords.h"

namespace hf::interaction {

// ---- ExecutableBase ----

void ExecutableBase::EnsureActions() {
    if (actions)
        return;
    // The list is created before BuildActions runs, so a class without actions still ends up with
    // an empty table and is not built again.
    actions.emplace();
    BuildActions();
}

void ExecutableBase::Start() {
    EnsureActions();
}

void ExecutableBase::AddAction(std::string name, std::function<bool(IInteractor*)> fn) {
    if (!actions)
        actions.emplace();
    // Growing the vector can move its entries, so pointers obtained from FindAction or
    // GetAllowedActions must not be kept across an AddAction.
    actions->push_back(ObjectAction{std::move(name), std::move(fn), this});
}

const ObjectAction* ExecutableBase::FindAction(std::string_view str, bool allowedOnly) const {
    if (!actions)
        return nullptr;
    const std::string wanted = ToLower(str);
    if (allowedOnly) {
        // Goes through the virtual GetAllowedActions, so a class that narrows the offered actions
        // there also narrows this search.
        for (const ObjectAction* a : GetAllowedActions()) {
            if (ToLower(a->name) == wanted)
                return a;
        }
        return nullptr;
    }
    for (const ObjectAction& a : *actions) {
        if (ToLower(a.name) == wanted)
            return &a;
    }
    return nullptr;
}

std::vector<const ObjectAction*> ExecutableBase::GetAllowedActions() const {
    std::vector<const ObjectAction*> out;
    if (actions) {
        for (const ObjectAction& a : *actions)
            out.push_back(&a);
    }
    return out;
}

namespace {
// Map ids of the objects whose actions are running, outermost first; main thread only.
std::vector<int>& Chain() {
    static std::vector<int> chain;
    return chain;
}
}  // namespace

const std::vector<int>& Executables::RunningChain() {
    return Chain();
}

void ExecutableBase::InvokeInteraction(Vec2 fromPos, const std::string& actionName,
                                       IInteractor* fromPlayer) {
    // An action relayed before the object's first frame (a switch releasing a spawner made in
    // the same frame) still finds its table.
    EnsureActions();
    // Searches the whole table, not just the allowed actions, and does not check interactability.
    // Callers that need those limits must test them first.
    const ObjectAction* found = FindAction(actionName, false);
    if (found == nullptr || !found->action)
        return;
    // A remote, group or trigger that leads back to an object whose action is still running
    // (itself or a cycle, which a downloaded map may hold) would recurse without end.
    std::vector<int>& chain = Chain();
    // The flag covers the object, not one action, so a different action on the same object is
    // refused too. If 5 runs 7 and 7 calls 5 again, the log shows "5 -> 7 -> 5" and the inner call
    // returns, while the outer ones carry on.
    if (running_) {
        std::string ids;
        for (int id : chain)
            ids += std::to_string(id) + " -> ";
        Log::Warning(fmt::format("INTERACTION CYCLE: {}{} \"{}\" stopped", ids, ID(), actionName));
        return;
    }
    // The handler may rebuild the table; keep our own copy of what to run.
    std::function<bool(IInteractor*)> run = found->action;
    running_ = true;
    chain.push_back(ID());
    interactPosition = fromPos;
    const bool tookEffect = run(fromPlayer);
    chain.pop_back();
    // Cleared before the event is raised, so a listener may invoke this object again.
    // interactPosition is reset after it, so listeners can still read the position.
    running_ = false;
    if (tookEffect)
        InvokeInteractEvent(actionName, fromPlayer);
    interactPosition = Vec2::Zero();
}

IExecutable* ExecutableBase::FindExecutable(int id) const {
    return scope != nullptr ? scope->Find(id) : Executables::Find(id);
}

void ExecutableScope::Add(ExecutableBase& e) {
    // The object keeps a plain pointer to this set, so the set must outlive the object's lookups
    // and must not move.
    e.scope = this;
    members.emplace_back(&e);
}

IExecutable* ExecutableScope::Find(int id) const {
    for (const Ref<ExecutableBase>& r : members) {
        ExecutableBase* e = r.Get();
        // Objects already marked for destruction are passed over, so a replacement with the same
        // id can be found. Among duplicates, the one added first wins.
        if (e != nullptr && e->ID() == id && !e->gameObject().IsDestroyRequested())
            return e;
    }
    return nullptr;
}

void ExecutableBase::InvokeInteractEvent(const std::string& a, IInteractor* p) {
    // Listeners get the name in lower case however the caller wrote it, so they should compare
    // against lower-case names.
    onInteract.Invoke(ToLower(a), p);
}

// ---- InteractiveObjectBase ----

const std::vector<std::string>& InteractiveObjectTypeNames() {
    // The order must match the enum's values: the reflected objectType setter takes its upper
    // bound from this list's size.
    static const std::vector<std::string> names = {"Normal",    "Door",  "HidingSpot",
                                                   "Generator", "Other", "Trigger"};
    return names;
}

bool InteractiveObjectBase::AcceptsRelayedAction(std::string_view /*actionName*/) const {
    return mInteractable;
}

void InteractiveObjectBase::SetInteractable(bool v) {
    mInteractable = v;
    // Called even when the value did not change, so overrides must tolerate repeats.
    OnInteractableChanged();
}

void InteractiveObjectBase::Awake() {
    if (!statKeyName.empty()) {
        std::optional<std::string> raw;
        if (backend::StatManager::main != nullptr)
            raw = backend::StatManager::main->FindStat(statKeyName);
        if (raw) {
            const char* begin = raw->c_str();
            char* end = nullptr;
            const float parsed = std::strtof(begin, &end);
            // The whole text has to be a number: "2.5" is taken, while "2.5s", an empty value and
            // "-1" leave interactionTime as it was. NaN fails the comparison as well.
            if (end != begin && *end == '\0' && parsed >= 0.0f) {
                interactionTime = parsed;
                Log::Info(
                    fmt::format("STAT FOUND: {} = {} -> {}", statKeyName, *raw, interactionTime));
            }
        }
    }
    EnsureActions();
}

// ---- InteractionGroup ----

void InteractionGroup::BuildActions() {
    AddAction("Interact", [this](IInteractor* p) { return Interact(p); });
}

void InteractionGroup::SetGroupData(const mapdata::InteractGroupData& data) {
    actionGroup.clear();
    // A record without an action name becomes an empty string; the step is kept, so the list still
    // matches the record entry for entry.
    for (const auto& a : data.actions)
        actionGroup.push_back({a.id, a.actionName.value_or("")});
}

bool InteractionGroup::ApplyMapData(const mapdata::ObjectData& data) {
    // The kind check is what makes the static_cast below valid.
    if (data.GetKind() != mapdata::ObjectData::Kind::InteractGroup)
        return false;
    SetGroupData(static_cast<const mapdata::InteractGroupData&>(data));
    return true;
}

void InteractionGroup::Initialize() {
    // This also makes AcceptsRelayedAction refuse actions relayed from peers. Switches, triggers
    // and other groups can still run the group, because InvokeInteraction does not look at the
    // flag.
    SetInteractable(false);
}

bool InteractionGroup::Interact(IInteractor* /*p*/) {
    const Vec2 from = transform().position();
    // Copy: a step may change this group's own list.
    const std::vector<InteractionGroupAction> steps = actionGroup;
    for (const InteractionGroupAction& step : steps) {
        // Looked up at the moment each step runs, so the effects of earlier steps count. A step
        // whose target is not found is skipped and the rest still run.
        if (IExecutable* target = FindExecutable(step.id))
            target->InvokeInteraction(from, step.actionName, nullptr);
    }
    // Reports success even if no target was found, so the group's own onInteract is raised after
    // each completed run.
    return true;
}

// ---- lookup ----

IExecutable* Executables::Find(int id) {
    Application* app = Application::Current();
    if (app == nullptr)
        return nullptr;
    // A linear scan over all objects and their executables on every call. Ids start at 0, so
    // looking up 0 can return an object that was never given one.
    for (GameObject* go : app->AllObjects()) {
        if (go->IsDestroyRequested())
            continue;
        for (ExecutableBase* e : go->GetComponents<ExecutableBase>()) {
            if (e->ID() == id)
                return e;
        }
    }
    return nullptr;
}

// ---- reflection ----

void RegisterInteractionComponents() {
    {
        Reflect<InteractiveObjectBase> r("InteractiveObjectBase");
        // The "interactable" field writes mInteractable directly, so setting it through reflection
        // does not call OnInteractableChanged.
        InteractiveFields(r).Register();
    }
    {
        Reflect<InteractionGroup> r("InteractionGroup");
        InteractiveFields(r).Property(
            "actionGroup", FieldKind::StringList,
            [](const InteractionGroup& g) -> FieldValue {
                // Each step is written as "id:action", for example "12:Interact", the form the
                // setter below reads back.
                std::vector<std::string> out;
                for (const auto& s : g.actionGroup)
                    out.push_back(std::to_string(s.id) + ":" + s.actionName);
                return out;
            },
            [](InteractionGroup& g, const FieldValue& v) {
                g.actionGroup.clear();
                for (const std::string& text : std::get<std::vector<std::string>>(v)) {
                    // Splits at the first colon, so an action name may itself contain colons.
                    const auto colon = text.find(':');
                    if (colon == std::string::npos)
                        throw std::invalid_argument("actionGroup: expected \"id:action\"");
                    InteractionGroupAction step;
                    const auto res = std::from_chars(text.data(), text.data() + colon, step.id);
                    // The number must fill everything before the colon: "12:Open" gives id 12,
                    // while "12x:Open" and ":Open" throw.
                    if (res.ec != std::errc() || res.ptr != text.data() + colon)
                        throw std::invalid_argument("actionGroup: bad id in \"" + text + "\"");
                    step.actionName = text.substr(colon + 1);
                    g.actionGroup.push_back(std::move(step));
                }
            });
        r.Register();
    }
}

}  // namespace hf::interaction
