/*
 * Plays sounds when an interactive prop raises a named event. The events list is filled from text
 * lines through ObjectAudioEvent::Parse, which the reflected property uses for each entry. Start
 * subscribes to the prop, and OnInteract then looks up the event name and decides whether this
 * peer plays the sound and where.
 */
#include "game/animation/InteractiveObjectEvent.h"

#include <stdexcept>

#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/Strings.h"

#include "game/audio/AudioManager.h"
#include "game/interaction/Executable.h"

namespace hf::animation {

namespace {
std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    // Blank or empty text has no first character to keep, and the subtraction below needs both
    // positions to be valid.
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}
}  // namespace

ObjectAudioEvent ObjectAudioEvent::Parse(std::string_view text) {
    std::vector<std::string_view> parts;
    std::string_view rest = text;
    while (true) {
        const auto comma = rest.find(',');
        // With no comma left, the count is npos and substr takes the whole remainder, so the last
        // part is stored before the loop ends. "open, creak, global" gives three parts, while
        // "open," gives "open" and an empty one.
        parts.push_back(Trim(rest.substr(0, comma)));
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    // Empty names are rejected along with a wrong number of parts, so "open," fails here although
    // it splits into two.
    if (parts.size() < 2 || parts.size() > 3 || parts[0].empty() || parts[1].empty())
        throw std::invalid_argument("object audio event \"" + std::string(text) +
                                    "\": want \"event, sound[, global]\"");
    ObjectAudioEvent e;
    e.eventName = std::string(parts[0]);
    e.audioClipName = std::string(parts[1]);
    // A trailing comma, as in "open, creak,", makes an empty third part, which is neither word and
    // throws.
    if (parts.size() == 3) {
        if (EqualsIgnoreCase(parts[2], "global"))
            e.isGlobal = true;
        else if (!EqualsIgnoreCase(parts[2], "local"))
            throw std::invalid_argument("object audio event \"" + std::string(text) +
                                        "\": the third part is \"global\" or \"local\"");
    }
    return e;
}

// A local event is written without a third part. Parse reads that as local again, so the round
// trip keeps the meaning even if "local" was spelled out.
std::string ObjectAudioEvent::ToString() const {
    return eventName + ", " + audioClipName + (isGlobal ? ", global" : "");
}

void InteractiveObjectEvent::Start() {
    if (!interactiveObjectBase)
        interactiveObjectBase =
            gameObject().GetComponentInParent<interaction::InteractiveObjectBase>();
    if (interaction::InteractiveObjectBase* prop = interactiveObjectBase.Get()) {
        Ref<InteractiveObjectEvent> self(*this);
        interactSub_ = prop->onInteract.Subscribe(
            [self](const std::string& name, interaction::IInteractor* player) {
                if (InteractiveObjectEvent* e = self.Get())
                    e->OnInteract(name, player);
            });
    }
}

void InteractiveObjectEvent::OnDestroy() {
    interactSub_.Reset();
}

void InteractiveObjectEvent::OnInteract(const std::string& eventName,
                                        interaction::IInteractor* player) {
    const ObjectAudioEvent* found = nullptr;
    // The first match wins, so a later entry with the same event name is never played.
    for (const ObjectAudioEvent& e : events) {
        if (EqualsIgnoreCase(e.eventName, eventName)) {
            found = &e;
            break;
        }
    }
    if (found == nullptr)
        return;
    // A local sound needs an acting player that belongs to this peer. With a null player only
    // global sounds pass.
    if (!found->isGlobal && (player == nullptr || !player->GetInteractorState().isMine))
        return;
    const interaction::InteractiveObjectBase* prop = interactiveObjectBase.Get();
    const Vec2 at =
        prop != nullptr ? prop->transform().position().XY() : transform().position().XY();
    // The one flag drives both options, so a local sound gets neither.
    audio::AudioManager::Play(found->audioClipName, at, found->isGlobal, found->isGlobal);
}

void InteractiveObjectEvent::Register() {
    Reflect<InteractiveObjectEvent>("InteractiveObjectEvent")
        .Field("interactiveObjectBase", &InteractiveObjectEvent::interactiveObjectBase)
        .Property(
            "events", FieldKind::StringList,
            [](const InteractiveObjectEvent& c) -> FieldValue {
                std::vector<std::string> out;
                out.reserve(c.events.size());
                for (const ObjectAudioEvent& e : c.events)
                    out.push_back(e.ToString());
                return out;
            },
            [](InteractiveObjectEvent& c, const FieldValue& v) {
                const auto* list = std::get_if<std::vector<std::string>>(&v);
                if (list == nullptr)
                    detail::ThrowFieldType("events", FieldKind::StringList);
                // Parsed into a separate list first: if any line throws, the component keeps its
                // previous events whole.
                std::vector<ObjectAudioEvent> parsed;
                parsed.reserve(list->size());
                for (const std::string& s : *list)
                    parsed.push_back(ObjectAudioEvent::Parse(s));
                c.events = std::move(parsed);
            })
        .Tooltip("\"event, sound[, global]\" per line: a global sound is heard by everyone")
        .Register();
}

}  // namespace hf::animation
