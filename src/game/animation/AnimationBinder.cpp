/*
 * Equips characters, generators and doors with an animator and a driver component, and interactive
 * objects with their sound events, while the game runs. Awake subscribes to two events: a
 * character's spawn binds that character, and a loaded world binds the props found in the
 * application. Each bind first looks for the component it would add, so repeated calls add no
 * duplicates. Animator controllers are cached by path and shared, and the object sound table is
 * read once, when the first object needs it.
 */
#include "game/animation/AnimationBinder.h"

#include <exception>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/anim/Animator.h"
#include "engine/core/Application.h"
#include "engine/core/Assets.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Strings.h"

#include "game/animation/CharacterAnimation.h"
#include "game/animation/DoorAnimation.h"
#include "game/animation/GeneratorAnimation.h"
#include "game/animation/InteractiveObjectEvent.h"
#include "game/interaction/Executable.h"
#include "game/player/PlayerCharacter.h"
#include "game/props/Door.h"
#include "game/props/Generator.h"
#include "game/world/WorldEntities.h"
#include "game/world/WorldLoader.h"

namespace hf::animation {

// An animator already on the object is returned as it is, and `path` is then ignored.
Animator& AnimationBinder::AnimatorOn(GameObject& go, const std::string& path) {
    if (Animator* a = go.GetComponent<Animator>())
        return *a;
    Animator& a = go.AddComponent<Animator>();
    auto it = controllers_.find(path);
    if (it == controllers_.end()) {
        std::shared_ptr<const AnimatorController> c;
        try {
            c = AnimatorController::LoadFile(Assets::Resolve(path).string());
        } catch (const std::exception& e) {
            Log::Error(std::string("ANIMATOR: ") + e.what());
        }
        // A failed load is cached as null too, so the error is logged once per path and the file
        // is not tried again; those animators stay without a controller.
        it = controllers_.emplace(path, std::move(c)).first;
    }
    if (it->second)
        a.SetController(it->second);
    return a;
}

// The components go on the body object that mainTransform refers to, not on the character's own;
// without a body nothing is bound.
void AnimationBinder::BindCharacter(player::PlayerCharacter& p) {
    GameObject* body = p.mainTransform.Get();
    if (body == nullptr || body->GetComponent<CharacterAnimation>() != nullptr)
        return;
    Animator& animator = AnimatorOn(*body, characterController);
    auto& events = body->AddComponent<CharacterAnimationEvent>();
    events.playerCharacter = p;
    auto& driver = body->AddComponent<CharacterAnimation>();
    driver.animator = animator;
    driver.myCharacter = p;
}

void AnimationBinder::BindGenerator(props::Generator& g) {
    GameObject& go = g.gameObject();
    if (go.GetComponent<GeneratorAnimation>() != nullptr)
        return;
    Animator& animator = AnimatorOn(go, generatorController);
    auto& driver = go.AddComponent<GeneratorAnimation>();
    driver.animator = animator;
    driver.generator = g;
}

void AnimationBinder::BindDoor(props::Door& d) {
    GameObject& go = d.gameObject();
    if (go.GetComponent<DoorAnimation>() != nullptr)
        return;
    Animator& animator = AnimatorOn(go, doorController);
    // The door keeps its own reference to the animator besides the one its driver gets.
    d.doorAnimator = animator;
    auto& driver = go.AddComponent<DoorAnimation>();
    driver.animator = animator;
    driver.door = d;
}

// Maps each lower-cased object name to its event lines, so lookups must lower-case their key as
// well. Names that differ only in case collide, and the one read later replaces the other. Every
// failure handled here reaches the caller as std::runtime_error.
std::map<std::string, std::vector<std::string>, std::less<>> AnimationBinder::ParseObjectEvents(
    std::string_view json) {
    std::map<std::string, std::vector<std::string>, std::less<>> out;
    try {
        const nlohmann::json doc = nlohmann::json::parse(json);
        // The order matters: the const lookup of "objects" is only valid once the key is known to
        // exist.
        if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_object())
            throw std::runtime_error("object sound table: no \"objects\" object");
        for (const auto& [name, lines] : doc["objects"].items()) {
            std::vector<std::string> events;
            for (const auto& line : lines) {
                // The line is parsed only to check it: one bad line rejects the whole table here,
                // instead of throwing later while a prop is being bound.
                const std::string text = line.get<std::string>();
                (void)ObjectAudioEvent::Parse(text);
                events.push_back(text);
            }
            out[ToLower(name)] = std::move(events);
        }
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(std::string("object sound table: ") + e.what());
    } catch (const std::invalid_argument& e) {
        throw std::runtime_error(std::string("object sound table: ") + e.what());
    }
    return out;
}

void AnimationBinder::BindObjectEvents(interaction::InteractiveObjectBase& prop) {
    if (!objectEventsRead_) {
        // Set before the attempt, so a missing or malformed file is logged once; the table then
        // stays empty and no object gets sounds.
        objectEventsRead_ = true;
        try {
            std::ifstream in(Assets::Resolve(objectEventsFile));
            if (!in)
                throw std::runtime_error("cannot read " + objectEventsFile);
            std::stringstream text;
            text << in.rdbuf();
            objectEvents_ = ParseObjectEvents(text.str());
        } catch (const std::exception& e) {
            Log::Error(std::string("OBJECT SOUNDS: ") + e.what());
        }
    }
    GameObject& go = prop.gameObject();
    if (go.GetComponent<InteractiveObjectEvent>() != nullptr)
        return;
    const auto* entity = go.GetComponent<world::PropsEntity>();
    auto it = objectEvents_.end();
    // The entity's name is tried first, and the game object's name only when that finds nothing or
    // there is no entity.
    if (entity != nullptr)
        it = objectEvents_.find(ToLower(entity->entityName));
    if (it == objectEvents_.end())
        it = objectEvents_.find(ToLower(go.name()));
    if (it == objectEvents_.end())
        return;
    auto& events = go.AddComponent<InteractiveObjectEvent>();
    events.interactiveObjectBase = prop;
    // These lines already passed the same parse when the table was read.
    for (const std::string& line : it->second)
        events.events.push_back(ObjectAudioEvent::Parse(line));
}

// Runs after each world load and walks all props found, including ones bound earlier, which the
// checks in the bind methods skip.
void AnimationBinder::BindProps() {
    Application& app = gameObject().application();
    for (props::Generator* g : app.FindObjectsOfType<props::Generator>(true))
        BindGenerator(*g);
    for (props::Door* d : app.FindObjectsOfType<props::Door>(true))
        BindDoor(*d);
    for (interaction::InteractiveObjectBase* o :
         app.FindObjectsOfType<interaction::InteractiveObjectBase>(true))
        BindObjectEvents(*o);
}

void AnimationBinder::Awake() {
    // The handlers hold a Ref instead of `this`, so a call that comes after the binder is gone
    // does nothing.
    Ref<AnimationBinder> self(*this);
    subs_ +=
        player::PlayerCharacter::onCharacterSpawn.Subscribe([self](player::PlayerCharacter* p) {
            if (AnimationBinder* b = self.Get(); b != nullptr && p != nullptr)
                b->BindCharacter(*p);
        });
    subs_ += world::WorldLoader::onLoadWorldSuccess.Subscribe([self](const mapdata::World&) {
        if (AnimationBinder* b = self.Get())
            b->BindProps();
    });
}

void AnimationBinder::OnDestroy() {
    subs_.Clear();
}

}  // namespace hf::animation
