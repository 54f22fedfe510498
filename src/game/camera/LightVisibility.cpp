/*
 * Switches the world's non-static light sprites by match state and aims the line of sight from a
 * player's position. Events update the two flags and call Refresh, which applies
 * GameplayLightsShown to the lights and remembers the result. LateUpdate aims the line of sight,
 * then refreshes again only if the rule's answer has changed since.
 */
#include "game/camera/LightVisibility.h"

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Preferences.h"
#include "engine/render/Lighting.h"

#include "game/player/PlayerCharacter.h"
#include "game/world/WorldEntities.h"
#include "game/world/WorldLoader.h"
#include "game/world/WorldManager.h"

namespace hf::camera {

using player::PlayerCharacter;

void LightVisibility::Awake() {
    subs_ += PlayerCharacter::onSessionStart.Subscribe([this](PlayerCharacter*) {
        started = true;
        Refresh();
    });
    subs_ += PlayerCharacter::onHide.Subscribe([this](PlayerCharacter* p, int n) {
        if (p == nullptr || !p->isMine())
            return;
        // Zero and above mean hidden, a negative number means out again. Events of other players'
        // characters were dropped above.
        hiding = n >= 0;
        Refresh();
    });
    subs_ += PlayerCharacter::onEnemyTransform.Subscribe([this](PlayerCharacter* p) {
        if (p != nullptr && p->isMine())
            Refresh();
    });
    subs_ +=
        PlayerCharacter::onSpectateTargetChanged.Subscribe([this](PlayerCharacter*) { Refresh(); });
    // Lights built after the last refresh (a world that just loaded) follow the rule too.
    subs_ += world::WorldLoader::onLoadWorldSuccess.Subscribe(
        [this](const mapdata::World&) { Refresh(); });
    Refresh();
}

void LightVisibility::OnDestroy() {
    subs_.Clear();
}

bool LightVisibility::GameplayLightsShown() const {
    if (started && !hiding)
        return true;
    // Watching someone shows the lights even before the start or while hiding.
    return PlayerCharacter::SpectateTarget() != nullptr;
}

void LightVisibility::Refresh() {
    Application* app = Application::Current();
    // Leaves applied_ unset on a first failure, so LateUpdate tries again on the next frame.
    if (app == nullptr)
        return;
    const bool shown = GameplayLightsShown();
    const std::vector<world::LightRenderer*> lights =
        app->FindObjectsOfType<world::LightRenderer>(true);
    for (world::LightRenderer* l : lights) {
        if (l->staticLight)
            continue;
        if (LightSprite2D* s = l->lightSprite.Get(); s != nullptr && s->IsEnabled() != shown)
            s->SetEnabled(shown);
    }
    applied_ = true;
    appliedShown_ = shown;
}

bool LightVisibility::LineOfSightSetting() {
    return Preferences::Main().GetInt(LINE_OF_SIGHT_KEY, 1) != 0;
}

void LightVisibility::SetLineOfSightSetting(bool on) {
    Preferences::Main().SetInt(LINE_OF_SIGHT_KEY, on ? 1 : 0);
}

void LightVisibility::UpdateLineOfSight() {
    LightingSystem* l = lighting.Get();
    if (l == nullptr)
        return;
    // Whose eyes: the player watched, else the local survivor while alive and in the world.
    const PlayerCharacter* eyes = PlayerCharacter::SpectateTarget();
    if (eyes == nullptr) {
        GameObject* mine = world::WorldManager::myPlayer.Get();
        const PlayerCharacter* p =
            mine != nullptr ? mine->GetComponent<PlayerCharacter>() : nullptr;
        // A dead, finished or enemy character leaves eyes null, which turns the line of sight off
        // below.
        if (p != nullptr && !p->isDead() && !p->isEnd() && !p->isEnemy())
            eyes = p;
    }
    l->lineOfSight = eyes != nullptr && LineOfSightSetting();
    // Without eyes the viewer keeps its last point. With them, the body object's position is
    // preferred over the character's own.
    if (eyes != nullptr) {
        const GameObject* body = eyes->mainTransform.Get();
        l->viewer =
            body != nullptr ? body->transform().position().XY() : eyes->transform().position().XY();
    }
}

void LightVisibility::LateUpdate() {
    UpdateLineOfSight();
    // Catches changes that came without an event. It compares the rule and not the lights, so
    // newly built lights depend on the Refresh calls in Awake's handlers.
    if (!applied_ || appliedShown_ != GameplayLightsShown())
        Refresh();
}

}  // namespace hf::camera
