/*
 * Plays a recorded room through the game's own network client and lets the onlooker move a free
 * camera over it. OpenReplay checks the file and its map first; the viewer then takes the replay
 * and does its work in one LateUpdate system. Each step waits for the menu scene, starts the
 * player once, advances the replay clock, reads the keys, aims the camera and draws the bar. Keys
 * and bar buttons act on the same ReplayPlayer and the same current floor, so either may change
 * what the other shows.
 */
#include "game/app/ReplayViewer.h"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/input/InputSystem.h"
#include "engine/net/NetClient.h"

#include "game/app/GameApp.h"
#include "game/camera/CameraManager.h"
#include "game/core/Engine.h"
#include "game/network/NetworkManager.h"
#include "game/player/PlayerCharacter.h"
#include "game/world/WorldLoader.h"
#include "game/world/WorldManager.h"

namespace hf::app {

using network::replay::Replay;
using network::replay::ReplayPlayer;

// On failure out is left untouched. The map check is skipped when the header has no hash; with a
// hash, a missing engine counts as a missing map.
std::string OpenReplay(const std::string& file, Replay& out) {
    network::replay::ReadResult r = network::replay::ReadReplay(file);
    if (!r.ok)
        return r.error;
    const network::replay::ReplayHeader& h = r.replay.header;
    core::Engine* engine = core::Engine::main;
    // A play test carries its map in the room; any other replay needs its exact map here.
    if (!h.mapHash.empty() && (engine == nullptr || !engine->CheckHash(h.mapHash)))
        return fmt::format("The map '{}' of the replay '{}' is not on this machine (hash {})",
                           h.mapID, file, h.mapHash);
    // A cut file is still playable up to the cut, so it brings a warning and not a refusal.
    if (r.replay.truncated)
        Log::Warning("REPLAY: " + std::string(ReplayViewer::CUT_TEXT));
    // h refers into r.replay, so it must not be read after this move.
    out = std::move(r.replay);
    return "";
}

ReplayViewer::ReplayViewer(GameApp& game, Replay replay) : game_(game), player_(std::move(replay)) {
    subs_ += world::WorldLoader::onLoadWorldSuccess.Subscribe(
        [this](const mapdata::World&) { worldLoaded_ = true; });
    subs_ += game_.application().AddSystem(FramePhase::LateUpdate, 650, "replay viewer",
                                           [this] { Step(); });
}

ReplayViewer::~ReplayViewer() = default;

// Brings the index into range: with 3 floors, 5 becomes 2 and -1 becomes 0. Without floors the
// upper bound would be -1, below the lower one, which std::clamp does not allow; hence the early
// return.
void ReplayViewer::ShowFloor(int floor) {
    world::WorldManager* wm = world::WorldManager::instance;
    if (wm == nullptr || wm->floors.empty())
        return;
    world::WorldManager::ChangeFloor(std::clamp(floor, 0, static_cast<int>(wm->floors.size()) - 1));
}

void ReplayViewer::ReadKeys(float dt) {
    const Input& in = game_.input().input;
    if (in.GetKeyDown(Key::Space))
        player_.paused = !player_.paused;
    static constexpr Key SPEED_KEYS[] = {Key::Alpha1, Key::Alpha2, Key::Alpha3,
                                         Key::Alpha4, Key::Alpha5, Key::Alpha6};
    // The position in the table is the speed index, so key 1 picks index 0 and key 6 index 5. The
    // order of the keys must match that of ReplayPlayer::SPEEDS.
    for (std::size_t i = 0; i < std::size(SPEED_KEYS); ++i) {
        if (in.GetKeyDown(SPEED_KEYS[i]))
            player_.SetSpeedIndex(i);
    }
    if (in.GetKeyDown(Key::PageUp))
        ShowFloor(world::WorldManager::currentFloorIndex + 1);
    if (in.GetKeyDown(Key::PageDown))
        ShowFloor(world::WorldManager::currentFloorIndex - 1);
    const camera::CameraManager* cam = camera::CameraManager::instance;
    // Without a camera manager the keys pan at the default zoom.
    const float zoom = cam ? cam->userZoom : 1.0f;
    Vec2 move;
    if (in.GetKey(Key::W) || in.GetKey(Key::Up))
        move.y += 1.0f;
    if (in.GetKey(Key::S) || in.GetKey(Key::Down))
        move.y -= 1.0f;
    if (in.GetKey(Key::D) || in.GetKey(Key::Right))
        move.x += 1.0f;
    if (in.GetKey(Key::A) || in.GetKey(Key::Left))
        move.x -= 1.0f;
    // Opposite keys cancel out. Scaling by the zoom moves a wider view faster: at zoom 2, half a
    // second of one key covers 8 * 2 * 0.5 = 8 units. The two axes are independent, so a diagonal
    // is quicker than a straight line.
    focus_ += move * (PAN_SPEED * zoom * dt);
    // A drag that starts off the interface carries the world with the pointer.
    // (The frame it starts on brings the pointer's way to the press, not a drag.)
    const bool pressed = in.GetMouseButtonDown(MouseButton::Left);
    // Where the press lands decides for the whole drag; a pointer that crosses the bar later does
    // not stop it.
    if (pressed)
        dragging_ = !in.IsPointerOverInterface();
    if (!in.GetMouseButton(MouseButton::Left))
        dragging_ = false;
    if (dragging_ && !pressed && cam) {
        // At least 1, so that a display without height does not cause a division by zero.
        const float screenHeight = std::max(1.0f, ImGui::GetIO().DisplaySize.y);
        // The camera shows twice its half-height from the bottom of the screen to the top.
        const float unitsPerPixel = 2.0f * cam->targetZoom * cam->userZoom / screenHeight;
        const Vec2 d = in.MouseDelta();
        // The focus goes against the pointer in x. With a half-height of 5 units, a zoom of 1 and
        // 1000 pixels, one pixel is 0.01 units, so a drag of 100 pixels to the right moves the
        // focus 1 unit to the left.
        focus_ += Vec2{-d.x * unitsPerPixel, d.y * unitsPerPixel};
    }
}

void ReplayViewer::Step() {
    Application& app = game_.application();
    const float dt = app.time.unscaledDeltaTime;
    if (!started_) {
        // The menu the game opens first is replaced by the recorded room's scene.
        if (core::Engine::main == nullptr ||
            app.scenes().GetActiveScene().name() != network::NetworkManager::MENU_SCENE)
            return;
        // Set once, so that a return to the menu after leaving does not start the replay again.
        started_ = true;
        player_.Start(game_.network().client());
        Log::Info(fmt::format("REPLAY: {} records, {:.1f} s on map '{}'",
                              player_.replay().records.size(), player_.Duration(),
                              player_.replay().header.mapID));
    }
    // Left through the match menu: the game is back at the menu.
    if (!game_.network().client().Replaying())
        return;
    // The replay clock waits while the recorded room's scene loads its world.
    const bool loading = !worldLoaded_ && !game_.network().client().CurrentScene().empty();
    // While the client has no current scene the clock runs even though no world is loaded: the
    // first records have to be played before there is a scene to wait for.
    if (!loading)
        player_.Advance(dt);
    // Tried on each step until a character exists, then not again, so that the camera stays where
    // the user moves it afterwards.
    if (!focused_) {
        for (const player::PlayerCharacter* c : app.FindObjectsOfType<player::PlayerCharacter>()) {
            focus_ = c->transform().position().XY();
            focused_ = true;
            ShowFloor(c->floorIndex);
            break;
        }
    }
    ReadKeys(dt);
    // Comes after ReadKeys, so that this frame's panning reaches the camera without a frame of
    // delay.
    if (camera::CameraManager::instance != nullptr)
        camera::CameraManager::SetTarget(focus_, true, 0.0f);
    DrawBar();
}

void ReplayViewer::DrawBar() {
    if (ImGui::GetCurrentContext() == nullptr)
        return;
    const ImGuiIO& io = ImGui::GetIO();
    // The pivot 0.5, 1 anchors the bar by the middle of its lower edge, 8 pixels above the bottom
    // of the screen.
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y - 8.0f),
                            ImGuiCond_Always, ImVec2(0.5f, 1.0f));
    ImGui::SetNextWindowBgAlpha(0.8f);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoFocusOnAppearing;
    if (!ImGui::Begin("##hf_replay_bar", nullptr, flags)) {
        ImGui::End();
        return;
    }
    ImGui::Text("Replay  %.1f / %.1f s", player_.Time(), player_.Duration());
    ImGui::SameLine();
    if (ImGui::Button(player_.paused ? "Play" : "Pause"))
        player_.paused = !player_.paused;
    for (std::size_t i = 0; i < ReplayPlayer::SPEEDS.size(); ++i) {
        ImGui::SameLine();
        // ImGui hides what follows ## but uses it for the button's identity, which must differ
        // between buttons in one window.
        const std::string label = fmt::format("{}x##speed{}", ReplayPlayer::SPEEDS[i], i);
        // Remembered before the button is drawn: a click changes the speed index, and asking again
        // afterwards could leave PushStyleColor without its pop or pop a colour that was not
        // pushed.
        const bool current = player_.SpeedIndex() == i;
        if (current)
            ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
        if (ImGui::Button(label.c_str()))
            player_.SetSpeedIndex(i);
        if (current)
            ImGui::PopStyleColor();
    }
    if (const world::WorldManager* wm = world::WorldManager::instance) {
        ImGui::SameLine();
        ImGui::TextUnformatted("  Floor");
        for (std::size_t f = 0; f < wm->floors.size(); ++f) {
            ImGui::SameLine();
            const int index = static_cast<int>(f);
            // Floors count from 0 inside and from 1 on the bar: index 0 gives "1F##floor0", shown
            // as 1F.
            const std::string label = fmt::format("{}F##floor{}", f + 1, f);
            // Kept in a variable for the same reason as the speed above, since ShowFloor may
            // change the current floor between push and pop.
            const bool current = world::WorldManager::currentFloorIndex == index;
            if (current)
                ImGui::PushStyleColor(ImGuiCol_Button,
                                      ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
            if (ImGui::Button(label.c_str()))
                ShowFloor(index);
            if (current)
                ImGui::PopStyleColor();
        }
    }
    if (player_.paused) {
        ImGui::SameLine();
        ImGui::TextUnformatted("  PAUSED");
    }
    if (!worldLoaded_)
        ImGui::TextUnformatted("Loading the map...");
    // Waits for the world as well, so that the end text does not appear beside the loading text. A
    // cut recording names the cut instead of a regular end.
    if (player_.Finished() && worldLoaded_)
        ImGui::TextUnformatted(player_.replay().truncated ? CUT_TEXT : END_TEXT);
    ImGui::TextDisabled("%s", KEYS_TEXT);
    ImGui::End();
}

}  // namespace hf::app
