// The persistent message box, the busy indicator of slow requests and connections, and the
// world loading screen with its tips and eased bar.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/ui/Widgets.h"

namespace hf::ui {

class MessageDialog : public Component {
public:
    ui::ModalDialog dialog{"##hf_message"};

    // The dialog of Engine::main, or null.
    static MessageDialog* Current();
    // Shows `message` on the persistent dialog (the log only without one): OK runs a1 and
    // closes; Cancel is offered only when !okOnly and runs a2. A new Show replaces the message
    // and the callbacks.
    static void Show(const std::string& message, std::function<void()> a1 = {}, bool okOnly = true,
                     std::function<void()> a2 = {});
    // Shows `message` with "Retry", which runs `retry`, and "Leave", which runs `leave`; both
    // close it.
    static void ShowRetry(const std::string& message, std::function<void()> retry,
                          std::function<void()> leave);
    // Closes the persistent dialog without running a callback.
    static void Hide();
    // The message shown (open or not) last.
    static const std::string& LastMessage();

    void LateUpdate() override;
};

// A small panel with a spinner that blocks the interface while its object is active.
class BusyIndicator : public Component {
public:
    // Localisation key of the text beside the spinner.
    std::string textKey = "UI.Busy.Loading";
    void LateUpdate() override;
};

// The busy indicator that the backend client shows around its slow requests.
class LoadingScreenGenericDialog : public Component {
public:
    // The panel shown while busy (its object is activated and deactivated).
    Ref<GameObject> mainTransform;

    // The current instance (the newest; a new one destroys the previous one's object).
    static LoadingScreenGenericDialog* main();
    static void Show();
    static void Hide();

    void Awake() override;
    void OnDestroy() override;

private:
    static Ref<LoadingScreenGenericDialog> main_;
};

// The world loading screen of the game scene.
class LoadingScreenDialog : public Component {
public:
    // One language's tips, one per line.
    struct LoadingTipsTextData {
        std::string language;
        std::vector<std::string> lines;
    };

    std::vector<LoadingTipsTextData> loadingTipsTexts;
    // Reported progress, percent (reports add up).
    float progress = 0.0f;
    // The bar's fill 0..1, easing toward progress / 100.
    float loadingFill = 0.0f;
    // The tip shown.
    std::string tipsText;
    // The panel is shown.
    bool shown = false;

    // Reads the tips files of the locale folder (tips/<code>.txt) when none were set.
    void Awake() override;
    void OnDestroy() override;
    void Update() override;
    void LateUpdate() override;

    // Loading started: transition, then at its midpoint a tip, the panel, progress 0.
    void OnStart();
    // A progress report of x percent.
    void OnProgress(int x);
    // Loading ended (either way): transition, panel hidden at its midpoint.
    void OnEnd();
    // Eases the fill toward progress / 100 by frame time × 10.
    void Ease(float deltaSeconds);
    // One line of the current language's tips, trimmed ("" when there is none).
    std::string PickTip() const;

private:
    SubscriptionSet subs_;
};

}  // namespace hf::ui
