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
    actions.emplace();
    BuildActions();
}

void ExecutableBase::Start() {
    EnsureActions();
}

void ExecutableBase::AddAction(std::string name, std::function<bool(PlayerCharacter*)> fn) {
    if (!actions)
        actions.emplace();
    actions->push_back(ObjectAction{std::move(name), std::move(fn), this});
}

const ObjectAction* ExecutableBase::FindAction(std::string_view str, bool allowedOnly) const {
    if (!actions)
        return nullptr;
    const std::string wanted = ToLower(str);
    if (allowedOnly) {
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

void ExecutableBase::InvokeInteraction(Vec2 fromPos, const std::string& actionName,
                                       PlayerCharacter* fromPlayer) {
    const ObjectAction* found = FindAction(actionName, false);
    if (found == nullptr || !found->action)
        return;
    // The handler may rebuild the table; keep our own copy of what to run.
    std::function<bool(PlayerCharacter*)> run = found->action;
    interactPosition = fromPos;
    const bool tookEffect = run(fromPlayer);
    if (tookEffect)
        InvokeInteractEvent(actionName, fromPlayer);
    interactPosition = Vec2::Zero();
}

void ExecutableBase::InvokeInteractEvent(const std::string& a, PlayerCharacter* p) {
    onInteract.Invoke(ToLower(a), p);
}

// ---- InteractiveObjectBase ----

const std::vector<std::string>& InteractiveObjectTypeNames() {
    static const std::vector<std::string> names = {"Normal",    "Door",  "HidingSpot",
                                                   "Generator", "Other", "Trigger"};
    return names;
}

std::function<std::optional<std::string>(const std::string&)> InteractiveObjectBase::findStat;

void InteractiveObjectBase::SetInteractable(bool v) {
    mInteractable = v;
    OnInteractableChanged();
}

void InteractiveObjectBase::Awake() {
    if (!statKeyName.empty()) {
        std::optional<std::string> raw;
        if (findStat)
            raw = findStat(statKeyName);
        else if (backend::StatManager::main != nullptr)
            raw = backend::StatManager::main->FindStat(statKeyName);
        if (raw) {
            const char* begin = raw->c_str();
            char* end = nullptr;
            const float parsed = std::strtof(begin, &end);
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
    AddAction("Interact", [this](PlayerCharacter* p) { return Interact(p); });
}

void InteractionGroup::SetGroupData(const mapdata::InteractGroupData& data) {
    actionGroup.clear();
    for (const auto& a : data.actions)
        actionGroup.push_back({a.id, a.actionName.value_or("")});
}

void InteractionGroup::Initialize() {
    SetInteractable(false);
}

bool InteractionGroup::Interact(PlayerCharacter* /*p*/) {
    const Vec2 from = transform().position();
    // Copy: a step may change this group's own list.
    const std::vector<InteractionGroupAction> steps = actionGroup;
    for (const InteractionGroupAction& step : steps) {
        if (IExecutable* target = Executables::Find(step.id))
            target->InvokeInteraction(from, step.actionName, nullptr);
    }
    return true;
}

// ---- lookup ----

std::function<IExecutable*(int id)> Executables::findObject;

IExecutable* Executables::Find(int id) {
    if (findObject)
        return findObject(id);
    Application* app = Application::Current();
    if (app == nullptr)
        return nullptr;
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

namespace {
// A reflected field bound to a member of InteractiveObjectBase, for any derived T.
template <typename T, typename M>
void BaseField(Reflect<T>& r, const char* name, FieldKind kind, M InteractiveObjectBase::*member) {
    r.Property(
        name, kind, [member](const T& c) -> FieldValue { return c.*member; },
        [member](T& c, const FieldValue& v) { c.*member = std::get<M>(v); });
}

template <typename T>
Reflect<T>& InteractiveFields(Reflect<T>& r) {
    r.Property(
        "ID", FieldKind::Int, [](const T& c) -> FieldValue { return c.ID(); },
        [](T& c, const FieldValue& v) { c.SetID(std::get<int>(v)); });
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
}  // namespace

void RegisterInteractionComponents() {
    {
        Reflect<InteractiveObjectBase> r("InteractiveObjectBase");
        InteractiveFields(r).Register();
    }
    {
        Reflect<InteractionGroup> r("InteractionGroup");
        InteractiveFields(r).Property(
            "actionGroup", FieldKind::StringList,
            [](const InteractionGroup& g) -> FieldValue {
                std::vector<std::string> out;
                for (const auto& s : g.actionGroup)
                    out.push_back(std::to_string(s.id) + ":" + s.actionName);
                return out;
            },
            [](InteractionGroup& g, const FieldValue& v) {
                g.actionGroup.clear();
                for (const std::string& text : std::get<std::vector<std::string>>(v)) {
                    const auto colon = text.find(':');
                    if (colon == std::string::npos)
                        throw std::invalid_argument("actionGroup: expected \"id:action\"");
                    InteractionGroupAction step;
                    const auto res = std::from_chars(text.data(), text.data() + colon, step.id);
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
