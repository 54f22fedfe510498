/*
 * Shows who is being watched and the state of the match, and turns keys and buttons into calls on
 * SpectatorManager. Match events and target changes run Refresh, which rebuilds the stored texts
 * that DrawWindow prints. The window keeps no target of its own: it reads the one held by
 * PlayerCharacter, so a step comes back to it through the target event.
 */
#include "game/ui/hud/SpectatorWindow.h"

#include <imgui.h>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/net/NetClient.h"
#include "engine/ui/Theme.h"
#include "engine/ui/UiSystem.h"

#include "game/input/InputManager.h"
#include "game/network/NetworkManager.h"
#include "game/player/PlayerCharacter.h"
#include "game/session/GameModeClassic.h"
#include "game/session/SessionBase.h"
#include "game/ui/MenuText.h"
#include "game/ui/NamedControls.h"
#include "game/ui/SignalPalette.h"
#include "game/ui/hud/HUDViews.h"
#include "game/ui/hud/HUDWindow.h"
#include "game/ui/hud/SpectatorManager.h"

namespace hf::ui::hud {

namespace {

// The nickname of the player owning p in the joined room; "Player N" without one.
std::string NicknameOf(const PlayerCharacter& p) {
    const net::NetClient* client = p.Client();
    // The client, its room and the player's entry may each be missing, and the nickname may be
    // empty; in all these cases the owner's number is used, as in "Player 3".
    if (const net::Room* room = client != nullptr ? client->CurrentRoom() : nullptr) {
        const auto found = room->players.find(p.owner());
        if (found != room->players.end() && !found->second.nickName.empty())
            return found->second.nickName;
    }
    return "Player " + std::to_string(p.owner());
}

}  // namespace

void SpectatorWindow::Initialize() {
    // The callbacks capture this; they stay in subs_ until Dispose clears it.
    subs_ +=
        session::GameModeClassic::onGeneratorCountChanged.Subscribe([this](int) { Refresh(); });
    subs_ += session::SessionBase::onFinishProgress.Subscribe([this] {
        // Remembered here because Refresh joins it with the session's own flag: the exit then
        // shows as open whatever the session reports, or if there is none.
        exitOpenSeen_ = true;
        Refresh();
    });
    subs_ +=
        PlayerCharacter::onSpectateTargetChanged.Subscribe([this](PlayerCharacter*) { Refresh(); });
    Refresh();
}

void SpectatorWindow::Show() {
    WindowBase::Show();
    // Update skips the frame recorded here. Otherwise the key press that led back to this window,
    // such as Escape, could act again at once.
    shownFrame_ = Time::Main().frameCount;
    Refresh();
}

void SpectatorWindow::Refresh() {
    const PlayerCharacter* watched = PlayerCharacter::SpectateTarget();
    playerName = watched != nullptr ? NicknameOf(*watched) : "";
    network::NetworkManager* nm = network::NetworkManager::Main();
    const session::SessionBase* s = nm != nullptr ? nm->currentSession() : nullptr;
    exitOpen = (s != nullptr && s->finishedProgress) || exitOpenSeen_;
    generatorCountText = Tr("UI.Spectator.Generators",
                            {std::to_string(session::GameModeClassic::currentGeneratorCount),
                             std::to_string(session::GameModeClassic::generatorRequired)});
    const PlayerCharacter* me = LocalPlayer();
    statusShown = me != nullptr;
    // A character that is both dead and at its end counts as ended; only dead without end gives
    // the death text.
    status = me != nullptr
                 ? Tr(me->isDead() && !me->isEnd() ? "UI.Spectator.Dead" : "UI.Spectator.End")
                 : "";
}

void SpectatorWindow::Update() {
    const Input* in = core::InputManager::inputSource;
    SpectatorManager* sm = SpectatorManager::instance;
    // Without a manager the map and pause keys are skipped as well, not just the stepping.
    if (in == nullptr || sm == nullptr || Time::Main().frameCount == shownFrame_)
        return;
    // One step at most per frame; the next keys win when both directions are pressed together.
    if (in->GetKeyDown(Key::Right) || in->GetKeyDown(Key::D))
        sm->Next();
    else if (in->GetKeyDown(Key::Left) || in->GetKeyDown(Key::A))
        sm->Previous();
    // A separate chain, so a step and a window switch can happen in the same frame.
    if (WindowManager* m = ownerWindowManager()) {
        if (in->GetKeyDown(Key::M) && m->Find("minimap") != nullptr) {
            // Set before the switch, so the map already knows where to return when it opens.
            m->Find("minimap")->previousWindow = this;
            m->SwitchWindow("minimap");
        } else if (in->GetKeyDown(Key::Escape) && m->Find("pause") != nullptr) {
            m->Find("pause")->previousWindow = this;
            m->SwitchWindow("pause");
        }
    }
}

void SpectatorWindow::DrawWindow() {
    UiSystem* ui = UiSystem::Current();
    const float s = ui != nullptr ? ui->Scale() : 1.0f;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The pivot (0.5, 1) pins the middle of the window's bottom edge, so it grows upwards and to
    // both sides as its content changes.
    ImGui::SetNextWindowPos(
        ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y - 16.0f * s),
        ImGuiCond_Always, ImVec2(0.5f, 1.0f));
    ImGui::SetNextWindowBgAlpha(0.7f);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration |
                                   ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoFocusOnAppearing;
    if (ImGui::Begin("##spectate", nullptr, flags)) {
        if (statusShown)
            ImGui::TextColored(palette::ASH, "%s", status.c_str());
        InlineMark(exitOpen ? Signal::Exit : Signal::Generator);
        ImGui::TextColored(exitOpen ? SignalColourVec(Signal::Exit) : palette::BONE, "%s",
                           exitOpen ? Tr("UI.Spectator.Exit").c_str() : generatorCountText.c_str());
        SpectatorManager* sm = SpectatorManager::instance;
        const bool watching = PlayerCharacter::SpectateTarget() != nullptr;
        const ImVec2 b(150 * s, 0);
        // The button comes first in the condition so that it is drawn even without a manager; the
        // click then does nothing.
        if (NamedControls::Button("spectate.previous", Tr("UI.Spectator.Previous") + "  [A]", b,
                                  watching) &&
            sm != nullptr)
            sm->Previous();
        ImGui::SameLine();
        if (UiSystem* u = UiSystem::Current())
            ImGui::PushFont(u->HeadingFont());
        const std::string who =
            watching ? Tr("UI.Spectator.Watching", {playerName}) : Tr("UI.Spectator.Nobody");
        ImGui::TextColored(palette::BONE, "%s", who.c_str());
        // Tests the same condition as the push, so the font stack stays balanced.
        if (UiSystem::Current() != nullptr)
            ImGui::PopFont();
        ImGui::SameLine();
        if (NamedControls::Button("spectate.next", Tr("UI.Spectator.Next") + "  [D]", b,
                                  watching) &&
            sm != nullptr)
            sm->Next();
        if (NamedControls::Button("spectate.map", Tr("UI.Hud.Map") + "  [M]", b)) {
            if (WindowManager* m = ownerWindowManager(); m != nullptr && m->Find("minimap")) {
                m->Find("minimap")->previousWindow = this;
                m->SwitchWindow("minimap");
            }
        }
        ImGui::SameLine();
        if (NamedControls::Button("spectate.quit", Tr("UI.Hud.Quit"), b))
            PauseMenu::Exit();
    }
    // ImGui needs End after Begin even when Begin returned false, so it stands outside the block.
    ImGui::End();
}

}  // namespace hf::ui::hud
