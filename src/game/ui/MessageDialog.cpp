/*
 * Holds the persistent message box, the spinner panel and the world loading screen, all drawn from
 * LateUpdate inside an interface frame. The message box is reached through static calls that find
 * it on Engine::main, while the generic busy dialog registers itself in main_ and merely switches
 * its panel object on and off. The loading screen is driven by WorldLoader's events: start and end
 * change its state at the midpoint of a VHSTransition, progress reports add up, and Update eases
 * the bar toward their sum.
 */
#include "game/ui/MessageDialog.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <random>

#include <imgui.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Strings.h"
#include "engine/i18n/Localization.h"
#include "engine/ui/Theme.h"
#include "engine/ui/UiSystem.h"

#include "game/backend/RESTHandler.h"
#include "game/core/Engine.h"
#include "game/ui/FadeScreen.h"
#include "game/ui/MenuText.h"
#include "game/ui/WindowBase.h"
#include "game/world/WorldLoader.h"

namespace hf::ui {

namespace {
// Kept outside the component so that LastMessage also works when no dialog exists to show the
// text.
std::string gLastMessage;

bool InUiFrame() {
    UiSystem* ui = UiSystem::Current();
    return ui && ui->InFrame();
}

}  // namespace

MessageDialog* MessageDialog::Current() {
    core::Engine* e = core::Engine::main;
    return e ? dynamic_cast<MessageDialog*>(e->messageDialog.Get()) : nullptr;
}

void MessageDialog::Show(const std::string& message, std::function<void()> a1, bool okOnly,
                         std::function<void()> a2) {
    gLastMessage = message;
    Log::Info("MESSAGE: " + message);
    if (MessageDialog* d = Current()) {
        // ShowRetry puts its own labels on this same dialog; without clearing them a plain message
        // shown afterwards would still carry "Retry" and "Leave".
        d->dialog.okLabel.clear();
        d->dialog.cancelLabel.clear();
        d->dialog.Show(message, std::move(a1), okOnly, std::move(a2));
    }
}

void MessageDialog::ShowRetry(const std::string& message, std::function<void()> retry,
                              std::function<void()> leave) {
    gLastMessage = message;
    Log::Info("MESSAGE: " + message);
    if (MessageDialog* d = Current()) {
        d->dialog.okLabel = Tr("UI.Connection.Retry");
        d->dialog.cancelLabel = Tr("UI.Connection.Leave");
        // okOnly is false because "Leave" is the dialog's Cancel button under another label.
        d->dialog.Show(message, std::move(retry), false, std::move(leave));
    }
}

void MessageDialog::Hide() {
    if (MessageDialog* d = Current())
        d->dialog.Hide();
}

const std::string& MessageDialog::LastMessage() {
    return gLastMessage;
}

void MessageDialog::LateUpdate() {
    if (InUiFrame())
        dialog.Draw();
}

void BusyIndicator::LateUpdate() {
    if (!InUiFrame())
        return;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // A full-screen window without a background takes the clicks meant for what lies below.
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    ImGui::SetNextWindowBgAlpha(0.45f);
    const ImGuiWindowFlags flags =
        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;
    // Requested on each frame so that a window opened or focused meanwhile does not stay in front
    // and take the input.
    ImGui::SetNextWindowFocus();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushID(this);
    if (ImGui::Begin("##hf_busy", nullptr, flags)) {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const ImVec2 c(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f);
        const float r = 18.0f * (UiSystem::Current() ? UiSystem::Current()->Scale() : 1.0f);
        const float t = static_cast<float>(ImGui::GetTime());
        for (int i = 0; i < 8; ++i) {
            // Eight dots 0.785 radians apart (an eighth of a turn) circle at 6 radians a second,
            // roughly one turn. Alpha climbs from 40 for the first to 222 for the last, which
            // makes the last look like the head of a trail.
            const float a = t * 6.0f + static_cast<float>(i) * 0.785f;
            const int alpha = 40 + i * 26;
            dl->AddCircleFilled(ImVec2(c.x + std::cos(a) * r, c.y + std::sin(a) * r), r * 0.18f,
                                IM_COL32(200, 40, 40, alpha));
        }
        std::string text = Tr(textKey);
        // A download of known size (a room's map, say) shows how far it has come.
        const backend::RESTHandler* rest = backend::RESTHandler::Current();
        // Without a backend client or a known size there is no value and the text stays bare;
        // 0.426 adds " 43%".
        if (const std::optional<double> done = rest ? rest->BusyProgress() : std::nullopt)
            text += " " + std::to_string(std::lround(*done * 100.0)) + "%";
        const ImVec2 size = ImGui::CalcTextSize(text.c_str());
        dl->AddText(ImVec2(c.x - size.x * 0.5f, c.y + r * 1.8f), IM_COL32(220, 212, 200, 255),
                    text.c_str());
    }
    // ImGui wants End after Begin whatever Begin returned, so it stands outside the condition.
    ImGui::End();
    ImGui::PopID();
    ImGui::PopStyleVar();
}

Ref<LoadingScreenGenericDialog> LoadingScreenGenericDialog::main_;

LoadingScreenGenericDialog* LoadingScreenGenericDialog::main() {
    return main_.Get();
}

void LoadingScreenGenericDialog::Awake() {
    if (LoadingScreenGenericDialog* old = main_.Get(); old && old != this)
        Destroy(old->gameObject());
    // Taking over the slot here works together with the comparison in OnDestroy: when the replaced
    // instance is destroyed it finds another one registered and leaves main_ alone.
    main_ = this;
    if (GameObject* panel = mainTransform.Get())
        panel->SetActive(false);
}

void LoadingScreenGenericDialog::OnDestroy() {
    if (main_.Get() == this)
        main_.Reset();
}

void LoadingScreenGenericDialog::Show() {
    if (LoadingScreenGenericDialog* m = main_.Get()) {
        if (GameObject* panel = m->mainTransform.Get())
            panel->SetActive(true);
    }
}

void LoadingScreenGenericDialog::Hide() {
    if (LoadingScreenGenericDialog* m = main_.Get()) {
        if (GameObject* panel = m->mainTransform.Get())
            panel->SetActive(false);
    }
}

void LoadingScreenDialog::Awake() {
    if (loadingTipsTexts.empty()) {
        const auto folder = Localization::DefaultFolder() / "tips";
        for (const char* code : {"en", "ru"}) {
            std::ifstream in(folder / (std::string(code) + ".txt"));
            // A language without a tips file gets no entry, and PickTip then returns an empty text
            // for it.
            if (!in)
                continue;
            LoadingTipsTextData data{code, {}};
            std::string line;
            while (std::getline(in, line)) {
                // Blank lines are dropped so that they can't be drawn as an empty tip; the others
                // are stored as read and trimmed in PickTip.
                if (!Trim(line).empty())
                    data.lines.push_back(line);
            }
            loadingTipsTexts.push_back(std::move(data));
        }
    }
    // The handlers capture this, so OnDestroy has to clear subs_ before the component goes away.
    subs_ += world::WorldLoader::onLoadWorldStart.Subscribe([this] { OnStart(); });
    subs_ += world::WorldLoader::onLoadWorldProgress.Subscribe([this](int x) { OnProgress(x); });
    subs_ += world::WorldLoader::onLoadWorldSuccess.Subscribe(
        [this](const mapdata::World&) { OnEnd(); });
    subs_ +=
        world::WorldLoader::onLoadWorldError.Subscribe([this](const std::string&) { OnEnd(); });
}

void LoadingScreenDialog::OnDestroy() {
    subs_.Clear();
}

std::string LoadingScreenDialog::PickTip() const {
    const Localization* l = MenuLocalization();
    const std::string code = l ? l->CurrentLanguage().code : std::string("en");
    for (const LoadingTipsTextData& d : loadingTipsTexts) {
        if (ToLower(d.language) != ToLower(code))
            continue;
        // Also guards the range below, whose upper bound is inclusive: with no lines, size() - 1
        // would wrap around to a huge index.
        if (d.lines.empty())
            return "";
        // Static, so the generator is seeded once and continues its sequence from call to call.
        static std::mt19937 rng{std::random_device{}()};
        std::uniform_int_distribution<std::size_t> pick(0, d.lines.size() - 1);
        return std::string(Trim(d.lines[pick(rng)]));
    }
    return "";
}

void LoadingScreenDialog::OnStart() {
    // The callback may run many frames later, when this component could be gone; the Ref is
    // checked then instead of trusting a captured this.
    Ref<LoadingScreenDialog> self = this;
    VHSTransition::Show([self] {
        if (LoadingScreenDialog* d = self.Get()) {
            d->tipsText = d->PickTip();
            d->shown = true;
            d->progress = 0.0f;
            d->loadingFill = 0.0f;
        }
    });
}

void LoadingScreenDialog::OnProgress(int x) {
    // Reports are increments: 30 followed by 20 makes 50, a target fill of 0.5.
    progress += static_cast<float>(x);
}

void LoadingScreenDialog::OnEnd() {
    Ref<LoadingScreenDialog> self = this;
    // If loading ends before the start transition reached its midpoint, Play first runs the
    // waiting start callback. The panel is thus shown before it is hidden, never the other way
    // round.
    VHSTransition::Show([self] {
        if (LoadingScreenDialog* d = self.Get())
            d->shown = false;
    });
}

void LoadingScreenDialog::Ease(float deltaSeconds) {
    const float target = std::clamp(progress / 100.0f, 0.0f, 1.0f);
    // A frame of 0.016 s closes 16% of the gap, so a fill of 0 with target 0.5 moves to 0.08. From
    // 0.1 s upward the factor is held at 1, which lands on the target instead of overshooting it.
    const float k = std::clamp(deltaSeconds * 10.0f, 0.0f, 1.0f);
    loadingFill += (target - loadingFill) * k;
}

void LoadingScreenDialog::Update() {
    if (shown)
        Ease(Application::Require().time.unscaledDeltaTime);
}

void LoadingScreenDialog::LateUpdate() {
    if (!shown || !InUiFrame())
        return;
    // InUiFrame has just confirmed that a current interface exists, so the pointer can be
    // dereferenced.
    UiSystem& ui = *UiSystem::Current();
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    const ImGuiWindowFlags flags =
        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.02f, 0.02f, 0.03f, 1.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    if (ImGui::Begin("##hf_loading_screen", nullptr, flags)) {
        const float width = std::min(vp->Size.x * 0.6f, 640.0f * ui.Scale());
        const float x = (vp->Size.x - width) * 0.5f;
        ImGui::SetCursorPos(ImVec2(x, vp->Size.y * 0.62f));
        const std::string title = Tr("UI.Loading.Title");
        ImGui::TextUnformatted(title.c_str());
        ImGui::SetCursorPosX(x);
        ui::ProgressBar(loadingFill, nullptr, ImVec2(width, 0.0f));
        if (!tipsText.empty()) {
            ImGui::SetCursorPosX(x);
            ImGui::PushTextWrapPos(x + width);
            // The tip is passed as an argument, not as the format, so a percent sign in it is
            // printed as it stands.
            ImGui::TextColored(palette::ASH, "%s", tipsText.c_str());
            ImGui::PopTextWrapPos();
        }
    }
    ImGui::End();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
}

}  // namespace hf::ui
