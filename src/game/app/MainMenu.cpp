/*
 * Draws the menu shown before a match and the small overlay shown during one, both rebuilt with
 * ImGui on each frame. MainMenu edits its own text fields, hands valid player names to the network
 * manager and turns button presses into calls on the game, whose returned text becomes the status
 * line. GameMenu follows the world loader's events to choose between the loading window, the key
 * hint and the leave menu. It also switches the shared movement flag, which is off until the map
 * has loaded.
 */
#include "game/app/MainMenu.h"

#include <imgui.h>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widgets.h"

#include "game/app/GameApp.h"
#include "game/input/InputManager.h"
#include "game/network/NetworkManager.h"
#include "game/world/WorldLoader.h"

namespace hf::app {

namespace {
// Width before the interface scale is applied: at a scale of 1.5 the window is 630 pixels wide.
constexpr float MENU_WIDTH = 420.0f;
// Room names as the lobby shows them: kept short.
constexpr std::size_t ROOM_NAME_MAX = 24;
}  // namespace

// Fills the field from the name the network manager holds, so that editing starts from it.
void MainMenu::Start() {
    playerName = network::NetworkManager::playerName();
}

// ImGui windows can be built only between the start and the end of an interface frame, hence the
// InFrame test; Draw relies on it and uses the current UiSystem without a check of its own.
void MainMenu::Update() {
    UiSystem* ui = UiSystem::Current();
    if (!ui || !ui->InFrame() || !game)
        return;
    Draw();
}

void MainMenu::Draw() {
    UiSystem& ui = *UiSystem::Current();
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const float scale = ui.Scale();
    // The pivot of 0.5, 0.5 puts the window's centre, not its corner, on the middle of the work
    // area, so it stays centred as its height changes with the room list and the status.
    ImGui::SetNextWindowPos(
        ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
        ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // A height of 0 leaves the height to ImGui, which fits it to the content.
    ImGui::SetNextWindowSize(ImVec2(MENU_WIDTH * scale, 0.0f));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_AlwaysAutoResize;
    // ImGui wants End after each Begin, also when Begin returns false.
    if (!ImGui::Begin("##main_menu", nullptr, flags)) {
        ImGui::End();
        return;
    }
    const float width = ImGui::GetContentRegionAvail().x;
    if (ImFont* heading = ui.HeadingFont())
        ImGui::PushFont(heading);
    // The scale has to be set before CalcTextSize, which measures with the current font and scale;
    // otherwise the title would sit off centre.
    ImGui::SetWindowFontScale(2.0f);
    const char* title = "Hollowfen";
    // The cursor position counts from the window's edge while width is that of the content, so the
    // padding is added: width 400, title 100 and padding 8 give (400 - 100) * 0.5 + 8 = 158.
    ImGui::SetCursorPosX((width - ImGui::CalcTextSize(title).x) * 0.5f +
                         ImGui::GetStyle().WindowPadding.x);
    ImGui::TextUnformatted(title);
    ImGui::SetWindowFontScale(1.0f);
    // Repeats the test made before PushFont, so that the font stack is popped only if it was
    // pushed.
    if (ui.HeadingFont())
        ImGui::PopFont();
    ImGui::TextDisabled("Repair the generators. Find the keys. Do not be found.");
    ImGui::Separator();
    ImGui::Spacing();

    network::NetworkManager& nm = game->network();
    ui::TextFieldOptions nameOptions;
    nameOptions.hint = "Your name";
    nameOptions.maxLength = 15;
    // An empty string means the name is valid; other text is the error to show.
    nameOptions.validator = [](std::string_view t) -> std::string {
        return network::NetworkManager::ValidatePlayerName(t) ? std::string()
                                                              : "3 to 15 letters, digits or _";
    };
    std::string nameError;
    const ui::TextFieldResult name = ui::TextField("Name", &playerName, nameOptions, &nameError);
    // While the typed name is invalid, the manager keeps the last valid one; the Host and Join
    // buttons below are disabled meanwhile.
    if (name.changed && name.valid)
        nm.SetPlayerName(playerName);

    const ImVec2 button(width, 0.0f);
    ImGui::Spacing();
    if (ui::Button("Play alone", button)) {
        // The game answers with "" when the start went through and with the reason when it did
        // not; Host and Join follow the same rule.
        status = game->PlayAlone();
        if (status.empty())
            status = "Loading the map...";
    }
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::TextDisabled("Play with others in the local region");
    ui::TextFieldOptions roomOptions;
    roomOptions.hint = "Room name";
    roomOptions.maxLength = ROOM_NAME_MAX;
    roomOptions.validator = ui::Required("The room needs a name");
    const ui::TextFieldResult room = ui::TextField("Room", &roomName, roomOptions);
    // Two buttons and the gap between them fill the row: width 400 with a spacing of 8 gives 196
    // each.
    const float half = (width - ImGui::GetStyle().ItemSpacing.x) * 0.5f;
    if (ui::Button("Host", ImVec2(half, 0.0f), room.valid && name.valid)) {
        status = game->Host(roomName);
        if (status.empty())
            status = "Creating room '" + roomName + "'...";
    }
    ImGui::SameLine();
    if (ui::Button("Join", ImVec2(half, 0.0f), room.valid && name.valid)) {
        status = game->Join(roomName);
        if (status.empty())
            status = "Joining room '" + roomName + "'...";
    }
    if (!nm.cachedRoomList.empty()) {
        ImGui::TextDisabled("Open rooms:");
        for (const auto& [roomKey, info] : nm.cachedRoomList) {
            (void)info;
            // A click only copies the name into the field above; joining still takes the Join
            // button.
            if (ImGui::Selectable(roomKey.c_str(), roomKey == roomName))
                roomName = roomKey;
        }
    }
    ImGui::Spacing();
    ImGui::Separator();
    if (ui::Button("Quit", button))
        game->application().Quit();
    // The status can contain a typed room name, so it is passed as an argument: a % in it must not
    // be read as a format.
    if (!status.empty())
        ImGui::TextWrapped("%s", status.c_str());
    ImGui::End();
}

// Progress of 0 or more shows the loading window and -1 hides it. A failed load hides it too but
// leaves movement off, as no world stands to walk in.
void GameMenu::Awake() {
    subs_ += world::WorldLoader::onLoadWorldProgress.Subscribe([this](int p) { progress_ = p; });
    // No movement while the map loads; the player walks once it stands in the world.
    core::InputManager::enableMovement = false;
    subs_ += world::WorldLoader::onLoadWorldSuccess.Subscribe([this](const mapdata::World&) {
        progress_ = -1;
        core::InputManager::enableMovement = true;
    });
    subs_ += world::WorldLoader::onLoadWorldError.Subscribe(
        [this](const std::string&) { progress_ = -1; });
}

// The movement flag is static and outlives this component, so it is put back to off here. Clearing
// the subscriptions drops the callbacks that capture this.
void GameMenu::OnDestroy() {
    core::InputManager::enableMovement = false;
    subs_.Clear();
}

void GameMenu::Update() {
    UiSystem* ui = UiSystem::Current();
    if (!ui || !ui->InFrame() || !game)
        return;
    // Read before the loading window returns early, so an Escape pressed during loading shows its
    // effect once the map stands.
    if (game->input().input.GetKeyDown(Key::Escape))
        open_ = !open_;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_AlwaysAutoResize;
    // One window is drawn per frame: loading comes before the hint, and the hint gives way to the
    // open menu. The bar takes a fraction, so 45 percent becomes 0.45.
    if (progress_ >= 0) {
        ImGui::SetNextWindowPos(
            ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        ImGui::SetNextWindowSize(ImVec2(360.0f * ui->Scale(), 0.0f));
        if (ImGui::Begin("##loading", nullptr, flags)) {
            ImGui::TextUnformatted("Loading the map...");
            ui::ProgressBar(static_cast<float>(progress_) / 100.0f);
        }
        ImGui::End();
        return;
    }
    if (!open_) {
        ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + 12.0f, vp->WorkPos.y + 12.0f));
        ImGui::SetNextWindowBgAlpha(0.35f);
        // NoInputs lets the mouse pass through the hint, which lies over the playing field.
        if (ImGui::Begin("##hint", nullptr, flags | ImGuiWindowFlags_NoInputs))
            ImGui::TextDisabled("WASD move, mouse aim, E interact, Esc menu");
        ImGui::End();
        return;
    }
    ImGui::SetNextWindowPos(
        ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
        ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(300.0f * ui->Scale(), 0.0f));
    if (ImGui::Begin("##game_menu", nullptr, flags)) {
        const ImVec2 button(ImGui::GetContentRegionAvail().x, 0.0f);
        if (ui::Button("Resume", button))
            open_ = false;
        if (ui::Button("Leave the match", button)) {
            // Closed before leaving, so the menu does not stay open over whatever follows.
            open_ = false;
            game->network().LeaveRoom();
        }
        if (ui::Button("Quit", button))
            game->application().Quit();
    }
    ImGui::End();
}

}  // namespace hf::app
