#include "game/ui/world/WorldUI.h"

#include <algorithm>

#include <imgui.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/net/NetClient.h"
#include "engine/render/Camera.h"
#include "engine/ui/UiSystem.h"

#include "game/camera/CameraManager.h"
#include "game/player/PlayerCharacter.h"
#include "game/ui/SignalPalette.h"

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
    // A bot goes by its own name, also once it took over a character that left its owner.
    if (p != nullptr && p->isBot())
        nameText = p->botName;
    const GameObject* body = p != nullptr ? p->mainTransform.Get() : nullptr;
    // Shown while the character may be seen by name and its body is drawn (not on another
    // floor or hidden away); a character in the monster's form keeps its tag, marked as the
    // monster's.
    isEnabled = p != nullptr && !nameText.empty() && p->canSeeNameTag() &&
                (body == nullptr || body->activeInHierarchy());
    monster = p != nullptr && p->isEnemy();
}

void PlayerNametag::Draw() {
    Vec2 at;
    if (!ScreenPoint(at))
        return;
    DrawTag(ImGui::GetBackgroundDrawList(), ImVec2(at.x, at.y), nameText, monster, canvasGroup);
}

void PlayerNametag::DrawTag(ImDrawList* dl, ImVec2 at, const std::string& name, bool monster,
                            float alpha) {
    const ImVec2 size = ImGui::CalcTextSize(name.c_str());
    // The mark (a survivor's circle, the monster's points) before the name, the two centred
    // together over the point.
    const float mark = size.y;
    const float gap = size.y * 0.3f;
    const float width = mark + gap + size.x;
    const ImVec2 p(at.x - width * 0.5f, at.y - size.y);
    const auto a = static_cast<int>(alpha * 255.0f);
    const float pad = size.y * 0.25f;
    const ImVec2 lo(p.x - pad, p.y - 1);
    const ImVec2 hi(p.x + width + pad, p.y + size.y + 1);
    dl->AddRectFilled(lo, hi, IM_COL32(8, 8, 10, a * 3 / 5));
    const Signal who = monster ? Signal::Monster : Signal::Survivor;
    // The monster's tag is framed in its colour as well.
    if (monster)
        dl->AddRect(
            lo, hi,
            (SignalColour(who) & ~IM_COL32_A_MASK) | (static_cast<ImU32>(a) << IM_COL32_A_SHIFT),
            0.0f, 0, std::max(1.0f, size.y * 0.1f));
    DrawMark(dl, who, ImVec2(p.x + mark * 0.5f, p.y + size.y * 0.5f), mark * 0.42f, alpha);
    dl->AddText(ImVec2(p.x + mark + gap, p.y), IM_COL32(235, 228, 214, a), name.c_str());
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
    // Every character but the local person's own, the bots this peer plays included.
    sub_ = player::PlayerCharacter::onCharacterSpawn.Subscribe([](player::PlayerCharacter* p) {
        if (p != nullptr && !p->isLocalPerson())
            Attach(*p);
    });
    if (Application* app = Application::Current()) {
        for (player::PlayerCharacter* p : app->FindObjectsOfType<player::PlayerCharacter>()) {
            if (!p->isLocalPerson())
                Attach(*p);
        }
    }
}

}  // namespace hf::ui::worldui
