#include "game/ui/menus/SettingsWindow.h"

#include <cmath>

#include <imgui.h>

#include "engine/core/GameObject.h"
#include "engine/i18n/Localization.h"
#include "engine/net/NetClient.h"
#include "engine/ui/Theme.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widgets.h"

#include "game/backend/RESTHandler.h"
#include "game/core/GameSettings.h"
#include "game/network/NetworkManager.h"
#include "game/ui/MenuText.h"
#include "game/ui/NamedControls.h"
#include "game/ui/menus/CustomMapWindow.h"
#include "game/ui/menus/MainMenuWindows.h"
#include "game/ui/menus/MenuLayout.h"
#include "game/ui/menus/PlayWindows.h"
#include "game/ui/minimap/MapThumbnails.h"
#include "game/ui/world/ParallaxEffect.h"

namespace hf::ui::menus {

namespace {
float Scale() {
    return UiSystem::Current() ? UiSystem::Current()->Scale() : 1.0f;
}
int Round(float v) {
    return static_cast<int>(std::lround(v));
}
}  // namespace

void SettingsWindow::Show() {
    WindowBase::Show();
    currentIndex = 0;
}

void SettingsWindow::SetSfxVolume(float v) {
    core::GameSettings::currentSettings.sfxVolume = Round(v);
    core::GameSettings::Save();
}

void SettingsWindow::SetAmbientVolume(float v) {
    core::GameSettings::currentSettings.ambVolume = Round(v);
    core::GameSettings::Save();
}

void SettingsWindow::SetAdditionalJoystick(bool on) {
    core::GameSettings::currentSettings.additionalJoystick = on;
    core::GameSettings::Save();
}

void SettingsWindow::SetLanguage(const std::string& code) {
    Localization* l = MenuLocalization();
    const Language* lang = l ? l->FindLanguage(code) : nullptr;
    if (!lang)
        return;
    const Language chosen = *lang;
    l->SetCurrentLanguage(chosen);
    core::GameSettings::currentSettings.language = chosen.ToSettingText();
    core::GameSettings::Save();
}

std::string SettingsWindow::SelectedLanguage() {
    const std::string code =
        LanguageSelectWindow::StoredCode(core::GameSettings::currentSettings.language);
    Localization* l = MenuLocalization();
    return (l && l->FindLanguage(code)) ? code : "";
}

void SettingsWindow::DrawWindow() {
    const float w = BeginPanel("##hf_settings", 520.0f);
    Heading(Tr("UI.Settings.Title"));
    ui::Tabs("##hf_settings_tabs",
             {Tr("UI.Settings.Sound"), Tr("UI.Settings.Controls"), Tr("UI.Settings.Language")},
             &currentIndex);
    ImGui::Spacing();
    core::GameSettings& gs = core::GameSettings::currentSettings;
    if (currentIndex == 0) {
        int sfx = gs.sfxVolume;
        if (ui::SliderInt(TrId("UI.Settings.Sfx", "set.sfx").c_str(), &sfx, 0, 100))
            SetSfxVolume(static_cast<float>(sfx));
        int amb = gs.ambVolume;
        if (ui::SliderInt(TrId("UI.Settings.Ambient", "set.amb").c_str(), &amb, 0, 100))
            SetAmbientVolume(static_cast<float>(amb));
    } else if (currentIndex == 1) {
        bool joy = gs.additionalJoystick;
        if (ui::Toggle(TrId("UI.Settings.Joystick", "set.joy").c_str(), &joy))
            SetAdditionalJoystick(joy);
        ImGui::TextColored(palette::ASH, "%s", Tr("UI.Settings.Keys").c_str());
    } else {
        const std::string selected = SelectedLanguage();
        if (Localization* l = MenuLocalization()) {
            for (const Language& lang : l->Languages()) {
                const bool on = lang.code == selected;
                if (on)
                    ImGui::PushStyleColor(ImGuiCol_Button, palette::BLOOD);
                if (NamedControls::Button("set.lang." + lang.code, lang.name, ImVec2(w, 0)))
                    SetLanguage(lang.code);
                if (on)
                    ImGui::PopStyleColor();
            }
        }
    }
    ImGui::Separator();
    const float third = (w - 2.0f * ImGui::GetStyle().ItemSpacing.x) / 3.0f;
    backend::RESTHandler* rest = backend::RESTHandler::Current();
    if (NamedControls::Button("set.discord", "Discord", ImVec2(third, 0), rest != nullptr) && rest)
        rest->OpenSocialLinkDiscord();
    ImGui::SameLine();
    if (NamedControls::Button("set.vk", "VK", ImVec2(third, 0), rest != nullptr) && rest)
        rest->OpenSocialLinkVK();
    ImGui::SameLine();
    if (NamedControls::Button("set.back", Tr("UI.Common.Back"), ImVec2(third, 0)))
        SwitchTo("mainmenu");
    EndPanel();
    (void)Scale;
}

bool WaitingRoomPanel::Visible() {
    network::NetworkManager* nm = network::NetworkManager::Main();
    if (!nm || nm->client().OfflineMode())
        return false;
    const net::Room* room = nm->client().CurrentRoom();
    session::SessionBase* session = nm->currentSession();
    return room && session && !session->hasStarted;
}

void WaitingRoomPanel::LateUpdate() {
    UiSystem* ui = UiSystem::Current();
    if (!ui || !ui->InFrame() || !Visible())
        return;
    network::NetworkManager* nm = network::NetworkManager::Main();
    const net::Room& room = *nm->client().CurrentRoom();
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x - 12.0f, vp->WorkPos.y + 12.0f),
                            ImGuiCond_Always, ImVec2(1.0f, 0.0f));
    ImGui::SetNextWindowBgAlpha(0.75f);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_AlwaysAutoResize;
    if (ImGui::Begin("##hf_waiting", nullptr, flags)) {
        ImGui::TextColored(palette::BONE, "%s", Tr("UI.Waiting.Title", {room.name}).c_str());
        ImGui::TextColored(palette::ASH, "%s",
                           Tr("UI.Waiting.Count", {std::to_string(room.players.size()),
                                                   std::to_string(room.maxPlayers)})
                               .c_str());
        ImGui::Separator();
        for (const auto& [id, p] : room.players) {
            std::string line = p.nickName;
            if (id == room.masterClientId)
                line += " " + Tr("UI.Waiting.Host");
            if (p.isLocal)
                line += " " + Tr("UI.Waiting.You");
            ImGui::TextUnformatted(line.c_str());
        }
        ImGui::Separator();
        ImGui::TextColored(palette::ASH, "%s", Tr("UI.Waiting.Hint").c_str());
    }
    ImGui::End();
}

namespace {
// A window of type W on a child object of root, hidden until the manager shows it.
template <typename W>
W& AddWindow(GameObject& root) {
    GameObject& go = GameObject::Create("Window", &root.transform());
    go.SetActive(false);
    W& w = go.AddComponent<W>();
    go.SetName("Window " + w.windowName);
    return w;
}
}  // namespace

WindowManager& BuildMenuWindows(GameObject& root) {
    auto& wm = root.AddComponent<WindowManager>();
    AddWindow<IntroWindow>(root);
    AddWindow<LanguageSelectWindow>(root);
    AddWindow<SplashWindow>(root);
    auto& mainMenu = AddWindow<MainMenuWindow>(root);
    auto& play = AddWindow<PlayWindow>(root);
    auto& multi = AddWindow<MultiplayerWindow>(root);
    auto& maps = AddWindow<CustomMapWindow>(root);
    auto& settings = AddWindow<SettingsWindow>(root);
    for (WindowBase* w : std::initializer_list<WindowBase*>{&play, &multi, &maps, &settings})
        w->previousWindow = &mainMenu;
    root.AddComponent<MenuDialogs>();
    // The maps' thumbnails shown by the play and custom map windows.
    root.AddComponent<minimap::MapThumbnailCache>();
    // The drifting background behind the menus.
    root.AddComponent<worldui::MenuBackgroundScene>();
    auto& menu = root.AddComponent<MainMenuWindowManager>();
    menu.windowManager = wm;
    return wm;
}

}  // namespace hf::ui::menus
