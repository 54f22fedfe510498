/*
 * Shows one floor's plan in a centred window and lays icons over it. Player icons are rebuilt when
 * a character spawns or the watched player changes, and follow their objects in Update; object
 * icons are rebuilt by ShowMap and placed again when the plan's size changes. Plan images come
 * from the generator and are uploaded on first use, with a counter of finished drawings telling
 * when the uploads are out of date. The current floor number is both a position in the world's
 * floor list and an index into the images, so the two numberings must agree.
 */
#include "game/ui/minimap/MinimapWindow.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <SDL.h>
#include <imgui.h>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/ui/Theme.h"
#include "engine/ui/UiSystem.h"

#include "game/input/InputManager.h"
#include "game/network/NetworkManager.h"
#include "game/player/PlayerCharacter.h"
#include "game/session/GameOptions.h"
#include "game/session/SessionOptions.h"
#include "game/ui/MenuText.h"
#include "game/ui/NamedControls.h"
#include "game/ui/SignalPalette.h"
#include "game/ui/hud/HUDViews.h"
#include "game/ui/minimap/MinimapGenerator.h"
#include "game/world/FloorData.h"
#include "game/world/WorldEntities.h"
#include "game/world/WorldManager.h"

namespace hf::ui::minimap {

namespace {

using player::PlayerCharacter;

// The floor component at position n of the world manager's floor list, or null.
const world::FloorData* FloorAt(int n) {
    const world::WorldManager* wm = world::WorldManager::instance;
    if (wm == nullptr || n < 0 || n >= static_cast<int>(wm->floorData.size()))
        return nullptr;
    return wm->floorData[static_cast<std::size_t>(n)].Get();
}

// The character whose floor the map opens on: the watched one while spectating, else the local
// player's.
const PlayerCharacter* ViewedCharacter() {
    if (const PlayerCharacter* s = PlayerCharacter::SpectateTarget())
        return s;
    return hud::LocalPlayer();
}

}  // namespace

// ---- icons ----

Vec2 MinimapIcon::Placement(Vec2 rel, Vec2 floorSize, Vec2 uiSize) {
    // The plan image is square and the floor's longer side fills it, so the shorter axis shrinks
    // by the ratio of the sides. On a 40 x 20 floor with a 420 x 420 image, rel (0.5, 0.5) lands
    // at x = 210 and y = 20 / 40 * 0.5 * 420 = 105.
    const float w = floorSize.x;
    const float h = floorSize.y;
    if (h < w)
        return {rel.x * uiSize.x, h / w * rel.y * uiSize.y};
    if (w < h)
        return {rel.x * uiSize.x * (w / h), rel.y * uiSize.y};
    return {rel.x * uiSize.x, rel.y * uiSize.y};
}

void MinimapIcon::RefreshPosition(const MinimapWindow& window) {
    if (world::WorldManager::instance == nullptr) {
        shown = false;
        return;
    }
    if (world::WorldManager::instance->floorData.empty())
        return;
    const world::FloorData* floor = FloorAt(window.currentFloor);
    const GameObject* followed = referenceObjectEntity.Get();
    // Sides of zero or less are refused because the offset is divided by them below.
    if (floor == nullptr || followed == nullptr || floor->size.x <= 0 || floor->size.y <= 0) {
        shown = false;
        return;
    }
    const Vec3 at = followed->transform().position();
    // A player on another floor, or an object off this one, is not shown over this plan.
    const PlayerCharacter* p = followed->GetComponent<PlayerCharacter>();
    if (!floor->IsInside(at) || (p != nullptr && p->floorIndex != floor->floorIndex)) {
        shown = false;
        return;
    }
    const Vec2 size{static_cast<float>(floor->size.x), static_cast<float>(floor->size.y)};
    const Vec2 rel = (at.XY() - floor->transform().position().XY());
    anchoredPosition = Placement({rel.x / size.x, rel.y / size.y}, size, window.minimapUISize);
    shown = true;
}

// ---- window ----

MinimapWindow::MinimapWindow() {
    windowName = "minimap";
}

MinimapWindow::~MinimapWindow() = default;

bool MinimapWindow::ShowsOtherPlayers() const {
    // A callback that has been set decides alone. Otherwise a missing network manager or missing
    // session options count as the option being off.
    if (showOtherPlayers)
        return showOtherPlayers();
    const network::NetworkManager* nm = network::NetworkManager::Main();
    const session::SessionOptions* o = nm != nullptr ? nm->sessionOptions() : nullptr;
    return o != nullptr && o->gameOptions.FindByID(session::OPTION_SHOW_OTHER_PLAYERS);
}

// The generator has to be assigned beforehand: without one, no handler is attached for finished
// plans. The handlers capture this and are dropped by Dispose.
void MinimapWindow::Initialize() {
    subs_ += PlayerCharacter::onCharacterSpawn.Subscribe(
        [this](PlayerCharacter* p) { OnPlayerJoin(p); });
    subs_ += PlayerCharacter::onCharacterDespawn.Subscribe(
        [this](PlayerCharacter* p) { OnPlayerLeave(p); });
    subs_ += PlayerCharacter::onEnemyTransform.Subscribe(
        [this](PlayerCharacter* p) { OnPlayerEnemyTransform(p); });
    subs_ += PlayerCharacter::onSpectateTargetChanged.Subscribe(
        [this](PlayerCharacter* p) { OnPlayerJoin(p); });
    if (MinimapGenerator* g = generator.Get()) {
        subs_ += g->onPlansDrawn.Subscribe([this] {
            // The higher count makes CurrentTexture drop the uploads of the former drawing.
            // ShowMap then clamps the floor to the new world's count and replaces the object
            // icons.
            ++drawings_;
            ShowMap(currentFloor);
        });
    }
    // Characters that spawned before these subscriptions raised no event here, so the icons are
    // built once by hand.
    OnPlayerJoin(nullptr);
}

void MinimapWindow::Dispose() {
    subs_.Clear();
    textures_.clear();
    playerIcons.clear();
    baseIcons.clear();
}

void MinimapWindow::OnPlayerJoin(PlayerCharacter* /*p*/) {
    // The icons are rebuilt from the local player's peers: who is shown depends on the local
    // player too, and the local character may spawn after the others.
    playerIcons.clear();
    const PlayerCharacter* me = hud::LocalPlayer();
    if (me == nullptr)
        return;
    const bool others = ShowsOtherPlayers() && !me->isEnemy();
    // The player a spectator watches is shown whatever the option says.
    const PlayerCharacter* watched = PlayerCharacter::SpectateTarget();
    for (PlayerCharacter* c : me->Peers()) {
        const bool local = c == me;
        // The local player always passes, and so does the watched one, even as an enemy. Anyone
        // else needs others to be true, which it never is for a local enemy, and must not be an
        // enemy.
        if (!local && c != watched && (!others || c->isEnemy()))
            continue;
        PlayerMinimapIcon entry;
        entry.player.Reset(c);
        entry.icon.type = MinimapIconType::Player;
        entry.icon.referenceObjectEntity = c->gameObject();
        entry.icon.alwaysUpdate = true;
        entry.icon.local = local;
        entry.icon.RefreshPosition(*this);
        playerIcons.push_back(std::move(entry));
    }
}

// Entries whose character is already gone are removed along with p's, so a call with null is a
// plain sweep of dead entries. Update uses it that way.
void MinimapWindow::OnPlayerLeave(PlayerCharacter* p) {
    std::erase_if(playerIcons, [p](const PlayerMinimapIcon& e) {
        const PlayerCharacter* c = e.player.Get();
        return c == nullptr || c == p;
    });
}

void MinimapWindow::OnPlayerEnemyTransform(PlayerCharacter* p) {
    // A transform of the local player takes everyone else's icon away, while that of another
    // player takes only their own.
    if (hud::IsLocal(p)) {
        std::erase_if(playerIcons, [](const PlayerMinimapIcon& e) { return !e.icon.local; });
        return;
    }
    OnPlayerLeave(p);
}

int MinimapWindow::FloorCount() {
    const world::WorldManager* wm = world::WorldManager::instance;
    return wm != nullptr ? static_cast<int>(wm->floorData.size()) : 0;
}

std::string MinimapWindow::FloorLabel(int i) {
    constexpr const char* KEY = "UI.Minimap.Floor";
    const std::string n = std::to_string(i + 1);
    std::string text = Tr(KEY, {n});
    // Without the tables (tools, tests) the format itself: "{0}F".
    return text == KEY ? n + "F" : text;
}

void MinimapWindow::Show() {
    const PlayerCharacter* viewed = ViewedCharacter();
    if (hud::LocalPlayer() == nullptr) {
        WindowBase::Hide();
        return;
    }
    WindowBase::Show();
    // Update compares this frame with the current one, so the key press that opened the map cannot
    // close it again in the same frame.
    shownFrame_ = Time::Main().frameCount;
    // The player icons are rebuilt first because ShowMap places the ones that exist over the
    // chosen floor.
    OnPlayerJoin(nullptr);
    ShowMap(viewed != nullptr ? viewed->floorIndex : 0);
}

void MinimapWindow::ShowMap(int n) {
    // With no floors the upper bound becomes 0 instead of -1, which keeps the bounds of clamp in
    // order. With 3 floors a request for 7 shows floor 2.
    currentFloor = std::clamp(n, 0, std::max(FloorCount() - 1, 0));
    RefreshIcons();
    for (PlayerMinimapIcon& e : playerIcons)
        e.icon.RefreshPosition(*this);
}

void MinimapWindow::RefreshIcons() {
    baseIcons.clear();
    const world::WorldManager* wm = world::WorldManager::instance;
    if (wm == nullptr)
        return;
    for (const Ref<world::MinimapObject>& ref : wm->minimapIcons) {
        const world::MinimapObject* m = ref.Get();
        if (m == nullptr || !m->IsIcon())
            continue;
        MinimapIcon icon;
        icon.type = MinimapIconType::Generator;
        icon.referenceObjectEntity = m->gameObject();
        icon.iconName = m->iconName;
        icon.RefreshPosition(*this);
        baseIcons.push_back(std::move(icon));
    }
}

void MinimapWindow::Close() {
    if (WindowManager* m = ownerWindowManager()) {
        if (previousWindow)
            m->SwitchWindow(previousWindow.Get());
        else if (m->Find("hud") != nullptr)
            m->SwitchWindow("hud");
        else
            Hide();
        return;
    }
    Hide();
}

void MinimapWindow::Update() {
    OnPlayerLeave(nullptr);
    for (PlayerMinimapIcon& e : playerIcons) {
        if (e.icon.alwaysUpdate)
            e.icon.RefreshPosition(*this);
    }
    const Input* in = core::InputManager::inputSource;
    if (in != nullptr && Time::Main().frameCount != shownFrame_ &&
        (in->GetKeyDown(Key::M) || in->GetKeyDown(Key::Escape)))
        Close();
}

// ---- drawing ----

SDL_Texture* MinimapWindow::CurrentTexture() {
    const MinimapGenerator* g = generator.Get();
    UiSystem* ui = UiSystem::Current();
    SDL_Renderer* r = ui != nullptr ? ui->Renderer() : nullptr;
    if (g == nullptr || r == nullptr)
        return nullptr;
    // texturesOf_ starts at -1 and drawings_ at 0, so the first call comes through here too.
    // Clearing the list destroys the old textures through the deleter they were stored with.
    if (texturesOf_ != drawings_) {
        textures_.clear();
        texturesOf_ = drawings_;
    }
    const auto i = static_cast<std::size_t>(currentFloor);
    if (i >= g->minimapTextures.size() || g->minimapTextures[i].Empty())
        return nullptr;
    if (textures_.size() <= i)
        textures_.resize(i + 1);
    if (!textures_[i]) {
        const Image& img = g->minimapTextures[i];
        SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                           img.Width(), img.Height());
        if (t == nullptr)
            return nullptr;
        // The pitch is four bytes per pixel with no padding between rows: an image 512 pixels wide
        // has rows of 2048 bytes.
        SDL_UpdateTexture(t, nullptr, img.Pixels().data(), img.Width() * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        textures_[i] = std::shared_ptr<SDL_Texture>(t, SDL_DestroyTexture);
    }
    return textures_[i].get();
}

namespace {
// The mark of a marked object's icon by its name; anything unknown (keys) is a key's ring.
Signal ObjectSignal(const std::string& name) {
    if (name == "exit")
        return Signal::Exit;
    if (name == "generator")
        return Signal::Generator;
    if (name == "stairs")
        return Signal::Stairs;
    if (name == "medkit")
        return Signal::Medkit;
    return Signal::Key;
}
}  // namespace

void MinimapWindow::DrawIcon(const MinimapIcon& icon, float x, float y, float s) const {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float r = 7.0f * s;
    if (icon.type != MinimapIconType::Player) {
        DrawMark(dl, ObjectSignal(icon.iconName), ImVec2(x, y), r);
        return;
    }
    // Survivors are circles, the local player ringed and with a facing mark.
    DrawMark(dl, icon.local ? Signal::Self : Signal::Survivor, ImVec2(x, y), r);
    const GameObject* go = icon.referenceObjectEntity.Get();
    const PlayerCharacter* p = go != nullptr ? go->GetComponent<PlayerCharacter>() : nullptr;
    const GameObject* body = p != nullptr ? p->mainTransform.Get() : nullptr;
    if (icon.local && body != nullptr) {
        const float a = body->transform().rotation() * 3.14159265f / 180.0f;
        // Rotation 0 points up and positive angles turn counterclockwise; the cosine is subtracted
        // because screen y grows downwards. At scale 1 the line is 7 * 1.8 = 12.6 units long, and
        // at 90 degrees it ends 12.6 units to the left.
        dl->AddLine(ImVec2(x, y), ImVec2(x - std::sin(a) * r * 1.8f, y - std::cos(a) * r * 1.8f),
                    SignalColour(Signal::Self), 2.5f * s);
    }
}

void MinimapWindow::DrawWindow() {
    UiSystem* ui = UiSystem::Current();
    const float s = ui != nullptr ? ui->Scale() : 1.0f;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The plan's square is as large as the screen allows for the floor's shape; only the
    // floor's own part of it is shown.
    const world::FloorData* floor = FloorAt(currentFloor);
    // A missing floor or a side below 1 counts as 1, since both sides are divisors below.
    const float fw = floor != nullptr ? static_cast<float>(std::max(floor->size.x, 1)) : 1.0f;
    const float fh = floor != nullptr ? static_cast<float>(std::max(floor->size.y, 1)) : 1.0f;
    const float span = std::max(fw, fh);
    // side is the edge of the whole square image, of which a narrow floor uses only a part. A 40 x
    // 20 floor in a 1920 x 1080 work area at scale 1 allows 1880 by width and 930 * 40 / 20 = 1860
    // by height, so side is 1860 and the visible part is 1860 x 930.
    const float side = std::max(120.0f, std::min((vp->WorkSize.x - 40.0f * s) * span / fw,
                                                 (vp->WorkSize.y - 150.0f * s) * span / fh));
    if (minimapUISize.x != side || minimapUISize.y != side) {
        // Object icons are placed when made: place them again over the new size.
        minimapUISize = {side, side};
        for (MinimapIcon& icon : baseIcons)
            icon.RefreshPosition(*this);
    }
    const ImVec2 shown(side * fw / span, side * fh / span);
    // The 40 x 20 floor takes u from 0 to 1 and v from 0.25 to 0.75, which cuts off the strips of
    // the square that lie outside the floor.
    const ImVec2 uv0(0.5f - fw / span * 0.5f, 0.5f - fh / span * 0.5f);
    const ImVec2 uv1(0.5f + fw / span * 0.5f, 0.5f + fh / span * 0.5f);
    ImGui::SetNextWindowPos(
        ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
        ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowBgAlpha(0.92f);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration |
                                   ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove;
    if (ImGui::Begin("##minimap", nullptr, flags)) {
        ImGui::TextColored(palette::BONE, "%s", Tr("UI.Minimap.Title").c_str());
        const int floors = FloorCount();
        for (int i = 0; i < floors && i < MinimapGenerator::MAX_FLOORS; ++i) {
            ImGui::SameLine();
            // The result is kept because ShowMap changes currentFloor inside the loop. Comparing
            // again after the button would pop a colour that was never pushed when another floor
            // is chosen.
            const bool current = i == currentFloor;
            if (current)
                ImGui::PushStyleColor(ImGuiCol_Button, palette::BLOOD);
            if (NamedControls::Button("minimap.floor." + std::to_string(i), FloorLabel(i)))
                ShowMap(i);
            if (current)
                ImGui::PopStyleColor();
        }
        ImGui::SameLine();
        if (NamedControls::Button("minimap.close", Tr("UI.Minimap.Close")))
            Close();
        // Read before the image is submitted, because ImGui then moves the cursor past it and the
        // icons need the plan's own corner.
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        if (SDL_Texture* t = CurrentTexture())
            ImGui::Image(t, shown, uv0, uv1);
        else
            ImGui::Dummy(shown);
        // Icons are placed from the centre of the plan.
        const float cx = origin.x + shown.x * 0.5f;
        const float cy = origin.y + shown.y * 0.5f;
        for (const MinimapIcon& icon : baseIcons) {
            // anchoredPosition.y points up while screen y grows downwards, hence the subtraction.
            if (icon.shown)
                DrawIcon(icon, cx + icon.anchoredPosition.x, cy - icon.anchoredPosition.y, s);
        }
        // Players over the objects, the local player last.
        for (const PlayerMinimapIcon& e : playerIcons) {
            if (e.icon.shown && !e.icon.local)
                DrawIcon(e.icon, cx + e.icon.anchoredPosition.x, cy - e.icon.anchoredPosition.y, s);
        }
        for (const PlayerMinimapIcon& e : playerIcons) {
            if (e.icon.shown && e.icon.local)
                DrawIcon(e.icon, cx + e.icon.anchoredPosition.x, cy - e.icon.anchoredPosition.y, s);
        }
        // The legend: every shape with its name.
        const float h = ImGui::GetTextLineHeight();
        // The braces fill MinimapIcon by position: type, followed object, icon name, alwaysUpdate,
        // local. A change in the struct's member order has to be repeated here. No object is
        // followed, so the entry for the local player is drawn without a facing mark.
        const std::pair<MinimapIcon, const char*> legend[] = {
            {{MinimapIconType::Player, {}, "", true, true}, "UI.Minimap.You"},
            {{MinimapIconType::Player, {}, "", true, false}, "UI.Minimap.Others"},
            {{MinimapIconType::Generator, {}, "generator"}, "UI.Minimap.Generator"},
            {{MinimapIconType::Generator, {}, "exit"}, "UI.Minimap.Exit"},
            {{MinimapIconType::Generator, {}, "stairs"}, "UI.Minimap.Stairs"},
            {{MinimapIconType::Generator, {}, "medkit"}, "UI.Minimap.Medkit"},
            {{MinimapIconType::Generator, {}, "key"}, "UI.Minimap.Key"}};
        const bool others = ShowsOtherPlayers();
        for (const auto& [icon, key] : legend) {
            if (icon.type == MinimapIconType::Player && !icon.local && !others)
                continue;
            const ImVec2 at = ImGui::GetCursorScreenPos();
            DrawIcon(icon, at.x + h * 0.5f, at.y + h * 0.5f, s * 0.8f);
            // DrawIcon only adds to the draw list and takes up no layout space, so a Dummy
            // reserves room for the mark before its name.
            ImGui::Dummy(ImVec2(h * 1.2f, h));
            ImGui::SameLine();
            ImGui::TextColored(palette::ASH, "%s", Tr(key).c_str());
            ImGui::SameLine(0.0f, 16.0f * s);
        }
        ImGui::NewLine();
    }
    // ImGui wants an End for every Begin, even when Begin returned false, so this stays outside
    // the condition.
    ImGui::End();
}

}  // namespace hf::ui::minimap
