/*
 * Plays an AnimatorController on a game object. Update passes the frame time to Advance, which
 * steps the state machine, writes the resulting sprite and curve values through ApplyPose, and
 * then sends the clip events to the receivers on the same object. The controller is shared and
 * const, while the state machine made from it belongs to one Animator and holds its parameters and
 * current state. The last clip, sprite index and transition count are remembered so that an
 * unchanged sprite is not set again.
 */
#include "engine/anim/Animator.h"

#include <filesystem>

#include "engine/core/Assets.h"
#include "engine/core/Log.h"
#include "engine/core/Reflection.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/SpriteRenderer.h"

namespace hf {

namespace {
// Folds ASCII letters alone and leaves other bytes untouched. Binding and lookup both go through
// it, so "FootStep" and "footstep" are the same event.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

// Binding a name again, in whatever case, replaces the earlier handler. An empty handler makes the
// event count as not handled.
void AnimationEventHandlers::Bind(std::string_view function, Handler handler) {
    handlers[Lower(function)] = std::move(handler);
}

bool AnimationEventHandlers::OnAnimationEvent(const AnimationEvent& e) {
    auto it = handlers.find(Lower(e.function));
    if (it == handlers.end() || !it->second)
        return false;
    it->second(e);
    return true;
}

// Starts a fresh state machine, so parameter values and the current state are lost; null leaves
// the animator without one. The remembered values are reset to ones that force the next pose to
// set its sprite.
void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
    machine = controller ? std::make_shared<AnimatorStateMachine>(std::move(controller)) : nullptr;
    lastClip = nullptr;
    lastSpriteIndex = -1;
    lastTransitionCount = ~0ull;
    controllerPath_.clear();
}

bool Animator::LoadController(const std::string& path) {
    std::filesystem::path p(path);
    if (p.is_relative())
        p = Assets::Resolve(p);
    try {
        SetController(AnimatorController::LoadFile(p.string()));
        // Must follow SetController, which clears the path. The path is kept as it was given, not
        // resolved, so the property reads back unchanged.
        controllerPath_ = path;
        return true;
    } catch (const std::exception& e) {
        Log::Error(std::string("ANIMATOR: ") + e.what());
        // A failed load also drops the previous controller, but the requested path stays readable.
        SetController(nullptr);
        controllerPath_ = path;
        return false;
    }
}

// Without a controller the setters do nothing and keep nothing, so parameters have to be set after
// the controller. The getters then return 0, false or an empty name.
void Animator::SetFloat(int id, float v) {
    if (machine)
        machine->SetFloat(id, v);
}
void Animator::SetInteger(int id, int v) {
    if (machine)
        machine->SetInteger(id, v);
}
void Animator::SetBool(int id, bool v) {
    if (machine)
        machine->SetBool(id, v);
}
void Animator::SetTrigger(int id) {
    if (machine)
        machine->SetTrigger(id);
}
void Animator::ResetTrigger(int id) {
    if (machine)
        machine->ResetTrigger(id);
}
float Animator::GetFloat(std::string_view name) const {
    return machine ? machine->GetFloat(name) : 0.0f;
}
int Animator::GetInteger(std::string_view name) const {
    return machine ? machine->GetInteger(name) : 0;
}
bool Animator::GetBool(std::string_view name) const {
    return machine && machine->GetBool(name);
}

std::string Animator::CurrentStateName() const {
    return machine ? machine->CurrentStateName() : "";
}

bool Animator::Play(std::string_view state, float normalizedTime) {
    if (!machine || !machine->Play(state, normalizedTime))
        return false;
    // Shows the new state at once instead of at the next Update.
    ApplyPose();
    return true;
}

// Events are gathered while the machine steps and sent afterwards, because a handler may call Play
// or SetController on this animator. The pose is written first, so handlers find the object in its
// new frame.
void Animator::Advance(float dt) {
    if (!machine)
        return;
    std::vector<AnimationEvent> fired;
    machine->Update(dt * speed, [&fired](const AnimationEvent& e) { fired.push_back(e); });
    ApplyPose();
    // Keep the machine alive while handlers run (one might replace the controller).
    auto keep = machine;
    // The list is local, so the remaining events still go out after a handler has replaced the
    // controller.
    for (const AnimationEvent& e : fired)
        Dispatch(e);
}

void Animator::Update() {
    Advance(Time::Main().deltaTime);
}

void Animator::OnDisable() {
    if (!keepAnimatorStateOnDisable && machine) {
        machine->Reset();
        // The reset may lead back to the same clip and index, so this value makes the next pose
        // set the sprite again.
        lastTransitionCount = ~0ull;
    }
}

void Animator::ApplyPose() {
    const AnimationClip* clip = machine ? machine->CurrentClip() : nullptr;
    if (!clip)
        return;
    const float t = machine->ClipTime();
    if (!clip->sprites.empty()) {
        const int i = clip->SpriteIndexAt(t);
        // The transition count catches a clip that is entered again at the same index, which the
        // other two tests would miss.
        if (clip != lastClip || i != lastSpriteIndex ||
            machine->TransitionCount() != lastTransitionCount) {
            GameObject* target =
                clip->spritePath.empty() ? &gameObject() : gameObject().FindChild(clip->spritePath);
            if (SpriteRenderer* sr = target ? target->GetComponent<SpriteRenderer>() : nullptr) {
                sr->SetSpriteName(clip->sprites[static_cast<std::size_t>(i)].sprite);
            }
            lastSpriteIndex = i;
        }
    }
    lastClip = clip;
    lastTransitionCount = machine->TransitionCount();
    // Unlike the sprite, curves are written on each call. A value replaces one component and the
    // others are read back first, so separate curves can drive x and y of the same child.
    for (const AnimationCurve& c : clip->curves) {
        GameObject* target = c.path.empty() ? &gameObject() : gameObject().FindChild(c.path);
        if (!target)
            continue;
        Transform& tr = target->transform();
        const float v = c.Evaluate(t);
        switch (c.property) {
            case CurveProperty::PositionX: {
                Vec3 p = tr.localPosition();
                p.x = v;
                tr.SetLocalPosition(p);
                break;
            }
            case CurveProperty::PositionY: {
                Vec3 p = tr.localPosition();
                p.y = v;
                tr.SetLocalPosition(p);
                break;
            }
            case CurveProperty::Rotation:
                tr.SetLocalRotation(v);
                break;
            case CurveProperty::ScaleX: {
                Vec3 s = tr.localScale();
                s.x = v;
                tr.SetLocalScale(s);
                break;
            }
            case CurveProperty::ScaleY: {
                Vec3 s = tr.localScale();
                s.y = v;
                tr.SetLocalScale(s);
                break;
            }
            case CurveProperty::ColorAlpha:
                if (SpriteRenderer* sr = target->GetComponent<SpriteRenderer>())
                    sr->color.a = v;
                break;
        }
    }
}

void Animator::Dispatch(const AnimationEvent& e) {
    bool handled = false;
    for (AnimationEventReceiver* r : gameObject().GetComponents<AnimationEventReceiver>()) {
        // The call stands before || so that later receivers still get the event after one has
        // handled it.
        handled = r->OnAnimationEvent(e) || handled;
    }
    if (!handled) {
        const std::string key = Lower(e.function);
        // Warns once per event name on this animator, since a looping clip would otherwise fill
        // the log.
        if (std::find(unhandled.begin(), unhandled.end(), key) == unhandled.end()) {
            unhandled.push_back(key);
            Log::Warning("ANIMATOR: no receiver for animation event \"" + e.function + "\" on " +
                         gameObject().name());
        }
    }
}

void RegisterAnimComponents() {
    Reflect<Animator>("Animator")
        .Property(
            "controller", FieldKind::String,
            [](const Animator& a) -> FieldValue { return a.controllerPath(); },
            [](Animator& a, const FieldValue& v) {
                // A value that is not a string is refused by throwing, while a file that cannot be
                // loaded is logged by LoadController and leaves no controller.
                const auto* s = std::get_if<std::string>(&v);
                if (!s)
                    detail::ThrowFieldType("controller", FieldKind::String);
                if (s->empty()) {
                    a.SetController(nullptr);
                } else {
                    a.LoadController(*s);
                }
            })
        .Tooltip("Controller JSON file, relative to the assets folder")
        .Field("keepAnimatorStateOnDisable", &Animator::keepAnimatorStateOnDisable)
        .Field("speed", &Animator::speed)
        .Register();
}

}  // namespace hf
