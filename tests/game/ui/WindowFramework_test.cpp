/*
 * Checks windows, screen transitions and the loading screen while frames are stepped by hand. A
 * window manager collects the windows beneath it in its first frame, initializes them, and from
 * then on shows or hides them by name. Transitions advance with the frames and run a callback on
 * the way, and the loading bar eases toward the progress reported so far. Each test makes its
 * Application before creating any objects.
 */
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"

#include "game/ui/FadeScreen.h"
#include "game/ui/MessageDialog.h"
#include "game/ui/WindowBase.h"

namespace hf::ui {
namespace {

// Counts the calls instead of setting flags, so a window initialized twice is noticed. The name is
// set in the constructor, before the manager can collect the window.
class NamedWindow : public WindowBase {
public:
    explicit NamedWindow(std::string name) { windowName = std::move(name); }
    int initialized = 0;
    int disposed = 0;
    void Initialize() override { ++initialized; }
    void Dispose() override { ++disposed; }
};

// Puts a manager on a root object and one window per name beneath it. The raw pointers own nothing
// and are useless once the root is destroyed. As the first member, app exists before the
// constructor body creates objects.
struct Fixture {
    Application app;
    GameObject* root = nullptr;
    WindowManager* manager = nullptr;
    std::vector<NamedWindow*> windows;

    explicit Fixture(const std::vector<std::string>& names, std::string defaultWindow = "") {
        root = &GameObject::Create("Windows");
        manager = &root->AddComponent<WindowManager>();
        // Must be set before the first frame, in which the manager shows the default window.
        manager->defaultWindow = std::move(defaultWindow);
        for (const std::string& n : names) {
            GameObject& go = GameObject::Create(n, &root->transform());
            windows.push_back(&go.AddComponent<NamedWindow>(n));
        }
        app.RunFrame();  // the manager's first frame collects the windows
    }
    std::vector<bool> Shown() const {
        std::vector<bool> out;
        for (NamedWindow* w : windows)
            out.push_back(w->IsShown());
        return out;
    }
};

TEST(WindowManager, SwitchShowsOneWindowAndShowOverlays) {
    Fixture f({"MainMenu", "lang", "intro"}, "intro");
    EXPECT_EQ(f.Shown(), (std::vector<bool>{false, false, true})) << "the default window only";
    for (NamedWindow* w : f.windows) {
        EXPECT_EQ(w->initialized, 1);
        EXPECT_EQ(w->ownerWindowManager(), f.manager);
    }
    // An overlay leaves the others as they are.
    f.manager->ShowWindow("LANG");
    EXPECT_EQ(f.Shown(), (std::vector<bool>{false, true, true}));
    // Names are compared ignoring case; switching hides every other window.
    f.manager->SwitchWindow("mainmenu");
    EXPECT_EQ(f.Shown(), (std::vector<bool>{true, false, false}));
    // The cast selects the overload that takes a window; passing null hides all of them.
    f.manager->SwitchWindow(static_cast<WindowBase*>(nullptr));
    EXPECT_EQ(f.Shown(), (std::vector<bool>{false, false, false}));
    EXPECT_THROW(f.manager->SwitchWindow("nowhere"), std::out_of_range);
    EXPECT_THROW(f.manager->ShowWindow("nowhere"), std::out_of_range);
    // Back returns to the window set as the previous one.
    f.windows[1]->previousWindow = f.windows[2];
    f.manager->SwitchWindow("lang");
    f.windows[1]->Back();
    EXPECT_EQ(f.Shown(), (std::vector<bool>{false, false, true}));
}

TEST(WindowManager, TwoWindowsOfOneNameAreRefused) {
    Application app;
    GameObject& root = GameObject::Create("Windows");
    auto& manager = root.AddComponent<WindowManager>();
    GameObject::Create("a", &root.transform()).AddComponent<NamedWindow>("Pause");
    GameObject::Create("b", &root.transform()).AddComponent<NamedWindow>("pause");
    // Since names are compared ignoring case, "Pause" and "pause" would both answer to one lookup.
    // Collect is called directly, so the exception reaches the test without passing through a
    // frame.
    EXPECT_THROW(manager.Collect(), std::logic_error);
}

TEST(WindowManager, TheStoredInstanceIsClearedWithItsScene) {
    Fixture f({"a"});
    EXPECT_EQ(WindowManager::instance(), f.manager);
    // From here on f.root, f.manager and the window pointers must not be used; the check below
    // reads the stored instance alone.
    Destroy(*f.root);
    f.app.RunFrame();
    EXPECT_EQ(WindowManager::instance(), nullptr) << "a destroyed manager must not dangle";
}

// A fade runs its callback once, halfway, and ends after its duration whatever the frame rate.
TEST(FadeScreen, CallbackRunsOnceHalfwayAtAnyFrameRate) {
    for (float fps : {30.0f, 60.0f, 240.0f}) {
        Application app;
        auto& fade = GameObject::Create("Fade").AddComponent<FadeScreen>();
        fade.duration = 1.0f;
        int calls = 0;
        float at = -1.0f;
        double elapsed = 0.0;
        // Elapsed grows after a frame has run, so the recorded time lags by up to one frame. The
        // tolerance of one and a half frames allows for that, 0.05 s at 30 fps.
        fade.Play([&] {
            ++calls;
            at = static_cast<float>(elapsed);
        });
        const float dt = 1.0f / fps;
        int frames = 0;
        // The frame limit keeps a fade that never ends from hanging the test.
        while (fade.Active() && frames < 10000) {
            app.RunFrame(dt);
            elapsed += dt;
            ++frames;
        }
        EXPECT_EQ(calls, 1) << fps;
        EXPECT_NEAR(at, 0.5f, dt * 1.5f) << fps;
        EXPECT_NEAR(static_cast<float>(elapsed), 1.0f, dt * 1.5f) << fps << " fps";
    }
    // The screen is fully covered at the midpoint, the moment the callback runs, and clear at both
    // ends.
    EXPECT_FLOAT_EQ(FadeScreen::Alpha(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(FadeScreen::Alpha(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(FadeScreen::Alpha(1.0f), 0.0f);
}

TEST(FadeScreen, ANewFadeRunsThePendingCallbackFirst) {
    Application app;
    auto& fade = GameObject::Create("Fade").AddComponent<FadeScreen>();
    std::vector<int> order;
    fade.Play([&] { order.push_back(1); });
    app.RunFrame(0.1f);
    // The first fade is still waiting for its midpoint. Play runs the old callback before it
    // returns, so no work handed to a fade is lost; the check follows without a frame in between.
    fade.Play([&] { order.push_back(2); });
    EXPECT_EQ(order, std::vector<int>{1});
    for (int i = 0; i < 20; ++i)
        app.RunFrame(0.1f);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(VHSTransition, MidpointCallbackRunsOnce) {
    Application app;
    auto& vhs = GameObject::Create("VHS").AddComponent<VHSTransition>();
    int calls = 0;
    vhs.Play([&] { ++calls; });
    for (int i = 0; i < 100; ++i)
        app.RunFrame(1.0f / 60.0f);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(vhs.Active());
    // Once the transition is over, firing the event by hand must not run the callback a second
    // time.
    vhs.DoEvent();
    EXPECT_EQ(calls, 1);
}

// Reports add up and the bar eases toward them without overshooting or jumping.
TEST(LoadingScreenDialog, BarEasesTowardTheSumOfTheReports) {
    Application app;
    auto& dialog = GameObject::Create("Loading").AddComponent<LoadingScreenDialog>();
    dialog.OnProgress(30);
    dialog.OnProgress(30);
    // Reports are percentages that add up, while the fill runs from 0 to 1: 30 + 30 becomes a
    // target of 0.6.
    EXPECT_FLOAT_EQ(dialog.progress, 60.0f);
    float last = dialog.loadingFill;
    dialog.Ease(1.0f / 60.0f);
    // One 60 fps frame covers a sixth of the way.
    EXPECT_NEAR(dialog.loadingFill, 0.6f / 6.0f, 1e-5f);
    // Two seconds of frames, each closing a sixth of what remains, leave a gap far smaller than
    // the tolerance checked afterwards.
    for (int i = 0; i < 120; ++i) {
        dialog.Ease(1.0f / 60.0f);
        EXPECT_GE(dialog.loadingFill, last);
        EXPECT_LE(dialog.loadingFill, 0.6f + 1e-6f);
        last = dialog.loadingFill;
    }
    EXPECT_NEAR(dialog.loadingFill, 0.6f, 1e-3f);
    // A long frame does not overshoot either.
    dialog.OnProgress(40);
    // At the same rate, ten times the frame time, 5 s would give a step of 50 times the gap. The
    // step has to be limited to the whole gap for the bar to stop at 1.
    dialog.Ease(5.0f);
    EXPECT_FLOAT_EQ(dialog.loadingFill, 1.0f);
}

TEST(LoadingScreenDialog, TipsComeFromTheCurrentLanguageOrNothing) {
    Application app;
    auto& dialog = GameObject::Create("Loading").AddComponent<LoadingScreenDialog>();
    // The tips are already there once the component has been added, so this needs the shipped
    // files within reach of the test.
    ASSERT_FALSE(dialog.loadingTipsTexts.empty()) << "the shipped tips files were not read";
    // Without the Engine the language is English.
    const std::string tip = dialog.PickTip();
    EXPECT_FALSE(tip.empty());
    EXPECT_NE(tip.front(), ' ');
    // A carriage return would be left over from files with Windows line endings.
    EXPECT_NE(tip.back(), '\r') << "tips are trimmed";
    dialog.loadingTipsTexts.clear();
    EXPECT_EQ(dialog.PickTip(), "");
}

}  // namespace
}  // namespace hf::ui
