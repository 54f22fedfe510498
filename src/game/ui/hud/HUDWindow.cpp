/*
 * Draws the in-game HUD and its companion windows (death, end, note and pause) in ImGui's
 * immediate mode, and assembles them on one root object. HUDWindow owns the views: events and Tick
 * fill their fields, the Draw methods read them each frame, and on-screen buttons lead to the same
 * actions as the keys. Update handles keys before it ticks the views, and DrawWindow chooses
 * panels by the player's state and by the touch or desktop layout. Windows reach one another by
 * name through the WindowManager, so the names used here must match those the windows register.
 * BuildHUDWindows also sets the links that lead back to the HUD.
 */
#include "game/ui/hud/HUDWindow.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/net/NetClient.h"
#include "engine/ui/Theme.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widgets.h"

#include "game/camera/LightVisibility.h"
#include "game/core/GameSettings.h"
#include "game/input/InputManager.h"
#include "game/network/ChatLog.h"
#include "game/network/ChatView.h"
#include "game/network/NetworkManager.h"
#include "game/player/NetworkView.h"
#include "game/player/PlayerCharacter.h"
#include "game/props/Door.h"
#include "game/props/Note.h"
#include "game/session/SessionBase.h"
#include "game/ui/InterfaceScale.h"
#include "game/ui/MenuText.h"
#include "game/ui/NamedControls.h"
#include "game/ui/SignalPalette.h"
#include "game/ui/hud/SoundCues.h"
#include "game/ui/hud/SpectatorManager.h"
#include "game/ui/hud/SpectatorWindow.h"
#include "game/ui/minimap/MinimapGenerator.h"
#include "game/ui/minimap/MinimapWindow.h"
#include "game/ui/world/WorldUI.h"
#include "game/world/WorldLoader.h"

namespace hf::ui::hud {

namespace {

// Panels fit their content and are placed by code each frame, so they cannot be moved and nothing
// about them is saved. NoFocusOnAppearing keeps a panel that pops up, such as a message, from
// taking the focus from another window.
constexpr ImGuiWindowFlags PANEL_FLAGS =
    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
    ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove;

float UiScale() {
    UiSystem* ui = UiSystem::Current();
    // Without a UI system the sizes fall back to unscaled pixels.
    return ui != nullptr ? ui->Scale() : 1.0f;
}

// Begins a small panel whose pivot sits at `anchor` (fractions of the screen) plus `offset`
// pixels.
bool BeginAnchored(const char* id, ImVec2 anchor, ImVec2 pivot, ImVec2 offset = {0, 0},
                   float alpha = 0.55f, ImGuiWindowFlags extra = 0) {
    // For example, anchor and pivot {1, 0} with offset {-12, 12} on a 1920 x 1080 work area put
    // the panel's top right corner at (1908, 12), and the panel then grows to the left and down.
    // The offset is not scaled here, so callers multiply by the interface scale themselves.
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * anchor.x + offset.x,
                                   vp->WorkPos.y + vp->WorkSize.y * anchor.y + offset.y),
                            ImGuiCond_Always, pivot);
    ImGui::SetNextWindowBgAlpha(alpha);
    // ImGui wants an End for each Begin even when Begin returns false. That is why callers end the
    // window outside the if, or return through ImGui::End().
    return ImGui::Begin(id, nullptr, PANEL_FLAGS | extra);
}

ImU32 Col(const ImVec4& c, float a = 1.0f) {
    // The factor multiplies the colour's own alpha instead of replacing it, so a translucent
    // palette entry stays proportionally translucent.
    return ImGui::GetColorU32(ImVec4(c.x, c.y, c.z, c.w * a));
}

// A bar of `size` with a trailing fill (drawn first) and the fill.
void Bar(ImVec2 size, float fill, float trailing, const ImVec4& color) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    dl->AddRectFilled(p, ImVec2(p.x + size.x, p.y + size.y), Col(palette::PANEL));
    // With fill 0.5 and trailing 0.8 a pale strip shows from 0.5 to 0.8, the part just lost. When
    // the fill is the larger one it covers the trailing bar completely; callers that want no strip
    // pass the same value twice.
    dl->AddRectFilled(p, ImVec2(p.x + size.x * std::clamp(trailing, 0.0f, 1.0f), p.y + size.y),
                      Col(palette::BONE, 0.75f));
    dl->AddRectFilled(p, ImVec2(p.x + size.x * std::clamp(fill, 0.0f, 1.0f), p.y + size.y),
                      Col(color));
    dl->AddRect(p, ImVec2(p.x + size.x, p.y + size.y), Col(palette::ASH));
    // Draw list shapes take no room in the layout. The dummy item reserves the bar's area, so that
    // the next widget lands below it and the panel grows to fit.
    ImGui::Dummy(size);
}

// A key hint in brackets after a label on the desktop layout.
std::string WithKey(const std::string& label, const std::string& key, bool touch) {
    return touch ? label : label + "  [" + key + "]";
}

// The same with the key bound to `action`.
std::string WithKey(const std::string& label, core::KeyAction action, bool touch) {
    const std::string key = core::GameSettings::currentSettings.keyBindings.Label(action);
    // The long key name is shortened to keep the buttons narrow.
    return WithKey(label, key == "Escape" ? std::string("Esc") : key, touch);
}

std::string HoldLabel(InteractiveObjectType t, bool hidden) {
    // Being hidden outranks the object type, because the same hold then leads out of the hiding
    // spot.
    if (hidden)
        return Tr("UI.Hud.Leave");
    switch (t) {
        case InteractiveObjectType::HidingSpot:
            return Tr("UI.Hud.Hide");
        case InteractiveObjectType::Generator:
            return Tr("UI.Hud.Repair");
        default:
            return Tr("UI.Hud.Use");
    }
}

std::string ActionLabel(const std::string& action) {
    std::string key = "UI.Hud.Action." + action;
    // Action names contain spaces and the text keys do not: "Close Door" is looked up as
    // "UI.Hud.Action.CloseDoor".
    key.erase(std::remove(key.begin(), key.end(), ' '), key.end());
    return Tr(key);
}

const Input* InputOf(const Input* own) {
    // An input source set on the window itself takes precedence over the shared one. The result
    // can still be null, and callers test for that.
    return own != nullptr ? own : core::InputManager::inputSource;
}

WindowManager* Owner(const WindowBase& w) {
    return w.ownerWindowManager();
}

}  // namespace

// ---- the HUD window ----

bool HUDWindow::Offline() {
    network::NetworkManager* nm = network::NetworkManager::Main();
    // Having no network manager counts as offline, so a true result does not promise that a
    // manager exists.
    return nm == nullptr || nm->client().OfflineMode();
}

// With a manager, playing offline or being the master client is enough. Without one the answer
// comes from the local character's network view, and no character or no view counts as being
// master.
bool HUDWindow::IsMaster() {
    if (network::NetworkManager* nm = network::NetworkManager::Main())
        return nm->client().OfflineMode() || nm->client().IsMasterClient();
    const PlayerCharacter* p = LocalPlayer();
    const player::NetworkView* v = p != nullptr ? p->view() : nullptr;
    return v == nullptr || v->IsMasterClient();
}

// A current session decides when there is one. The character's own flag is consulted just when no
// manager or no session is available, and with no character either the match counts as not
// started.
bool HUDWindow::Started() {
    network::NetworkManager* nm = network::NetworkManager::Main();
    if (const session::SessionBase* s = nm != nullptr ? nm->currentSession() : nullptr)
        return s->hasStarted;
    const PlayerCharacter* p = LocalPlayer();
    return p != nullptr && p->sessionStarted();
}

bool HUDWindow::UseTouchLayout() const {
    return core::IsMobilePlatform() || useMobileLayout;
}

// The views are set up before the window adds its own subscriptions. Dispose undoes both, and has
// to, because the handlers capture this window.
void HUDWindow::Initialize() {
    mobileLayout = UseTouchLayout();
    enemyLayout = false;
    healthbar.Initialize();
    generatorView.Initialize();
    interactButton.Initialize();
    holdButton.Initialize();
    flashlightButton.Initialize();
    sneakButton.Initialize();
    inventoryPanel.Initialize();
    // The chat view is looked up when the panel opens, not now, so it may be assigned after this
    // point, as BuildHUDWindows does.
    inventoryPanel.hideChat = [this] {
        if (network::ChatView* c = chatView.Get())
            c->ShowChatList(false);
    };
    // From here on the static GameMessage::Show, which the handlers below use, writes to this HUD.
    GameMessage::current = &gameMessage;
    // The value is in seconds: Tick counts it down, and another hit during the fade starts it
    // again from 0.6.
    subs_ += PlayerCharacter::onDamage.Subscribe([this](PlayerCharacter* p) {
        if (IsLocal(p))
            bloodEffect = 0.6f;
    });
    subs_ += PlayerCharacter::onEnemyTransform.Subscribe(
        [this](PlayerCharacter* p) { RefreshLayout(p); });
    subs_ += PlayerCharacter::onDeath.Subscribe([this](PlayerCharacter* p) { ShowDeathScreen(p); });
    subs_ += PlayerCharacter::onEnd.Subscribe([this](PlayerCharacter* p) { ShowDeathScreen(p); });
    // The start panel depends on who is master, whether the match has begun and whether a local
    // character exists. Each of these events can change one of those facts, so they lead to the
    // same full recomputation.
    subs_ += PlayerCharacter::onCharacterSpawn.Subscribe(
        [this](PlayerCharacter*) { ShowStartGameButton(); });
    subs_ +=
        PlayerCharacter::onReady.Subscribe([this](PlayerCharacter*) { ShowStartGameButton(); });
    subs_ += network::NetworkManager::onPlayerJoin.Subscribe(
        [this](const net::Player&) { ShowStartGameButton(); });
    subs_ += network::NetworkManager::onPlayerLeft.Subscribe(
        [this](const net::Player&) { ShowStartGameButton(); });
    subs_ += network::NetworkManager::onMasterClientChanged.Subscribe(
        [this](const net::Player&) { ShowStartGameButton(); });
    subs_ += session::SessionBase::onStartSession.Subscribe([this] { ShowStartGameButton(); });
    subs_ += PlayerCharacter::onSessionStart.Subscribe(
        [this](PlayerCharacter*) { ShowStartGameButton(); });
    subs_ += session::SessionBase::onEndSession.Subscribe(
        [this](bool finished) { ShowEndScreen(finished); });
    subs_ += world::WorldLoader::onLoadWorldSuccess.Subscribe([this](const mapdata::World&) {
        worldLoaded = true;
        UpdateMovementGate();
    });
    // The locked thing's name is passed as argument 0, for the {0} mark in the localised text.
    subs_ += props::Door::onLockedMessage.Subscribe(
        [](props::Door*, const std::string& what) { GameMessage::Show("UI.Hud.Locked", {what}); });
    subs_ += session::SessionBase::onFinishProgress.Subscribe(
        [] { GameMessage::Show("UI.Hud.ExitOpenMessage"); });
    // Events report later changes, so the first state is worked out here.
    ShowStartGameButton();
}

void HUDWindow::Dispose() {
    subs_.Clear();
    healthbar.Dispose();
    generatorView.Dispose();
    interactButton.Dispose();
    holdButton.Dispose();
    flashlightButton.Dispose();
    sneakButton.Dispose();
    inventoryPanel.Dispose();
    // The pointer is cleared just when it is still this window's own; another HUD may have
    // registered itself in the meantime, and its messages must keep working.
    if (GameMessage::current == &gameMessage)
        GameMessage::current = nullptr;
}

void HUDWindow::UpdateMovementGate() {
    // The character walks while the HUD is shown over a loaded world (or a world that needs no
    // loading: a character already stands in it).
    core::InputManager::enableMovement = gameObject().activeInHierarchy() && IsEnabled() &&
                                         (worldLoaded || LocalPlayer() != nullptr);
}

void HUDWindow::OnEnable() {
    UpdateMovementGate();
}

// Leaving the HUD stops walking and drops a hold in progress, so it does not carry on by itself
// when the window returns. The pointer flag is reset along with it; otherwise DrawPrompts would
// miss the start of the next press.
void HUDWindow::OnDisable() {
    core::InputManager::enableMovement = false;
    holdButton.ReleaseKey();
    holdPointer_ = false;
}

void HUDWindow::StartButton() {
    if (PlayerCharacter* p = LocalPlayer())
        p->RPCStartSession();
}

void HUDWindow::AttackButton() {
    core::InputManager::InputAttack();
}

void HUDWindow::ShowStartGameButton() {
    const bool started = Started();
    // Cleared first, so that no old name is left over once there is no room.
    roomName.clear();
    if (network::NetworkManager* nm = network::NetworkManager::Main()) {
        if (const net::Room* room = nm->client().CurrentRoom())
            roomName = room->name;
    }
    // The room's name belongs to an online match that has not begun. The button also needs a local
    // character, because StartButton sends its request through it.
    roomNameShown = !started && !Offline();
    startGameButtonShown = !started && IsMaster() && LocalPlayer() != nullptr;
}

void HUDWindow::RefreshLayout(PlayerCharacter* p) {
    // A character that has died or escaped keeps its last layout. For the others, becoming the
    // monster also closes the inventory, which the monster's layout does not draw.
    if (!IsLocal(p) || p->isDead() || p->isEnd())
        return;
    enemyLayout = p->isEnemy();
    inventoryPanel.HideInventory();
}

// Serves both death and escape, since onDeath and onEnd lead here; DeathScreen::Refresh tells them
// apart by the character's flags.
void HUDWindow::ShowDeathScreen(PlayerCharacter* p) {
    if (!IsLocal(p))
        return;
    if (WindowManager* m = Owner(*this))
        m->SwitchWindow("deathscreen");
}

void HUDWindow::ShowEndScreen(bool finishedObjective) {
    WindowManager* m = Owner(*this);
    if (m == nullptr)
        return;
    // Goes through Show(bool) of the end screen instead of a plain window switch, because the
    // result has to be stored before the window appears.
    if (auto* end = dynamic_cast<EndScreen*>(m->Find("endscreen")))
        end->Show(finishedObjective);
}

void HUDWindow::Pause() {
    WindowManager* m = Owner(*this);
    if (m == nullptr)
        return;
    // The pause menu returns to the window that opened it (here, or the spectator view).
    if (WindowBase* pause = m->Find("pause"))
        pause->previousWindow = this;
    m->SwitchWindow("pause");
}

void HUDWindow::OpenMinimap() {
    WindowManager* m = Owner(*this);
    WindowBase* map = m != nullptr ? m->Find("minimap") : nullptr;
    if (map == nullptr)
        return;
    // Set before the switch, so that the map returns to the window it was opened from.
    map->previousWindow = this;
    m->SwitchWindow(map);
}

void HUDWindow::Tick(float dt) {
    mobileLayout = UseTouchLayout();
    // The role is polled here as well as taken from the transform event, so a character that was
    // already the monster when the HUD appeared gets the right layout too.
    if (const PlayerCharacter* p = LocalPlayer(); p != nullptr && !p->isDead() && !p->isEnd())
        enemyLayout = p->isEnemy();
    healthbar.Tick(dt);
    generatorView.Tick();
    holdButton.Tick(dt);
    flashlightButton.Tick();
    gameMessage.Tick(dt);
    bloodEffect = std::max(0.0f, bloodEffect - dt);
    // A closed gate is tried again each frame, because a local character can turn up after the
    // window was enabled. While the gate is open this line leaves it alone, and OnDisable closes
    // it.
    if (!core::InputManager::enableMovement)
        UpdateMovementGate();
}

namespace {
// A replay's onlooker plays nobody: it has no place on the map to show and nothing to say.
bool Onlooker() {
    network::NetworkManager* nm = network::NetworkManager::Main();
    return nm != nullptr && nm->client().Replaying();
}
}  // namespace

// Pause and Map return at once, so that no further key of the same frame acts on a HUD that has
// just been left. The keys after the null check need a local character, and the layout decides
// between the monster's attack and the survivor's flashlight, sneak and items.
void HUDWindow::ReadKeys(const Input& in) {
    using core::KeyAction;
    const core::KeyBindings& keys = core::GameSettings::currentSettings.keyBindings;
    if (in.GetKeyDown(keys.Get(KeyAction::Pause))) {
        Pause();
        return;
    }
    if (startGameButtonShown && in.GetKeyDown(keys.Get(KeyAction::Start)))
        StartButton();
    if (!Onlooker() && in.GetKeyDown(keys.Get(KeyAction::Map))) {
        OpenMinimap();
        return;
    }
    PlayerCharacter* p = LocalPlayer();
    if (p == nullptr)
        return;
    if (enemyLayout) {
        const bool click = in.GetMouseButtonDown(MouseButton::Left);
        UiSystem* ui = UiSystem::Current();
        const Vec2 m = in.MousePosition();
        // A left click attacks as well, but not over the interface; otherwise pressing a HUD
        // button would also strike.
        const bool overUi = ui != nullptr && ui->IsOverInterface(m.x, m.y);
        if (in.GetKeyDown(keys.Get(KeyAction::Attack)) || (click && !overUi))
            AttackButton();
    } else {
        if (in.GetKeyDown(keys.Get(KeyAction::Flashlight)))
            core::InputManager::InputFlashlight();
        // Left Control sneaks as a fixed second key, whatever the binding says.
        if (in.GetKeyDown(keys.Get(KeyAction::Sneak)) || in.GetKeyDown(Key::LeftControl))
            core::InputManager::InputSneak();
        if (in.GetKeyDown(keys.Get(KeyAction::Items)))
            inventoryPanel.ShowInventory();
    }
    // E (press and hold), R, 1-8 and G are the character's own interact keys; the prompts show
    // them.
    if (in.GetKeyDown(keys.Get(KeyAction::Chat))) {
        if (network::ChatView* c = chatView.Get(); c != nullptr && c->IsEnabled()) {
            // Chat list and inventory share the player's attention, so opening one closes the
            // other; the panel's hideChat does the reverse. The list is asked afterwards whether
            // it is shown, and the inventory stays open if it is not.
            c->ShowChatList(true);
            if (c->IsChatListShown())
                inventoryPanel.HideInventory();
        }
    }
}

void HUDWindow::Update() {
    // Before the start the button follows who is master: the one left when the host goes
    // starts the match.
    if (!Started())
        ShowStartGameButton();
    // The layout flag is the one from the last Tick, as Tick refreshes it further down. In the
    // touch layout no keys are read here, since the on-screen controls take their place.
    if (const Input* in = InputOf(input); in != nullptr && !mobileLayout)
        ReadKeys(*in);
    Tick(Time::Main().deltaTime);
}

// ---- drawing ----

void HUDWindow::DrawWindow() {
    const float s = UiScale();
    DrawTop(s);
    const PlayerCharacter* p = LocalPlayer();
    // Prompts, controls and inventory need a character that is alive and still playing. The top
    // panels, chat, player list and messages are drawn without that condition.
    if (p != nullptr && !p->isDead() && !p->isEnd()) {
        DrawPrompts(s);
        if (mobileLayout)
            DrawTouchControls(s);
        else
            DrawToggles(s);
        if (!enemyLayout)
            DrawInventory(s);
    }
    DrawChat(s);
    DrawMultiplayerPanel(s);
    DrawMessage(s);
    if (bloodEffect > 0.0f) {
        const ImGuiViewport* vp = ImGui::GetMainViewport();
        ImDrawList* dl = ImGui::GetBackgroundDrawList();
        // The fade follows the time left: at 0.6 s the alpha is 0.35, at 0.3 s it is 0.175. The
        // result is drawn on the background list, so it lies behind the panels.
        const float a = std::min(1.0f, bloodEffect / 0.6f) * 0.35f;
        const float edge = 60.0f * s;
        const ImVec2 lo = vp->WorkPos;
        const ImVec2 hi(vp->WorkPos.x + vp->WorkSize.x, vp->WorkPos.y + vp->WorkSize.y);
        const ImU32 red = Col(SignalColourVec(Signal::Danger), a);
        const ImU32 none = Col(SignalColourVec(Signal::Danger), 0.0f);
        // The four colours go clockwise from the upper left corner, so this strip is red along the
        // screen's top edge and clear 60 scaled pixels below it. The second strip mirrors it at
        // the bottom.
        dl->AddRectFilledMultiColor(lo, ImVec2(hi.x, lo.y + edge), red, red, none, none);
        dl->AddRectFilledMultiColor(ImVec2(lo.x, hi.y - edge), hi, none, none, red, red);
    }
}

void HUDWindow::DrawTop(float s) {
    const PlayerCharacter* p = LocalPlayer();
    // The right edge of the top-left panel, which the generators' panel keeps clear of.
    float leftPanelEnd = 0.0f;
    // Health, top left (the survivor's; the monster cannot be hurt).
    if (p != nullptr && !enemyLayout) {
        if (BeginAnchored("##hud_health", {0, 0}, {0, 0}, {12 * s, 12 * s})) {
            // Read between Begin and End, where the window functions refer to this panel. With no
            // left panel the value stays 0 and the generators' panel is normally centred.
            leftPanelEnd = ImGui::GetWindowPos().x + ImGui::GetWindowWidth();
            InlineMark(Signal::Health);
            ImGui::TextColored(palette::BONE, "%s", Tr("UI.Hud.Health").c_str());
            Bar(ImVec2(220 * s, 16 * s), healthbar.hpImageFill, healthbar.hpImageSecondaryFill,
                SignalColourVec(Signal::Health));
        }
        ImGui::End();
    }
    if (p != nullptr && enemyLayout) {
        if (BeginAnchored("##hud_monster", {0, 0}, {0, 0}, {12 * s, 12 * s})) {
            leftPanelEnd = ImGui::GetWindowPos().x + ImGui::GetWindowWidth();
            InlineMark(Signal::Monster);
            ImGui::TextColored(SignalColourVec(Signal::Monster), "%s",
                               Tr("UI.Hud.YouAreTheMonster").c_str());
            ImGui::TextColored(palette::ASH, "%s", Tr("UI.Hud.MonsterGoal").c_str());
        }
        ImGui::End();
    }
    // The generators, top centre; the repair bar under it near a generator.
    // Centred at the top unless the top-left panel reaches it (a large interface on a small
    // screen): then just right of that panel.
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const float centre = vp->WorkPos.x + vp->WorkSize.x * 0.5f;
    // The shift is how far the left panel plus an 8 pixel gap reaches past the centred panel's
    // left edge. With scale 1, a left panel ending at 260 and a generator panel 200 wide, a 1280
    // pixel screen gives 268 - 540, so no shift; a 640 pixel screen gives 268 - 220, so 48 to the
    // right.
    const float shift =
        std::max(0.0f, leftPanelEnd + 8.0f * s - (centre - generatorPanelWidth_ * 0.5f));
    if (BeginAnchored("##hud_generators", {0.5f, 0}, {0.5f, 0}, {shift, 12 * s})) {
        // The panel sizes itself to its content, so its width is known after Begin; it is kept for
        // the next frame's shift.
        generatorPanelWidth_ = ImGui::GetWindowWidth();
        // The generator's square while generators are left, the exit's diamond once it opens:
        // the same marks as on the map.
        const bool open = generatorView.exitOpen;
        const ImVec4 c = open ? SignalColourVec(Signal::Exit) : palette::BONE;
        InlineMark(open ? Signal::Exit : Signal::Generator);
        if (generatorView.iconShown)
            ImGui::TextColored(palette::ASH, "%s", Tr("UI.Hud.GeneratorsLabel").c_str());
        if (generatorView.iconShown)
            ImGui::SameLine();
        ImGui::TextColored(c, "%s", generatorView.counterText.c_str());
        // The monster gets no repair bar even when it stands at a generator.
        if (generatorView.progressShown && !enemyLayout) {
            Bar(ImVec2(180 * s, 10 * s), generatorView.progressFill, generatorView.progressFill,
                SignalColourVec(Signal::Generator));
        }
    }
    ImGui::End();
    // Before the start: the room's name and the start button.
    if (roomNameShown || startGameButtonShown) {
        if (BeginAnchored("##hud_start", {0.5f, 0.22f}, {0.5f, 0.5f}, {0, 0}, 0.7f)) {
            if (roomNameShown)
                ImGui::TextColored(palette::BONE, "%s", Tr("UI.Hud.Room", {roomName}).c_str());
            if (startGameButtonShown) {
                if (NamedControls::Button(
                        "hud.start",
                        WithKey(Tr("UI.Hud.Start"), core::KeyAction::Start, mobileLayout),
                        ImVec2(240 * s, 0)))
                    StartButton();
            } else {
                // Reached when the room's name is shown without a button, that is, when this
                // client is not the master or has no character yet.
                ImGui::TextColored(palette::ASH, "%s", Tr("UI.Hud.WaitHost").c_str());
            }
        }
        ImGui::End();
    }
    // The map and pause, top right.
    if (BeginAnchored("##hud_pause", {1, 0}, {1, 0}, {-12 * s, 12 * s}, 0.35f)) {
        // SameLine stays inside this branch; without the map button, pause is the panel's first
        // widget.
        if (!Onlooker()) {
            if (NamedControls::Button(
                    "hud.map", WithKey(Tr("UI.Hud.Map"), core::KeyAction::Map, mobileLayout)))
                OpenMinimap();
            ImGui::SameLine();
        }
        if (NamedControls::Button(
                "hud.pause", WithKey(Tr("UI.Hud.Pause"), core::KeyAction::Pause, mobileLayout)))
            Pause();
    }
    ImGui::End();
}

void HUDWindow::DrawPrompts(float s) {
    const PlayerCharacter* p = LocalPlayer();
    const bool hidden = p != nullptr && p->mHideID != -1;
    if (!interactButton.hasAction() && !holdButton.shown)
        return;
    // The touch layout raises the prompt from 70 to 150 scaled pixels above the bottom edge.
    if (!BeginAnchored("##hud_prompt", {0.5f, 1}, {0.5f, 1}, {0, -(mobileLayout ? 150 : 70) * s},
                       0.6f))
        return ImGui::End();
    // A size of 0 lets ImGui fit the button to its label, which suits the desktop; touch gets a
    // fixed, finger-sized target.
    const ImVec2 big(mobileLayout ? 220 * s : 0, mobileLayout ? 56 * s : 0);
    // A hold prompt takes precedence, and the click buttons appear just when there is none. The
    // two views normally split the object types between them, but a hidden character is offered
    // the hold whatever is near.
    if (holdButton.shown) {
        const std::string label = WithKey(HoldLabel(holdButton.currentAction, hidden),
                                          core::KeyAction::Interact, mobileLayout);
        NamedControls::Button("hud.hold", label, big);
        // A button's return value reports a click, while a hold needs to know that it is still
        // pressed. IsItemActive refers to the last widget submitted, so nothing may be drawn
        // between it and the button.
        const bool pressed = ImGui::IsItemActive();
        // holdPointer_ remembers the previous frame, so HoldKey and ReleaseKey are called once per
        // press. Calling ReleaseKey in each frame without a press would cancel a hold started from
        // elsewhere.
        if (pressed && !holdPointer_) {
            holdPointer_ = true;
            holdButton.HoldKey();
        } else if (!pressed && holdPointer_) {
            holdPointer_ = false;
            holdButton.ReleaseKey();
        }
        // Held on screen, or with the character's interact key.
        float fill = holdButton.Fill();
        // When the screen button is not held, the bar mirrors the character's own timer for the
        // interact key: 0.5 s of a 2 s delay shows as 0.25. The delay is tested first because it
        // is the divisor.
        if (!holdButton.isHolding && p != nullptr && holdButton.delayDuration > 0.0f)
            fill = std::clamp(p->holdTimer / holdButton.delayDuration, 0.0f, 1.0f);
        if (holdButton.delayDuration > 0.0f)
            Bar(ImVec2(std::max(big.x, 160 * s), 6 * s), fill, fill, palette::BONE);
    } else if (interactButton.hasAction()) {
        if (NamedControls::Button("hud.interact",
                                  WithKey(ActionLabel(interactButton.currentAction),
                                          core::KeyAction::Interact, mobileLayout),
                                  big))
            interactButton.Click();
        if (!interactButton.secondaryAction.empty()) {
            // On the desktop the second action sits beside the first; in the touch layout the wide
            // buttons are stacked.
            if (!mobileLayout)
                ImGui::SameLine();
            if (NamedControls::Button("hud.interact2",
                                      WithKey(ActionLabel(interactButton.secondaryAction),
                                              core::KeyAction::SecondAction, mobileLayout),
                                      big))
                interactButton.ClickSecondary();
        }
    }
    ImGui::End();
}

void HUDWindow::DrawToggles(float s) {
    // Desktop counterpart of DrawTouchControls: the buttons call the same input functions as
    // ReadKeys, so a click and a key press have the same effect.
    if (!BeginAnchored("##hud_toggles", {0, 1}, {0, 1}, {12 * s, -12 * s}))
        return ImGui::End();
    if (enemyLayout) {
        if (NamedControls::Button("hud.attack",
                                  WithKey(Tr("UI.Hud.Attack"), core::KeyAction::Attack, false)))
            AttackButton();
    } else {
        const std::string light =
            Tr(flashlightButton.on ? "UI.Hud.FlashlightOn" : "UI.Hud.FlashlightOff");
        if (NamedControls::Button("hud.flashlight",
                                  WithKey(light, core::KeyAction::Flashlight, false),
                                  ImVec2(180 * s, 0)))
            core::InputManager::InputFlashlight();
        // fillImage is the used share, so it is inverted to show what is left: 0.75 used draws a
        // quarter of the bar. The same value for both fills means no trailing strip.
        Bar(ImVec2(180 * s, 6 * s), 1.0f - flashlightButton.fillImage,
            1.0f - flashlightButton.fillImage, palette::BONE);
        const std::string sneak = Tr(sneakButton.on ? "UI.Hud.SneakOn" : "UI.Hud.SneakOff");
        if (NamedControls::Button("hud.sneak", WithKey(sneak, core::KeyAction::Sneak, false),
                                  ImVec2(180 * s, 0)))
            core::InputManager::InputSneak();
    }
    ImGui::End();
}

void HUDWindow::DrawTouchControls(float s) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The movement stick, bottom left: a ring; the finger's offset from its centre walks.
    const float radius = 70.0f * s;
    // The ring keeps a margin of 40 scaled pixels to the left and bottom edges. With scale 1 and a
    // work area 720 high starting at the origin, the centre is at (110, 610).
    const ImVec2 centre(vp->WorkPos.x + 40 * s + radius,
                        vp->WorkPos.y + vp->WorkSize.y - 40 * s - radius);
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    dl->AddCircleFilled(centre, radius, Col(palette::PANEL, 0.55f), 40);
    dl->AddCircle(centre, radius, Col(palette::ASH, 0.8f), 40, 2.0f * s);
    Vec2 handle{0, 0};
    if (const Input* in = InputOf(input)) {
        // The stick follows one finger by its id, so other fingers can use the buttons without
        // moving it; -1 means that no finger holds it.
        const Touch* finger = stickFinger_ >= 0 ? in->FindTouch(stickFinger_) : nullptr;
        if (finger == nullptr || finger->phase == TouchPhase::Ended ||
            finger->phase == TouchPhase::Canceled) {
            stickFinger_ = -1;
            for (const Touch& t : in->Touches()) {
                const Vec2 d{t.position.x - centre.x, t.position.y - centre.y};
                // A finger takes the stick just in the frame it lands, and within 1.2 times the
                // radius, 84 pixels at scale 1. One that slides in from elsewhere is ignored. If
                // several land together, the last in the list wins.
                if (t.beganThisFrame && d.Length() <= radius * 1.2f) {
                    stickFinger_ = t.fingerId;
                    finger = &t;
                }
            }
        }
        // Both tests are needed: after a finger is lifted, the pointer may still refer to the
        // ended touch while the id is already -1, and that touch must not steer.
        if (finger != nullptr && stickFinger_ >= 0) {
            const Vec2 d{finger->position.x - centre.x, finger->position.y - centre.y};
            const float m = d.Length();
            // The drawn knob stops at the ring. With radius 70, a finger 100 pixels to the right
            // leaves the knob 70 pixels from the centre.
            handle = m > radius ? d * (radius / m) : d;
            const float dead = 0.2f * radius;
            // The direction is a unit vector with y turned round, because screen y grows
            // downwards. Below the dead zone, a fifth of the radius, the division is skipped,
            // which also covers a distance of 0.
            const Vec2 out = m < dead ? Vec2::Zero() : Vec2{d.x / m, -d.y / m};
            // The strength rises from 0 at the edge of the dead zone to 1 at the ring. With radius
            // 70 the dead zone is 14, so a finger 42 pixels out gives 28 / 56 = 0.5.
            core::InputManager::joystickMovement =
                out * std::min(1.0f, (m - dead) / (radius - dead));
            if (m < dead)
                core::InputManager::joystickMovement = Vec2::Zero();
        } else {
            // The shared movement value keeps what was last written, so it must be zeroed when no
            // finger is on the stick, or the character would go on walking.
            core::InputManager::joystickMovement = Vec2::Zero();
        }
    }
    dl->AddCircleFilled(ImVec2(centre.x + handle.x, centre.y + handle.y), radius * 0.4f,
                        Col(palette::BONE, 0.7f), 32);
    // The action buttons, bottom right.
    if (!BeginAnchored("##hud_touch", {1, 1}, {1, 1}, {-24 * s, -24 * s}, 0.3f))
        return ImGui::End();
    const ImVec2 b(150 * s, 64 * s);
    if (enemyLayout) {
        if (NamedControls::Button("hud.attack", Tr("UI.Hud.Attack"), ImVec2(200 * s, 120 * s)))
            AttackButton();
    } else {
        const std::string light =
            Tr(flashlightButton.on ? "UI.Hud.FlashlightOn" : "UI.Hud.FlashlightOff");
        if (NamedControls::Button("hud.flashlight", light, b))
            core::InputManager::InputFlashlight();
        ImGui::SameLine();
        const std::string sneak = Tr(sneakButton.on ? "UI.Hud.SneakOn" : "UI.Hud.SneakOff");
        if (NamedControls::Button("hud.sneak", sneak, b))
            core::InputManager::InputSneak();
        Bar(ImVec2(b.x, 6 * s), 1.0f - flashlightButton.fillImage,
            1.0f - flashlightButton.fillImage, palette::BONE);
        // The width covers the two buttons above and the gap between them. The items key is not
        // read in this layout, so this button opens and closes the panel.
        if (NamedControls::Button("hud.inventory", Tr("UI.Hud.Inventory"),
                                  ImVec2(b.x * 2 + 8 * s, b.y)))
            inventoryPanel.ShowInventory();
    }
    ImGui::End();
}

void HUDWindow::DrawInventory(float s) {
    const bool touch = mobileLayout;
    // Touch moves the panel up along the right edge, because the action buttons occupy the bottom
    // right corner there.
    const ImVec2 anchor = touch ? ImVec2(1, 0.18f) : ImVec2(1, 1);
    const ImVec2 pivot = touch ? ImVec2(1, 0) : ImVec2(1, 1);
    if (!BeginAnchored("##hud_inventory", anchor, pivot, {-12 * s, touch ? 0 : -12 * s}))
        return ImGui::End();
    // Counts the carried list and not the filled slots, so the label can show more than the eight
    // the grid holds.
    const int count = static_cast<int>(inventoryPanel.inventoryList.size());
    if (!inventoryPanel.open) {
        const std::string label = Tr("UI.Hud.Items", {std::to_string(count)});
        if (NamedControls::Button("hud.inventory.open",
                                  WithKey(label, core::KeyAction::Items, touch)))
            inventoryPanel.ShowInventory();
        // The closed panel is just this button, and its window has to be ended before the early
        // return.
        ImGui::End();
        return;
    }
    ImGui::TextColored(palette::BONE, "%s",
                       WithKey(Tr("UI.Hud.Inventory"), core::KeyAction::Items, touch).c_str());
    const float slot = (touch ? 72 : 52) * s;
    for (int i = 0; i < InventoryPanel::SLOTS; ++i) {
        const InventoryPanel::Slot& sl = inventoryPanel.slots[static_cast<std::size_t>(i)];
        // Starts a new row at slots 0 and 4, which makes two rows of four.
        if (i % 4 != 0)
            ImGui::SameLine();
        // Remembered before the button is drawn, because a click changes the selected slot halfway
        // through. Testing the slot again for the pop could then leave the style stack unbalanced.
        const bool selected = i == inventoryPanel.currentSelectedSlot;
        if (selected)
            ImGui::PushStyleColor(ImGuiCol_Button, palette::BLOOD);
        std::string text = touch ? "" : std::to_string(i + 1) + "\n";
        // The tile has room for the start of the name; the selected item's full name is printed
        // below the grid.
        text += sl.item >= 0 ? sl.name.substr(0, 6) : "-";
        if (NamedControls::Button("hud.slot." + std::to_string(i), text, ImVec2(slot, slot)))
            inventoryPanel.SelectItem(i);
        if (selected)
            ImGui::PopStyleColor();
    }
    // Asked after the grid, so a slot clicked in this frame already decides what is offered here.
    if (inventoryPanel.SelectedHasItem()) {
        const InventoryPanel::Slot& sl =
            inventoryPanel.slots[static_cast<std::size_t>(inventoryPanel.currentSelectedSlot)];
        ImGui::TextColored(palette::BONE, "%s", sl.name.c_str());
        // Slots count from 0 and the number keys from 1, so slot 2 is labelled with key 3.
        const std::string key = std::to_string(inventoryPanel.currentSelectedSlot + 1);
        if (NamedControls::Button("hud.use", WithKey(Tr("UI.Hud.UseItem"), key.c_str(), touch)))
            inventoryPanel.UseItem(inventoryPanel.currentSelectedSlot);
        ImGui::SameLine();
        if (NamedControls::Button("hud.drop",
                                  WithKey(Tr("UI.Hud.Drop"), core::KeyAction::Drop, touch)))
            inventoryPanel.DropItem(inventoryPanel.currentSelectedSlot);
    }
    ImGui::End();
}

void HUDWindow::DrawChat(float s) {
    network::ChatView* c = chatView.Get();
    if (c == nullptr || !c->IsEnabled())
        return;
    if (BeginAnchored("##hud_chat", {0, 0.35f}, {0, 0}, {12 * s, 0}, 0.35f)) {
        if (!c->chatText.empty())
            ImGui::TextColored(palette::BONE, "%s", c->chatText.c_str());
        // An onlooker can read the chat but gets no button to open the list of messages.
        if (!Onlooker() &&
            NamedControls::Button(
                "hud.chat", WithKey(Tr("UI.Hud.Chat"), core::KeyAction::Chat, mobileLayout))) {
            c->ShowChatList(true);
            if (c->IsChatListShown())
                inventoryPanel.HideInventory();
        }
        if (c->IsChatListShown()) {
            for (std::size_t i = 0; i < c->quickChatItems.size(); ++i) {
                network::QuickChatItem& item = c->quickChatItems[i];
                if (!item.labelVisible)
                    continue;
                // The control's name uses the position in the full list, so hidden items do not
                // change the names of those after them.
                if (NamedControls::Button("chat.item." + std::to_string(i), item.label,
                                          ImVec2(260 * s, 0), item.interactable))
                    item.Click();
            }
        }
    }
    ImGui::End();
}

void HUDWindow::DrawMultiplayerPanel(float s) {
    if (Offline())
        return;
    network::NetworkManager* nm = network::NetworkManager::Main();
    const net::Room* room = nm != nullptr ? nm->client().CurrentRoom() : nullptr;
    // The list of players serves the wait before the match and disappears when it starts.
    if (room == nullptr || Started())
        return;
    if (BeginAnchored("##hud_players", {1, 0}, {1, 0}, {-12 * s, 60 * s}, 0.6f)) {
        ImGui::TextColored(palette::BONE, "%s",
                           Tr("UI.Hud.Players", {std::to_string(room->players.size()),
                                                 std::to_string(room->maxPlayers)})
                               .c_str());
        ImGui::Separator();
        // Fetched once and then matched by owner for each player. Someone in the room whose
        // character does not exist yet is listed as not ready.
        const std::vector<PlayerCharacter*> all = PlayerCharacter::AllCharacters(&nm->client());
        for (const auto& [id, pl] : room->players) {
            bool ready = false;
            for (const PlayerCharacter* c : all) {
                if (c->owner() == id)
                    ready = c->isReady();
            }
            std::string line = pl.nickName;
            if (id == room->masterClientId)
                line += " " + Tr("UI.Waiting.Host");
            // Ready players have the check mark as well as the colour.
            InlineMark(ready ? Signal::Safe : Signal::Danger);
            ImGui::TextColored(ready ? SignalColourVec(Signal::Safe) : palette::ASH, "%s  %s",
                               line.c_str(),
                               Tr(ready ? "UI.Hud.Ready" : "UI.Hud.NotReady").c_str());
        }
    }
    ImGui::End();
}

void HUDWindow::DrawMessage(float s) {
    if (!gameMessage.shown())
        return;
    if (BeginAnchored("##hud_message", {0.5f, 0.7f}, {0.5f, 0.5f}, {0, 0}, 0.7f))
        ImGui::TextColored(palette::BONE, "%s", gameMessage.text.c_str());
    ImGui::End();
    (void)s;
}

// ---- death screen ----

void DeathScreen::Show() {
    WindowBase::Show();
    // The texts and overlays are worked out each time the screen is shown, not while it is being
    // drawn.
    Refresh();
}

void DeathScreen::Refresh() {
    // Online the button is offered even when there is nobody to watch at the moment; offline it
    // needs a candidate.
    spectateShown = !HUDWindow::Offline() || !SpectatorManager::Candidates().empty();
    deadOverlay = false;
    endOverlay = false;
    status.clear();
    if (const PlayerCharacter* p = LocalPlayer()) {
        // Having escaped outranks being dead, so a character with both flags gets the escape text
        // and overlay. Without a character the status stays empty and no overlay is set.
        status = Tr(p->isDead() && !p->isEnd() ? "UI.Hud.Dead" : "UI.Hud.Escaped");
        endOverlay = p->isEnd();
        deadOverlay = p->isDead() && !p->isEnd();
    }
}

void DeathScreen::Spectate() {
    if (SpectatorManager* sm = SpectatorManager::instance)
        sm->StartSpectating();
}

void DeathScreen::DrawWindow() {
    const float s = UiScale();
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    const ImVec2 lo = vp->WorkPos;
    const ImVec2 hi(vp->WorkPos.x + vp->WorkSize.x, vp->WorkPos.y + vp->WorkSize.y);
    if (deadOverlay)
        dl->AddRectFilled(lo, hi, Col(SignalColourVec(Signal::Danger), 0.4f));
    else if (endOverlay)
        dl->AddRectFilled(lo, hi, Col(SignalColourVec(Signal::Safe), 0.25f));
    if (BeginAnchored("##hud_death", {0.5f, 0.45f}, {0.5f, 0.5f}, {0, 0}, 0.8f)) {
        if (UiSystem* ui = UiSystem::Current())
            ImGui::PushFont(ui->HeadingFont());
        // Died: a saltire; escaped: a check mark.
        const Signal sig = deadOverlay ? Signal::Danger : Signal::Safe;
        InlineMark(sig);
        ImGui::TextColored(SignalColourVec(sig), "%s", status.c_str());
        // Repeats the condition of the push, so that the font stack stays balanced when there is
        // no UI system.
        if (UiSystem::Current() != nullptr)
            ImGui::PopFont();
        const ImVec2 b(260 * s, 0);
        if (spectateShown && NamedControls::Button("death.spectate", Tr("UI.Hud.Spectate"), b))
            Spectate();
        if (NamedControls::Button("death.quit", Tr("UI.Hud.Quit"), b))
            PauseMenu::Exit();
    }
    ImGui::End();
}

// ---- end screen ----

void EndScreen::Show(bool win) {
    // The result and its text are set before the window is shown, as DrawWindow reads both.
    won = win;
    endScreenText = Tr(win ? "UI.Hud.Won" : "UI.Hud.Lost");
    if (WindowManager* m = ownerWindowManager())
        m->ShowWindow("endscreen");
    else
        WindowBase::Show();
}

void EndScreen::DrawWindow() {
    const float s = UiScale();
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The foreground list is painted over the ImGui windows, so the tint lies on top of whatever
    // else is on screen.
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    dl->AddRectFilled(vp->WorkPos,
                      ImVec2(vp->WorkPos.x + vp->WorkSize.x, vp->WorkPos.y + vp->WorkSize.y),
                      Col(SignalColourVec(won ? Signal::Safe : Signal::Danger), 0.35f));
    // Has to come before Begin, as it applies to the next window. Repeated each frame, it keeps
    // this panel in front of the others.
    ImGui::SetNextWindowFocus();
    if (BeginAnchored("##hud_end", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, 0.9f)) {
        if (UiSystem* ui = UiSystem::Current())
            ImGui::PushFont(ui->HeadingFont());
        const Signal sig = won ? Signal::Safe : Signal::Danger;
        InlineMark(sig);
        ImGui::TextColored(SignalColourVec(sig), "%s", endScreenText.c_str());
        if (UiSystem::Current() != nullptr)
            ImGui::PopFont();
        const ImVec2 b(260 * s, 0);
        // Restarting concerns the whole room, so the button is kept for the master; everyone can
        // quit.
        if (HUDWindow::IsMaster() && NamedControls::Button("end.retry", Tr("UI.Hud.Retry"), b)) {
            if (network::NetworkManager* nm = network::NetworkManager::Main())
                nm->RestartRoom();
        }
        if (NamedControls::Button("end.quit", Tr("UI.Hud.Quit"), b))
            PauseMenu::Exit();
    }
    ImGui::End();
}

// ---- note screen ----

void NoteScreen::Initialize() {
    subs_ += props::Note::onShowNote.Subscribe([this](const std::string& t) { ShowNote(t); });
}

void NoteScreen::ShowNote(const std::string& text) {
    noteText = text;
    // The scroll position belongs to a child window that exists just while drawing, so the request
    // is stored here and carried out by DrawWindow. Without it a new note would open at the
    // previous one's position.
    scrollTop_ = true;
    if (WindowManager* m = ownerWindowManager())
        m->SwitchWindow(this);
}

void NoteScreen::Show() {
    WindowBase::Show();
    // The key press that opened the note still counts as down in this frame, and Interact also
    // closes the note; Update compares frame numbers so that one press does not do both.
    shownFrame_ = Time::Main().frameCount;
}

void NoteScreen::Update() {
    const Input* in = core::InputManager::inputSource;
    if (in == nullptr || Time::Main().frameCount == shownFrame_)
        return;
    if (in->GetKeyDown(Key::Escape) ||
        in->GetKeyDown(
            core::GameSettings::currentSettings.keyBindings.Get(core::KeyAction::Interact)))
        SwitchTo("hud");
}

void NoteScreen::DrawWindow() {
    const float s = UiScale();
    // Fixes the width and leaves the height, given as 0, to fit the content.
    ImGui::SetNextWindowSize(ImVec2(520 * s, 0));
    if (BeginAnchored("##hud_note", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, 0.95f)) {
        ImGui::TextColored(palette::ASH, "%s", Tr("UI.Hud.Note").c_str());
        ImGui::Separator();
        // The text has an area of fixed height, so a long note scrolls inside it and the close
        // button stays in view.
        ImGui::BeginChild("##note_text", ImVec2(0, 240 * s));
        if (scrollTop_) {
            ImGui::SetScrollY(0.0f);
            scrollTop_ = false;
        }
        // A wrap position of 0 wraps at the edge of the window. It has to be popped before the
        // child ends.
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextColored(palette::BONE, "%s", noteText.c_str());
        ImGui::PopTextWrapPos();
        ImGui::EndChild();
        // A width of -1 stretches the button to the right edge of the panel.
        if (NamedControls::Button("note.close",
                                  WithKey(Tr("UI.Hud.Close"), core::KeyAction::Interact, false),
                                  ImVec2(-1, 0)))
            SwitchTo("hud");
    }
    ImGui::End();
}

// ---- pause ----

void PauseMenu::Show() {
    WindowBase::Show();
    // Guards the pause key as NoteScreen does the interact key: the press that opened the menu
    // must not resume the game in the same frame.
    shownFrame_ = Time::Main().frameCount;
}

void PauseMenu::Update() {
    const Input* in = core::InputManager::inputSource;
    if (in != nullptr && Time::Main().frameCount != shownFrame_ &&
        in->GetKeyDown(core::GameSettings::currentSettings.keyBindings.Get(core::KeyAction::Pause)))
        Resume();
}

void PauseMenu::Resume() {
    // HUDWindow::Pause sets previousWindow when it opens the menu; with none set, the HUD is the
    // way back.
    if (previousWindow)
        Back();
    else
        SwitchTo("hud");
}

// Static, so that the death and end screens can leave the room without a pause menu at hand.
void PauseMenu::Exit() {
    if (network::NetworkManager* nm = network::NetworkManager::Main())
        nm->LeaveRoom();
}

void PauseMenu::DrawWindow() {
    const float s = UiScale();
    if (BeginAnchored("##hud_pause_menu", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, 0.9f)) {
        ImGui::TextColored(palette::BONE, "%s", Tr("UI.Hud.Paused").c_str());
        if (!HUDWindow::Offline())
            ImGui::TextColored(palette::ASH, "%s", Tr("UI.Hud.NoPauseOnline").c_str());
        const ImVec2 b(260 * s, 0);
        if (NamedControls::Button("pause.resume",
                                  WithKey(Tr("UI.Hud.Resume"), core::KeyAction::Pause, false), b))
            Resume();
        // What the survivor cannot see behind walls is darkened unless this is off.
        const bool sight = camera::LightVisibility::LineOfSightSetting();
        if (NamedControls::Button("pause.sight",
                                  Tr(sight ? "UI.Hud.LineOfSightOn" : "UI.Hud.LineOfSightOff"), b))
            camera::LightVisibility::SetLineOfSightSetting(!sight);
        if (NamedControls::Button("pause.exit", Tr("UI.Hud.Exit"), b))
            Exit();
    }
    ImGui::End();
}

// ---- building ----

WindowManager& BuildHUDWindows(GameObject& root) {
    // The manager comes first, since the windows added below look for one another through it. The
    // default must match the HUD window's name.
    auto& wm = root.AddComponent<WindowManager>();
    wm.defaultWindow = "hud";
    root.AddComponent<InterfaceScale>();
    auto& hud = AddWindow<HUDWindow>(root);
    // The chat view lives on the HUD's own object, and HUDWindow keeps a reference to it for
    // drawing and for the chat key.
    hud.chatView.Reset(&hud.gameObject().AddComponent<network::ChatView>());
    AddWindow<DeathScreen>(root);
    AddWindow<EndScreen>(root);
    auto& note = AddWindow<NoteScreen>(root);
    auto& pause = AddWindow<PauseMenu>(root);
    // Default ways back to the HUD. The pause menu's and the map's are replaced whenever HUDWindow
    // opens them.
    note.previousWindow = &hud;
    pause.previousWindow = &hud;
    // The floor plans are drawn when the world has loaded; the map window shows them.
    auto& plans = root.AddComponent<minimap::MinimapGenerator>();
    auto& map = AddWindow<minimap::MinimapWindow>(root);
    // The map window reads its plans from this generator, so both have to be created before they
    // are linked.
    map.generator = plans;
    map.previousWindow = &hud;
    // Watching the others after death or escape.
    root.AddComponent<SpectatorManager>();
    AddWindow<SpectatorWindow>(root);
    // Name tags over the other characters.
    root.AddComponent<worldui::NametagSpawner>();
    // Captions of the sounds that matter, when the setting asks for them.
    root.AddComponent<SoundCueView>();
    return wm;
}

}  // namespace hf::ui::hud
