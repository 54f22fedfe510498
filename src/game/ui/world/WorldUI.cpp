#include "game/ui/world/WorldUI.h"

#include <imgui.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/net/NetClient.h"
#include "engine/render/Camera.h"
#include "engine/ui/Theme.h"
#include "engine/ui/UiSystem.h"

#include "game/camera/CameraManager.h"
#include "game/player/PlayerCharacter.h"

namespace hf::ui::worldui {

namespace {

const Camera* MainCamera() {
    if (const camera::CameraManager* cm = camera::CameraManager::instance) {
        if (const Camera* c = cm->cameraComponent.Get())
            return c;
        if (const Camera* c = cm->GetComponent<Camera>())
            return c;
    }
    Application* app = Application::Current();
    if (app == nullptr)
        return nullptr;
    for (const Camera* c : app->FindObjectsOfType<Camera>())
        return c;
    return nullptr;
}

}  // namespace

LabelFade WorldUIBase::Fade(float d2, float minDistance, float maxDistance) {
    if (d2 > maxDistance * maxDistance || maxDistance <= 0.0f)
        return {false, 0.0f};
    if (d2 <= minDistance * minDistance)
        return {true, 1.0f};
    return {true, 1.0f - d2 / (maxDistance * maxDistance)};
}

const GameObject* WorldUIBase::CameraObject() {
    const Camera* c = MainCamera();
    return c != nullptr ? &c->gameObject() : nullptr;
}

void WorldUIBase::Start() {
    mainTransform = false;
}

bool WorldUIBase::ScreenPoint(Vec2& out) const {
    const Camera* c = MainCamera();
    if (c == nullptr)
        return false;
    const GameObject* parent = parentTransform.Get();
    const Vec3 at = (parent != nullptr ? parent : &gameObject())->transform().position();
    out = c->WorldToScreenPoint({at.x, at.y + height, at.z});
    return true;
}

void WorldUIBase::LateUpdate() {
    FrameStep();
    const GameObject* cam = CameraObject();
    if (cam == nullptr)
        return;
    if (!isEnabled) {
        mainTransform = false;
        return;
    }
    const GameObject* parent = parentTransform.Get();
    const Vec3 at = (parent != nullptr ? parent : &gameObject())->transform().position();
    const LabelFade f =
        Fade((at.XY() - cam->transform().position().XY()).SqrLength(), minDistance, maxDistance);
    mainTransform = f.shown;
    canvasGroup = f.alpha;
    UiSystem* ui = UiSystem::Current();
    if (mainTransform && ui != nullptr && ui->InFrame())
        Draw();
}

// ---- name tag ----

void PlayerNametag::Start() {
    WorldUIBase::Start();
    if (!playerCharacter)
        playerCharacter.Reset(GetComponent<player::PlayerCharacter>());
    if (!parentTransform)
        parentTransform = gameObject();
    nameText.clear();
    // The owner's nickname in the room the character's copy belongs to.
    const player::PlayerCharacter* p = playerCharacter.Get();
    const net::NetClient* client = p != nullptr ? p->Client() : nullptr;
    if (const net::Room* room = client != nullptr ? client->CurrentRoom() : nullptr) {
        const auto found = room->players.find(p->owner());
        if (found != room->players.end())
            nameText = found->second.nickName;
    }
}

void PlayerNametag::FrameStep() {
    const player::PlayerCharacter* p = playerCharacter.Get();
    const GameObject* body = p != nullptr ? p->mainTransform.Get() : nullptr;
    // Shown while the character may be seen by name and its body is drawn (not on another
    // floor or hidden away).
    isEnabled = p != nullptr && !nameText.empty() && p->canSeeNameTag() && !p->isEnemy() &&
                (body == nullptr || body->activeInHierarchy());
}

void PlayerNametag::Draw() {
    Vec2 at;
    if (!ScreenPoint(at))
        return;
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    const ImVec2 size = ImGui::CalcTextSize(nameText.c_str());
    const ImVec2 p(at.x - size.x * 0.5f, at.y - size.y);
    const auto a = static_cast<int>(canvasGroup * 255.0f);
    dl->AddRectFilled(ImVec2(p.x - 4, p.y - 1), ImVec2(p.x + size.x + 4, p.y + size.y + 1),
                      IM_COL32(8, 8, 10, a * 3 / 5), 3.0f);
    dl->AddText(p, IM_COL32(235, 228, 214, a), nameText.c_str());
}

// ---- spawner ----

PlayerNametag& NametagSpawner::Attach(player::PlayerCharacter& p) {
    if (PlayerNametag* t = p.GetComponent<PlayerNametag>())
        return *t;
    PlayerNametag& t = p.gameObject().AddComponent<PlayerNametag>();
    t.playerCharacter.Reset(&p);
    t.parentTransform = p.gameObject();
    return t;
}

void NametagSpawner::Awake() {
    sub_ = player::PlayerCharacter::onCharacterSpawn.Subscribe([](player::PlayerCharacter* p) {
        if (p != nullptr && !p->isMine())
            Attach(*p);
    });
    if (Application* app = Application::Current()) {
        for (player::PlayerCharacter* p : app->FindObjectsOfType<player::PlayerCharacter>()) {
            if (!p->isMine())
                Attach(*p);
        }
    }
}

}  // namespace hf::ui::worldui
