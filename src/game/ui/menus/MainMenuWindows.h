// The menu scene's start-up sequence and its first windows: intro, language choice, splash and
// the main menu itself.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

#include "game/ui/WindowBase.h"
#include "game/ui/menus/PlayWindows.h"

namespace hf::ui::menus {

// Runs the intro once per run of the application, then the language window; ShowMainMenu
// leads on to "mainmenu" through the transition.
class MainMenuWindowManager : public Component {
public:
    // Seconds the intro stays before the language window.
    static constexpr float INTRO_SECONDS = 5.0f;

    Ref<WindowManager> windowManager;
    // The intro has been shown in this run of the application.
    static bool shownIntro;
    // Set inside an authoring tool: no intro.
    bool insideAuthoringTool = false;

    // The manager of the current menu scene, or null.
    static MainMenuWindowManager* Current();
    // Transition, then the window "mainmenu".
    void ShowMainMenu();
    // Ends the intro now (its skip button).
    void SkipIntro();
    // True while the intro's timer runs.
    bool InIntro() const { return introLeft_ >= 0.0f; }

    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void ShowLanguage();
    float introLeft_ = -1.0f;
};

class IntroWindow : public WindowBase {
public:
    IntroWindow() { windowName = "intro"; }

protected:
    void DrawWindow() override;
};

// Asks for the language at the first start; afterwards applies the stored one silently.
class LanguageSelectWindow : public WindowBase {
public:
    LanguageSelectWindow() { windowName = "lang"; }
    // The splash window was shown in this run.
    static bool shownSplash;

    // "en" or "ru": makes the language current, stores name|code, saves; then the splash once.
    void SwitchLanguage(const std::string& key);
    // The language code of a stored setting: "name|code" or a bare code (older form); "" when
    // none is stored.
    static std::string StoredCode(const std::string& setting);
    // True while the window waits for a choice.
    bool Waiting() const { return waiting_; }

    void Show() override;

protected:
    void DrawWindow() override;

private:
    void Proceed();
    bool waiting_ = false;
    bool decided_ = false;
};

class SplashWindow : public WindowBase {
public:
    SplashWindow() { windowName = "splash"; }
    static constexpr float SPLASH_SECONDS = 2.0f;
    void Show() override;
    void Update() override;

protected:
    void DrawWindow() override;

private:
    float left_ = 0.0f;
    bool done_ = false;
};

class MainMenuWindow : public WindowBase {
public:
    MainMenuWindow() { windowName = "mainmenu"; }
    // "Not yet available in this build." with OK only.
    void ShowDemoMessage();
    // Quits the application.
    void ExitGame();
    PlayerNameEditor nameEditor;
    void Show() override;

protected:
    void DrawWindow() override;
};

}  // namespace hf::ui::menus
