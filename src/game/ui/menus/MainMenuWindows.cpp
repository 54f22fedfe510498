/*
 * Carries the player from the start of the menu scene to the main menu. Start fades to the intro,
 * or straight to the language window when the intro is not due; the language window leads to the
 * splash once per run, and from there or directly to ShowMainMenu. The windows reach the manager
 * through Current(), which Start sets and OnDestroy clears, so they test it for null. Timers count
 * down in Update while the drawing functions rebuild their ImGui windows per frame, and flags such
 * as decided_ and done_ keep a step from being taken twice.
 */
#include "game/ui/menus/MainMenuWindows.h"

#include <cmath>

#include <imgui.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/i18n/Localization.h"
#include "engine/ui/Theme.h"
#include "engine/ui/UiSystem.h"

#include "game/core/GameSettings.h"
#include "game/ui/FadeScreen.h"
#include "game/ui/MenuText.h"
#include "game/ui/MessageDialog.h"
#include "game/ui/NamedControls.h"
#include "game/ui/menus/MenuLayout.h"
#include "game/ui/menus/PlayWindows.h"

namespace hf::ui::menus {

// Both flags outlive the menu scene, so coming back to it in the same run passes over the intro
// and the splash.
bool MainMenuWindowManager::shownIntro = false;
bool LanguageSelectWindow::shownSplash = false;

namespace {
Ref<MainMenuWindowManager> gCurrentMenu;
constexpr float BUTTON_WIDTH = 320.0f;

float Scale() {
    return UiSystem::Current() ? UiSystem::Current()->Scale() : 1.0f;
}
}  // namespace

MainMenuWindowManager* MainMenuWindowManager::Current() {
    return gCurrentMenu.Get();
}

// Registers the manager before testing for a window manager, so Current() finds it even when there
// are no windows to show.
void MainMenuWindowManager::Start() {
    gCurrentMenu = this;
    WindowManager* wm = windowManager.Get();
    if (!wm)
        return;
    wm->Collect();
    // The fade outlives the scene: its callbacks hold weak handles.
    Ref<MainMenuWindowManager> self = this;
    if (shownIntro || insideAuthoringTool) {
        FadeScreen::Show([self] {
            if (MainMenuWindowManager* m = self.Get())
                m->ShowLanguage();
        });
        return;
    }
    // Set on this path alone: a start inside the authoring tool leaves the flag as it was.
    shownIntro = true;
    Ref<WindowManager> windows = wm;
    FadeScreen::Show([windows] {
        if (WindowManager* w = windows.Get())
            w->SwitchWindow("intro");
    });
    // From here InIntro() is true and Update counts down; the count does not wait for the fade's
    // callback.
    introLeft_ = INTRO_SECONDS;
}

// A negative introLeft_ means that no intro is running. Unscaled time keeps a changed time scale
// from stretching the intro. At exactly 0 the intro still counts as running, and the next frame
// that adds time ends it.
void MainMenuWindowManager::Update() {
    if (introLeft_ < 0.0f)
        return;
    introLeft_ -= Application::Require().time.unscaledDeltaTime;
    if (introLeft_ < 0.0f)
        SkipIntro();
}

void MainMenuWindowManager::SkipIntro() {
    // Set before the fade starts: Update stops counting and InIntro() turns false, which removes
    // the skip button, so neither can start a second fade.
    introLeft_ = -1.0f;
    Ref<MainMenuWindowManager> self = this;
    FadeScreen::Show([self] {
        if (MainMenuWindowManager* m = self.Get())
            m->ShowLanguage();
    });
}

void MainMenuWindowManager::ShowLanguage() {
    // ShowWindow rather than SwitchWindow, so that the intro window stays behind as the dark
    // background.
    if (WindowManager* wm = windowManager.Get())
        wm->ShowWindow("lang");
}

void MainMenuWindowManager::ShowMainMenu() {
    Ref<WindowManager> windows = windowManager;
    VHSTransition::Show([windows] {
        if (WindowManager* wm = windows.Get())
            wm->SwitchWindow("mainmenu");
    });
}

void MainMenuWindowManager::OnDestroy() {
    // The manager of a following scene may already have registered itself; its entry has to stay.
    if (gCurrentMenu.Get() == this)
        gCurrentMenu.Reset();
}

void IntroWindow::DrawWindow() {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.0f, 0.0f, 0.0f, 1.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    // NoBringToFrontOnFocus keeps a click on this full-screen window from lifting it over the
    // language window.
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoBringToFrontOnFocus;
    MainMenuWindowManager* menu = MainMenuWindowManager::Current();
    // Once the language window lies over it, the intro is only the dark behind it.
    const bool running = menu && menu->InIntro();
    if (ImGui::Begin("##hf_intro", nullptr, flags) && running) {
        const float w = vp->Size.x;
        ImGui::SetCursorPosY(vp->Size.y * 0.36f);
        ImGui::SetCursorPosX(0.0f);
        GameTitle(w);
        const std::string line = Tr("UI.Intro.Line");
        ImGui::SetCursorPosX((w - ImGui::CalcTextSize(line.c_str()).x) * 0.5f);
        ImGui::TextColored(palette::ASH, "%s", line.c_str());
        // At scale 1 on a 1280 by 720 screen the button starts at (1140, 660) and is 110 wide,
        // which leaves 30 pixels free to its right.
        ImGui::SetCursorPos(ImVec2(w - 140.0f * Scale(), vp->Size.y - 60.0f * Scale()));
        if (NamedControls::Button("intro.skip", Tr("UI.Intro.Skip"), ImVec2(110.0f * Scale(), 0))) {
            menu->SkipIntro();
        }
    }
    ImGui::End();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
}

// Cuts at the first bar: "English|en" gives "en", while "en" has no bar and comes back unchanged,
// as does an empty setting.
std::string LanguageSelectWindow::StoredCode(const std::string& setting) {
    const auto bar = setting.find('|');
    return bar == std::string::npos ? setting : setting.substr(bar + 1);
}

// Decides between asking and applying. An empty or unknown code makes the window wait for a
// choice; a known one is applied here, and the first DrawWindow then moves on through Proceed.
void LanguageSelectWindow::Show() {
    WindowBase::Show();
    decided_ = false;
    const std::string code = StoredCode(core::GameSettings::currentSettings.language);
    Localization* l = MenuLocalization();
    if (code.empty() || !l || !l->FindLanguage(code)) {
        waiting_ = true;
        return;
    }
    waiting_ = false;
    l->SetCurrentLanguage(code);
    Log::Info("LANGUAGE: " + l->CurrentLanguage().ToSettingText());
}

void LanguageSelectWindow::SwitchLanguage(const std::string& key) {
    Localization* l = MenuLocalization();
    if (!l || (key != "en" && key != "ru"))
        return;
    // The language has to be current before the setting is written, because the stored text is
    // taken from CurrentLanguage().
    l->SetCurrentLanguage(key);
    core::GameSettings::currentSettings.language = l->CurrentLanguage().ToSettingText();
    core::GameSettings::Save();
    waiting_ = false;
    Proceed();
}

// DrawWindow calls this in each frame in which the window is not waiting, so decided_ limits the
// step to once per Show; without it the transition would be started again and again until the
// window is gone.
void LanguageSelectWindow::Proceed() {
    if (decided_)
        return;
    decided_ = true;
    WindowManager* wm = ownerWindowManager();
    if (!shownSplash) {
        shownSplash = true;
        if (wm)
            wm->SwitchWindow("splash");
        return;
    }
    if (MainMenuWindowManager* m = MainMenuWindowManager::Current())
        m->ShowMainMenu();
}

void LanguageSelectWindow::DrawWindow() {
    if (!waiting_) {
        Proceed();
        return;
    }
    const float w = BeginPanel("##hf_lang", 360.0f);
    Heading(Tr("UI.Language.Choose"));
    ImGui::Spacing();
    // The names are literal, not translated, so they read the same whatever language is current.
    if (NamedControls::Button("lang.en", "English", ImVec2(w, 0)))
        SwitchLanguage("en");
    if (NamedControls::Button("lang.ru", "Русский", ImVec2(w, 0)))
        SwitchLanguage("ru");
    EndPanel();
}

void SplashWindow::Show() {
    WindowBase::Show();
    left_ = SPLASH_SECONDS;
    done_ = false;
}

// The splash ends by this timer or by its button, whichever comes first; both set done_, so the
// transition starts once.
void SplashWindow::Update() {
    if (done_)
        return;
    left_ -= Application::Require().time.unscaledDeltaTime;
    if (left_ <= 0.0f) {
        done_ = true;
        if (MainMenuWindowManager* m = MainMenuWindowManager::Current())
            m->ShowMainMenu();
    }
}

void SplashWindow::DrawWindow() {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    ImGui::SetNextWindowBgAlpha(0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    const ImGuiWindowFlags flags =
        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::Begin("##hf_splash", nullptr, flags)) {
        const float w = vp->Size.x;
        ImGui::SetCursorPosY(vp->Size.y * 0.4f);
        const std::string line = Tr("UI.Splash.Tagline");
        ImGui::SetCursorPosX((w - ImGui::CalcTextSize(line.c_str()).x) * 0.5f);
        ImGui::TextColored(palette::BONE, "%s", line.c_str());
        ImGui::SetCursorPosX((w - 160.0f * Scale()) * 0.5f);
        // The button is evaluated before done_, so it is still drawn while the transition runs; a
        // click then has no effect.
        if (NamedControls::Button("splash.continue", Tr("UI.Splash.Continue"),
                                  ImVec2(160.0f * Scale(), 0)) &&
            !done_) {
            done_ = true;
            if (MainMenuWindowManager* m = MainMenuWindowManager::Current())
                m->ShowMainMenu();
        }
    }
    ImGui::End();
    ImGui::PopStyleVar();
}

void MainMenuWindow::ShowDemoMessage() {
    MessageDialog::Show(Tr("UI.Menu.NotAvailable"));
}

void MainMenuWindow::ExitGame() {
    if (Application* app = Application::Current())
        app->Quit();
}

// Drops a name edit left open on the last visit and loads the stored name again.
void MainMenuWindow::Show() {
    WindowBase::Show();
    nameEditor.editing = false;
    nameEditor.Refresh();
}

void MainMenuWindow::DrawWindow() {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The title stands on its own above the panel, drawn at the title font's size.
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x, vp->WorkPos.y + vp->WorkSize.y * 0.08f));
    ImGui::SetNextWindowSize(ImVec2(vp->WorkSize.x, 0.0f));
    ImGui::SetNextWindowBgAlpha(0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    // NoInputs lets the mouse pass through this full-width window to whatever lies under it.
    if (ImGui::Begin("##hf_title", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize)) {
        GameTitle(ImGui::GetContentRegionAvail().x);
        const std::string tag = Tr("UI.Menu.Tagline");
        ImGui::SetCursorPosX((vp->WorkSize.x - ImGui::CalcTextSize(tag.c_str()).x) * 0.5f);
        ImGui::TextColored(palette::ASH, "%s", tag.c_str());
    }
    ImGui::End();
    ImGui::PopStyleVar();

    const float w = BeginPanel("##hf_mainmenu", BUTTON_WIDTH + 40.0f, 0.62f);
    nameEditor.Draw();
    ImGui::Separator();
    ImGui::Spacing();
    const ImVec2 button(w, 0.0f);
    if (NamedControls::Button("mainmenu.play", Tr("UI.Menu.Play"), button))
        SwitchTo("play");
    if (NamedControls::Button("mainmenu.custommaps", Tr("UI.Menu.CustomMaps"), button))
        SwitchTo("custommaps");
    if (NamedControls::Button("mainmenu.settings", Tr("UI.Menu.Settings"), button))
        SwitchTo("settings");
    ImGui::Spacing();
    if (NamedControls::Button("mainmenu.quit", Tr("UI.Menu.Quit"), button))
        ExitGame();
    EndPanel();
}

}  // namespace hf::ui::menus
