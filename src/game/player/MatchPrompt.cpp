/*
 * Keeps three lines of text about the local player's situation and draws them with ImGui at the
 * bottom centre of the view. Events from doors, notes and the session fill the message line
 * through ShowMessage, while Refresh rebuilds the action and status lines from the character and
 * the match. Update ages the message and handles the start key first, then calls Refresh and Draw,
 * so what is drawn belongs to the current frame. The lines are filled even when no UI frame is
 * open, because only Draw depends on one.
 */
#include "game/player/MatchPrompt.h"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/ui/UiSystem.h"

#include "game/core/GameSettings.h"
#include "game/input/InputManager.h"
#include "game/items/ItemObjectBase.h"
#include "game/network/NetworkManager.h"
#include "game/player/NetworkView.h"
#include "game/player/PlayerCharacter.h"
#include "game/props/Door.h"
#include "game/props/Generator.h"
#include "game/props/Note.h"
#include "game/session/GameModeClassic.h"

namespace hf::player {

namespace {

// Looked up on each call instead of being kept, since the character can be destroyed between
// frames. Without a network manager the client is null, which selects the characters that have no
// client either.
PlayerCharacter* Local() {
    network::NetworkManager* nm = network::NetworkManager::Main();
    return PlayerCharacter::LocalCharacter(nm != nullptr ? &nm->client() : nullptr);
}

session::SessionBase* Session() {
    network::NetworkManager* nm = network::NetworkManager::Main();
    return nm != nullptr ? nm->currentSession() : nullptr;
}

// "[E]" / "[hold E]" with the key bound to the action.
std::string KeyTag(core::KeyAction action, bool hold = false) {
    const std::string key = core::GameSettings::currentSettings.keyBindings.Label(action);
    return hold ? "[hold " + key + "]" : "[" + key + "]";
}

// What the selected object offers, as the player reads it.
std::string Describe(const PlayerCharacter& me) {
    // The tests below run in order and the first match wins; the character's own PrimaryActionName
    // is the fallback for objects that none of them recognise.
    const std::string e = KeyTag(core::KeyAction::Interact);
    const std::string holdE = KeyTag(core::KeyAction::Interact, true);
    interaction::InteractiveObjectBase* sel = me.currentNearbyObject();
    if (sel == nullptr)
        return "";
    // Progress above 100 is shown as 100, so a stored 104 still reads "(100%)".
    if (auto* g = dynamic_cast<props::Generator*>(sel))
        return fmt::format("{} Repair generator ({}%)", holdE, std::min(g->currentProgress, 100));
    if (sel->objectType == interaction::InteractiveObjectType::HidingSpot)
        return holdE + " Hide";
    if (auto* item = dynamic_cast<items::ItemObjectBase*>(sel))
        return e + " Take " + item->displayName();
    if (dynamic_cast<props::Note*>(sel) != nullptr)
        return e + " Read the note";
    if (auto* door = dynamic_cast<props::Door*>(sel)) {
        if (door->requiresItem())
            return e + " Open Door (needs " + door->requiredItemName() + ")";
        const auto allowed = door->GetAllowedActions();
        // The first allowed action goes with the interact key and the second with the
        // second-action key; further ones are not shown. An empty list gives an empty line.
        std::string line = allowed.empty() ? "" : e + " " + allowed[0]->name;
        if (allowed.size() >= 2)
            line += "   " + KeyTag(core::KeyAction::SecondAction) + " " + allowed[1]->name;
        return line;
    }
    const std::string a = me.PrimaryActionName();
    return a.empty() ? "" : e + " " + a;
}

}  // namespace

void MatchPrompt::Awake() {
    // These events are static and the handlers capture this, so the subscriptions are held in
    // subs_ and must be cleared in OnDestroy.
    subs_ += props::Door::onLockedMessage.Subscribe(
        [this](props::Door*, const std::string& what) { ShowMessage("Locked: needs " + what); });
    subs_ += props::Note::onShowNote.Subscribe(
        [this](const std::string& text) { ShowMessage("Note: " + text); });
    subs_ += session::SessionBase::onEndSession.Subscribe([this](bool won) {
        ShowMessage(won ? "Every survivor escaped: the match is won." : "The match is lost.");
        // Must follow ShowMessage, which has just set five seconds. At 1e9 a float is too coarse
        // to register a frame's time, so the result stays until another message replaces it.
        messageLeft = 1e9f;
    });
    subs_ += session::SessionBase::onFinishProgress.Subscribe(
        [this] { ShowMessage("The generators run: the exit door is open!"); });
}

void MatchPrompt::OnDestroy() {
    subs_.Clear();
}

void MatchPrompt::ShowMessage(std::string text) {
    message = std::move(text);
    messageLeft = MESSAGE_SECONDS;
}

void MatchPrompt::Refresh() {
    // Cleared before the early returns, so a missing character leaves no text from the frame
    // before.
    actionLine.clear();
    statusLine.clear();
    PlayerCharacter* me = Local();
    if (me == nullptr)
        return;
    session::SessionBase* s = Session();
    if (s != nullptr && !s->hasStarted && !me->sessionStarted()) {
        // A character without a view counts as the master client's, so a purely local match offers
        // the start key.
        const NetworkView* v = me->view();
        const bool master = v == nullptr || v->IsMasterClient();
        actionLine = master
                         ? (me->isReady() ? "Press Enter to start the match" : "Getting ready...")
                         : "Waiting for the host to start the match";
        return;
    }
    // -1 means not hiding and 0 is a valid spot. A hidden character is offered only the way out.
    if (me->mHideID >= 0)
        actionLine = KeyTag(core::KeyAction::Interact, true) + " Leave the hiding spot";
    else
        actionLine = Describe(*me);
    statusLine = fmt::format("Generators {}/{}", session::GameModeClassic::currentGeneratorCount,
                             session::GameModeClassic::generatorRequired);
    if (s != nullptr && s->finishedProgress)
        statusLine += "  -  the exit is open";
    if (!me->inventoryList.empty()) {
        statusLine += "   Items:";
        // Counts only items that still exist: with the second of three gone, the list reads [1]
        // and [2] without a gap.
        int n = 1;
        for (const Ref<items::ItemObjectBase>& r : me->inventoryList) {
            if (const items::ItemObjectBase* i = r.Get())
                statusLine += fmt::format(" [{}] {}", n++, i->displayName());
        }
    }
}

void MatchPrompt::Update() {
    // The timer keeps falling below zero while nothing is shown; ShowMessage sets it outright, so
    // the next message still gets its full time.
    messageLeft -= Time::Main().deltaTime;
    if (messageLeft <= 0.0f)
        message.clear();
    if (PlayerCharacter* me = Local()) {
        const Input* in = core::InputManager::inputSource;
        session::SessionBase* s = Session();
        if (in != nullptr && s != nullptr && !s->hasStarted &&
            (in->GetKeyDown(Key::Return) || in->GetKeyDown(Key::KeypadEnter)))
            me->RPCStartSession();
    }
    Refresh();
    Draw();
}

void MatchPrompt::Draw() const {
    UiSystem* ui = UiSystem::Current();
    // ImGui windows may only be built inside a frame; a run without a UI stops here.
    if (ui == nullptr || !ui->InFrame())
        return;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoInputs |
                                   ImGuiWindowFlags_NoFocusOnAppearing;
    if (actionLine.empty() && statusLine.empty() && message.empty())
        return;
    // The pivot (0.5, 1) pins the window's bottom centre, so added lines grow it upwards. For a
    // 1920x1080 work area at the origin and scale 1, that point is (960, 1064).
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f,
                                   vp->WorkPos.y + vp->WorkSize.y - 16.0f * ui->Scale()),
                            ImGuiCond_Always, ImVec2(0.5f, 1.0f));
    ImGui::SetNextWindowBgAlpha(0.45f);
    if (ImGui::Begin("##match_prompt", nullptr, flags)) {
        // The window sizes itself to its content, so without a wrap position a long note would
        // stretch it across the screen.
        ImGui::PushTextWrapPos(vp->WorkSize.x * 0.6f);
        // The text is passed as an argument to "%s", so a percent sign in a note is not read as a
        // format.
        if (!message.empty())
            ImGui::TextColored(ImVec4(1.0f, 0.85f, 0.55f, 1.0f), "%s", message.c_str());
        if (!actionLine.empty())
            ImGui::TextUnformatted(actionLine.c_str());
        if (!statusLine.empty())
            ImGui::TextDisabled("%s", statusLine.c_str());
        ImGui::PopTextWrapPos();
    }
    // ImGui requires End after Begin even when Begin returned false, hence its place outside the
    // block.
    ImGui::End();
}

}  // namespace hf::player
