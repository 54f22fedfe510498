/*
 * Draws the settings panel and applies a change at once: a widget edits a local copy, a setter
 * writes it to the shared GameSettings::currentSettings, and Save follows, so there is no separate
 * apply step. Changing a key takes two steps, BeginRebind to choose the action and PressKey to
 * judge the key, with the pending action held in between. The waiting room panel draws on its own
 * from the network state, while the player is in an online room whose session has not started.
 * BuildMenuWindows puts the windows and their helper components on one root object and links the
 * way back to the main menu.
 */
#include "game/ui/menus/SettingsWindow.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include <imgui.h>

#include "engine/core/GameObject.h"
#include "engine/i18n/Localization.h"
#include "engine/input/Input.h"
#include "engine/net/NetClient.h"
#include "engine/ui/Theme.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widgets.h"

#include "game/backend/RESTHandler.h"
#include "game/core/GameSettings.h"
#include "game/input/InputManager.h"
#include "game/network/NetworkManager.h"
#include "game/ui/InterfaceScale.h"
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
// Falls back to 1 when no UI system exists, so sizes computed from it stay usable.
float Scale() {
    return UiSystem::Current() ? UiSystem::Current()->Scale() : 1.0f;
}
// Rounds to the nearest integer, halves away from zero: 49.5 gives 50, where a plain cast would
// give 49.
int Round(float v) {
    return static_cast<int>(std::lround(v));
}

// Keys a binding may take: the ones a keyboard reliably reports with a readable name.
constexpr Key BINDABLE_KEYS[] = {Key::A,         Key::B,          Key::C,
                                 Key::D,         Key::E,          Key::F,
                                 Key::G,         Key::H,          Key::I,
                                 Key::J,         Key::K,          Key::L,
                                 Key::M,         Key::N,          Key::O,
                                 Key::P,         Key::Q,          Key::R,
                                 Key::S,         Key::T,          Key::U,
                                 Key::V,         Key::W,          Key::X,
                                 Key::Y,         Key::Z,          Key::Alpha0,
                                 Key::Alpha9,    Key::Keypad0,    Key::Keypad1,
                                 Key::Keypad2,   Key::Keypad3,    Key::Keypad4,
                                 Key::Keypad5,   Key::Keypad6,    Key::Keypad7,
                                 Key::Keypad8,   Key::Keypad9,    Key::Left,
                                 Key::Right,     Key::Up,         Key::Down,
                                 Key::Space,     Key::Return,     Key::KeypadEnter,
                                 Key::Escape,    Key::Tab,        Key::Backspace,
                                 Key::Delete,    Key::Insert,     Key::Home,
                                 Key::End,       Key::PageUp,     Key::PageDown,
                                 Key::LeftShift, Key::RightShift, Key::RightControl,
                                 Key::LeftAlt,   Key::RightAlt,   Key::F1,
                                 Key::F2,        Key::F3,         Key::F4,
                                 Key::F5,        Key::F6,         Key::F7,
                                 Key::F8,        Key::F9,         Key::F10,
                                 Key::F11,       Key::F12};

// Keys with a fixed meaning in a match: the item slots 1-8 and the second sneak key.
bool FixedKey(Key k) {
    // The range test needs Alpha1 to Alpha8 to be consecutive in Key. BINDABLE_KEYS leaves all of
    // these keys out, so pressing one during a rebind in DrawWindow is ignored and the wait goes
    // on; the refusal in PressKey covers keys passed to it directly.
    return (k >= Key::Alpha1 && k <= Key::Alpha8) || k == Key::LeftControl;
}

// The action's name is part of the translation key, so renaming an action also needs its
// UI.Settings.Key entry renamed.
std::string ActionLabel(core::KeyAction a) {
    return Tr(std::string("UI.Settings.Key.") + core::KeyBindings::ActionName(a));
}
}  // namespace

// The window opens on the sound tab, whichever tab was left selected.
void SettingsWindow::Show() {
    WindowBase::Show();
    currentIndex = 0;
}

// No clamp is applied here; the 0 to 100 range is the one DrawWindow gives its slider. A drag
// calls this for each change the slider reports, and so saves each time.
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

void SettingsWindow::SetColourBlindPalette(bool on) {
    core::GameSettings::currentSettings.colourBlindPalette = on;
    core::GameSettings::Save();
}

void SettingsWindow::SetSoundCues(bool on) {
    core::GameSettings::currentSettings.soundCues = on;
    core::GameSettings::Save();
}

// AUTO_SCALE is a marker and not a percentage, so it is let through before the clamp, which could
// turn it into a fixed size. Other values are forced into MIN_SCALE to MAX_SCALE.
void SettingsWindow::SetInterfaceScale(int percent) {
    core::GameSettings::currentSettings.interfaceScale =
        percent == core::GameSettings::AUTO_SCALE
            ? percent
            : std::clamp(percent, core::GameSettings::MIN_SCALE, core::GameSettings::MAX_SCALE);
    core::GameSettings::Save();
}

// Switches the running localization first and then stores the choice. Without a localization, or
// with a code it does not know, nothing changes and nothing is saved.
void SettingsWindow::SetLanguage(const std::string& code) {
    Localization* l = MenuLocalization();
    const Language* lang = l ? l->FindLanguage(code) : nullptr;
    if (!lang)
        return;
    // Copied because the pointer refers to an entry found through the localization, which the next
    // call modifies; the text saved afterwards does not depend on that entry.
    const Language chosen = *lang;
    l->SetCurrentLanguage(chosen);
    core::GameSettings::currentSettings.language = chosen.ToSettingText();
    core::GameSettings::Save();
}

// Starts the wait for a key. KeyAction::Count in this field means that no rebind is pending, so
// choosing another action during a wait simply moves the wait to it.
void SettingsWindow::BeginRebind(core::KeyAction action) {
    rebinding = action;
    rebindMessage.clear();
}

// Settles a pending rebind with one key: cancelled, refused, swapped or bound. Does nothing if no
// rebind is pending.
void SettingsWindow::PressKey(Key key) {
    const core::KeyAction action = rebinding;
    if (action == core::KeyAction::Count)
        return;
    // Cleared before the key is judged, so every outcome below ends the wait; after a refusal the
    // player must choose the action again.
    rebinding = core::KeyAction::Count;
    rebindMessage.clear();
    // The cancel key normally abandons the rebind with no message. For Pause it goes on as an
    // ordinary key, since otherwise Pause could not be given that key here.
    if (key == core::KeyBindings::CANCEL_KEY && action != core::KeyAction::Pause)
        return;
    if (FixedKey(key)) {
        rebindMessage = Tr("UI.Settings.KeyRefused", {KeyName(key)});
        return;
    }
    core::KeyBindings& b = core::GameSettings::currentSettings.keyBindings;
    core::KeyAction other = core::KeyAction::Count;
    // On a swap, Rebind reports through `other` which action was affected, and the message names
    // it. A refusal returns before Save; the other two results reach it.
    switch (b.Rebind(action, key, &other)) {
        case core::RebindResult::Refused:
            rebindMessage = Tr("UI.Settings.KeyRefused", {KeyName(key)});
            return;
        case core::RebindResult::Swapped:
            rebindMessage = Tr("UI.Settings.KeySwapped", {KeyName(key), ActionLabel(other)});
            break;
        case core::RebindResult::Bound:
            break;
    }
    core::GameSettings::Save();
}

// Also drops a pending rebind, so a later key press cannot alter the restored defaults.
void SettingsWindow::ResetKeys() {
    rebinding = core::KeyAction::Count;
    rebindMessage.clear();
    core::GameSettings::currentSettings.keyBindings.ResetToDefaults();
    core::GameSettings::Save();
}

// Gives the stored language's code only if the localization knows it, and an empty string
// otherwise. DrawWindow uses it to mark the chosen button.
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
             {Tr("UI.Settings.Sound"), Tr("UI.Settings.Controls"), Tr("UI.Settings.Language"),
              Tr("UI.Settings.Access")},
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
        bool record = gs.recordMatches;
        if (ui::Toggle(TrId("UI.Settings.RecordMatches", "set.record").c_str(), &record)) {
            gs.recordMatches = record;
            core::GameSettings::Save();
        }
        // Polled before the buttons are drawn. A button clicked in this frame sets `rebinding`
        // further down, so key reading starts on the next frame and a key that activated the
        // button is not taken as the new binding.
        if (rebinding != core::KeyAction::Count) {
            if (const Input* in = core::InputManager::inputSource) {
                // One key is taken per frame: if two go down together, the one earlier in
                // BINDABLE_KEYS wins.
                for (Key k : BINDABLE_KEYS) {
                    if (in->GetKeyDown(k)) {
                        PressKey(k);
                        break;
                    }
                }
            }
        }
        ImGui::PushStyleColor(ImGuiCol_Text, palette::ASH);
        ImGui::TextWrapped("%s", Tr("UI.Settings.Keys").c_str());
        ImGui::PopStyleColor();
        // Two actions a row, each its name and its key's button.
        const core::KeyBindings& b = gs.keyBindings;
        // Two columns of width `half` with a gap between them. With w = 500, item spacing 8 and
        // scale 1, gap is 24 and half is 238; the right column starts at 262, and the key buttons
        // at 148 and 410.
        const float gap = ImGui::GetStyle().ItemSpacing.x * 3.0f;
        const float half = (w - gap) * 0.5f;
        const float keyWidth = 90.0f * Scale();
        for (std::size_t i = 0; i < core::KEY_ACTION_COUNT; ++i) {
            const auto a = static_cast<core::KeyAction>(i);
            // Built from the action's name and not its label, so the control keeps its identity
            // while the label changes to the key prompt.
            const std::string id = std::string("set.key.") + core::KeyBindings::ActionName(a);
            // Read once before the button, because a click changes `rebinding` between the colour
            // push and pop. Testing the field again there would unbalance the style stack.
            const bool waiting = rebinding == a;
            const float left = i % 2 == 0 ? 0.0f : half + gap;
            // Odd actions join the row of the even one before them. Even ones must skip this call,
            // since SameLine(0) means right after the previous item, not the left edge.
            if (i % 2 == 1)
                ImGui::SameLine(left);
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(ActionLabel(a).c_str());
            ImGui::SameLine(left + half - keyWidth);
            if (waiting)
                ImGui::PushStyleColor(ImGuiCol_Button, palette::BLOOD);
            const std::string label = waiting ? Tr("UI.Settings.PressKey") : b.Label(a);
            if (NamedControls::Button(id, label, ImVec2(keyWidth, 0)))
                BeginRebind(a);
            if (waiting)
                ImGui::PopStyleColor();
        }
        if (!rebindMessage.empty())
            ImGui::TextColored(palette::BONE, "%s", rebindMessage.c_str());
        if (NamedControls::Button("set.key.reset", Tr("UI.Settings.KeyReset"), ImVec2(w, 0)))
            ResetKeys();
    } else if (currentIndex == 3) {
        bool safe = gs.colourBlindPalette;
        if (ui::Toggle(TrId("UI.Settings.ColourBlind", "set.colourblind").c_str(), &safe))
            SetColourBlindPalette(safe);
        bool cues = gs.soundCues;
        if (ui::Toggle(TrId("UI.Settings.SoundCues", "set.soundcues").c_str(), &cues))
            SetSoundCues(cues);
        ImGui::Spacing();
        // The interface's size: Auto, then the fixed percentages, the chosen one marked.
        const float now = UiSystem::Current() != nullptr ? UiSystem::Current()->Scale() : 1.0f;
        ImGui::TextUnformatted(
            Tr("UI.Settings.Scale", {std::to_string(Round(now * 100.0f)) + " %"}).c_str());
        // One more than the fixed choices, for Auto at index 0; choice i is therefore CHOICES[i -
        // 1]. The widths share the row after the gaps: five buttons in w = 500 with spacing 8
        // would get (500 - 32) / 5 = 93.6 each.
        constexpr int COUNT = static_cast<int>(std::size(InterfaceScale::CHOICES)) + 1;
        const float gapX = ImGui::GetStyle().ItemSpacing.x;
        const float each = (w - gapX * static_cast<float>(COUNT - 1)) / static_cast<float>(COUNT);
        for (int i = 0; i < COUNT; ++i) {
            const int value = i == 0 ? core::GameSettings::AUTO_SCALE
                                     : InterfaceScale::CHOICES[static_cast<std::size_t>(i - 1)];
            // Kept in a local for the same reason as `waiting` above: SetInterfaceScale changes
            // the setting before the colour is popped.
            const bool on = gs.interfaceScale == value;
            if (i > 0)
                ImGui::SameLine();
            if (on)
                ImGui::PushStyleColor(ImGuiCol_Button, palette::BLOOD);
            const std::string id = i == 0 ? "set.scale.auto" : "set.scale." + std::to_string(value);
            const std::string label =
                i == 0 ? Tr("UI.Settings.ScaleAuto") : std::to_string(value) + "%";
            if (NamedControls::Button(id, label, ImVec2(each, 0)))
                SetInterfaceScale(value);
            if (on)
                ImGui::PopStyleColor();
        }
    } else {
        // The language tab has index 2 and is reached as the remaining case after 0, 1 and 3. The
        // order of the titles given to Tabs must match these tests.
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
    // Three buttons and two gaps fill the row: w = 500 with spacing 8 gives about 161 each.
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
}

// True in an online room whose session exists but has not started. LateUpdate relies on this
// having established that the manager and the room are not null.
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
    // ImGui calls are valid only inside a frame, so InFrame is tested before anything is drawn.
    // Visible comes last and guards the unchecked dereferences below.
    if (!ui || !ui->InFrame() || !Visible())
        return;
    network::NetworkManager* nm = network::NetworkManager::Main();
    const net::Room& room = *nm->client().CurrentRoom();
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The pivot (1, 0) places the window's top right corner at this point, so the panel grows left
    // and down as its contents change. In a work area 1920 wide starting at 0, its right edge
    // stays at 1908.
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
            // The suffixes are independent: a local player who is also the master client gets
            // both, host first.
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
    // ImGui requires End after Begin even when Begin returns false, so it stays outside the if.
    ImGui::End();
}

// Builds the menu on `root` and returns the window manager added there.
WindowManager& BuildMenuWindows(GameObject& root) {
    auto& wm = root.AddComponent<WindowManager>();
    root.AddComponent<InterfaceScale>();
    AddWindow<IntroWindow>(root);
    AddWindow<LanguageSelectWindow>(root);
    AddWindow<SplashWindow>(root);
    auto& mainMenu = AddWindow<MainMenuWindow>(root);
    auto& play = AddWindow<PlayWindow>(root);
    auto& multi = AddWindow<MultiplayerWindow>(root);
    auto& maps = AddWindow<CustomMapWindow>(root);
    auto& settings = AddWindow<SettingsWindow>(root);
    // These four windows get the main menu as their previous window. The intro, language
    // selection, splash and main menu windows are given none here.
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
