/*
 * Leads from the main menu into a game, alone or with others. PlayWindow opens the create-game
 * dialog for a single player, or connects and then switches to MultiplayerWindow, which lists the
 * rooms cached by the network manager and joins or creates one. The dialog lives in MenuDialogs,
 * which draws it in LateUpdate; while it is shown, both windows skip their own drawing. Answers
 * from the network or the backend can come after the menu is gone, so callbacks that touch a
 * window or the dialog go through weak handles first. PlayerNameEditor is the separate name field
 * of the main menu.
 */
#include "game/ui/menus/PlayWindows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <imgui.h>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Preferences.h"
#include "engine/ui/Theme.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widgets.h"

#include "game/backend/RESTHandler.h"
#include "game/core/Engine.h"
#include "game/network/NetworkManager.h"
#include "game/session/GameOptions.h"
#include "game/ui/MenuText.h"
#include "game/ui/MessageDialog.h"
#include "game/ui/NamedControls.h"
#include "game/ui/menus/MenuLayout.h"

namespace hf::ui::menus {

// An index into the engine's map list, which a new scan can reorder; Show therefore sets it anew
// after scanning. currentMapInfo is a copy and does not depend on the list.
int CreateGameDialog::currentMapIndex = 0;
mapdata::MapInfo CreateGameDialog::currentMapInfo;

namespace {
Ref<MenuDialogs> gDialogs;

float Scale() {
    return UiSystem::Current() ? UiSystem::Current()->Scale() : 1.0f;
}
network::NetworkManager* Net() {
    return network::NetworkManager::Main();
}
// Null without an engine. Callers fetch the list each time they need it and do not hold the
// pointer across a scan.
const std::vector<core::MapEntry>* Maps() {
    core::Engine* e = core::Engine::main;
    return e ? &e->mapDataList().allMaps() : nullptr;
}
void Rescan() {
    if (core::Engine* e = core::Engine::main)
        e->ScanMaps();
}
std::string Str(const mapdata::NullableString& s) {
    return s.value_or("");
}
}  // namespace

// ---- player name ----

void PlayerNameEditor::OnValueChanged(const std::string& text) {
    // An empty text counts as valid: Save then keeps the stored name. saveVisible governs the save
    // button, the Enter key and the error line alike.
    saveVisible = text.empty() || network::NetworkManager::ValidatePlayerName(text);
}

void PlayerNameEditor::Edit() {
    editing = true;
    // Consumed by the next Draw, which gives the field the keyboard focus.
    focusInput = true;
    nameInputField = network::NetworkManager::playerName();
    OnValueChanged(nameInputField);
}

// Stores a valid name and leaves the edit mode. An empty field skips the store, and Refresh puts
// the present name back into it.
void PlayerNameEditor::Save() {
    if (!saveVisible)
        return;
    if (!nameInputField.empty()) {
        if (network::NetworkManager* nm = Net())
            nm->SetPlayerName(nameInputField);
    }
    Refresh();
    editing = false;
}

void PlayerNameEditor::Refresh() {
    nameInputField = network::NetworkManager::playerName();
    OnValueChanged(nameInputField);
}

void PlayerNameEditor::Draw() {
    const float w = ImGui::GetContentRegionAvail().x;
    if (!editing) {
        const std::string label = Tr("UI.Name.Label", {network::NetworkManager::playerName()});
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(label.c_str());
        // Places the button flush with the right edge: it starts 90 scaled units before the end
        // and is 90 wide.
        ImGui::SameLine(w - 90.0f * Scale());
        if (NamedControls::Button("name.edit", Tr("UI.Name.Edit"), ImVec2(90.0f * Scale(), 0)))
            Edit();
        return;
    }
    const float button = 80.0f * Scale();
    // The field takes what two buttons and two gaps leave over: with w 360, buttons of 80 and gaps
    // of 8 it gets 360 - 176 = 184.
    ImGui::SetNextItemWidth(w - 2.0f * (button + ImGui::GetStyle().ItemSpacing.x));
    ui::TextFieldOptions opts;
    opts.hint = Tr("UI.Name.Hint");
    opts.maxLength = 15;
    // Has to come right before the field, as the focus goes to the next widget. The flag is
    // cleared at once; otherwise the field would grab the focus in every frame.
    if (focusInput) {
        ImGui::SetKeyboardFocusHere();
        focusInput = false;
    }
    const ui::TextFieldResult r = ui::TextField("##hf_name", &nameInputField, opts);
    if (r.changed)
        OnValueChanged(nameInputField);
    ImGui::SameLine();
    // Enter bypasses the disabled state of the button, so it needs its own test of saveVisible.
    if (NamedControls::Button("name.save", Tr("UI.Name.Save"), ImVec2(button, 0), saveVisible) ||
        (r.submitted && saveVisible))
        Save();
    ImGui::SameLine();
    if (NamedControls::Button("name.cancel", Tr("UI.Common.Cancel"), ImVec2(button, 0))) {
        editing = false;
        // Also recomputes saveVisible, which the error line below reads in this same frame.
        Refresh();
    }
    if (!saveVisible)
        ImGui::TextColored(palette::ERROR_TEXT, "%s", Tr("UI.Name.Invalid").c_str());
}

// ---- create-game dialog ----

int CreateGameDialog::MapCount() {
    const auto* maps = Maps();
    return maps ? static_cast<int>(maps->size()) : 0;
}

// Opens the dialog with fresh session settings and the map whose file name is given, or the first
// map when the name is empty or not found. It also serves to reopen the dialog after a map was
// updated or deleted, which resets player count, bots and privacy to their defaults.
void CreateGameDialog::Show(bool singleplayer, const std::string& roomName,
                            const std::string& selectedFileName) {
    myRoomName = roomName;
    isSingleplayer = singleplayer;
    // The scan comes before the search below, so that a file just added or removed is taken into
    // account.
    Rescan();
    currentMapIndex = 0;
    sessionOptions = session::SessionOptions{};
    sessionOptions.singlePlayer = singleplayer;
    sessionOptions.roomName = roomName;
    sessionOptions.maxPlayers = DEFAULT_PLAYERS;
    privateRoom = false;
    playerCount = DEFAULT_PLAYERS;
    fillBots = 0;
    // Filled once and then kept, so the player's choices survive a reopening. The order follows
    // the engine's GameOptions, and Draw pairs the two lists by index.
    if (gameOptionsCheckbox.empty()) {
        if (core::Engine* e = core::Engine::main) {
            for (const auto& o : e->GameOptions)
                gameOptionsCheckbox.emplace_back(o->id, o->value);
        }
    }
    shown = true;
    if (!selectedFileName.empty()) {
        if (const auto* maps = Maps()) {
            for (std::size_t i = 0; i < maps->size(); ++i) {
                if (Str((*maps)[i].mapInfo->fileName) == selectedFileName) {
                    currentMapIndex = static_cast<int>(i);
                    break;
                }
            }
        }
    }
    SelectMap(currentMapIndex);
}

// Wraps around at both ends, so the arrow buttons can pass index - 1 and index + 1 unchecked. With
// 5 maps, 5 becomes 0 and -1 becomes 4.
void CreateGameDialog::SelectMap(int x) {
    const int count = MapCount();
    if (x >= count)
        x = 0;
    if (x < 0)
        x = count - 1;
    // With no maps, -1 wraps to count - 1 = -1 again; the index is held at 0, and the return below
    // comes before the list is read.
    currentMapIndex = std::max(x, 0);
    if (count == 0)
        return;
    const mapdata::MapInfo& info = *(*Maps())[static_cast<std::size_t>(currentMapIndex)].mapInfo;
    Log::Info("SELECTED MAP TYPE: " + std::to_string(static_cast<int>(info.mapFileType)));
    // Copied, because the reference points into the engine's list and the dialog keeps using the
    // data after later scans.
    currentMapInfo = info;
    currentMapSelected = Str(info.mapID);
}

void CreateGameDialog::OnPlayerCountChanged(float n) {
    playerCount = static_cast<int>(std::lround(n));
    sessionOptions.maxPlayers = playerCount;
    // One place is kept free of bots: with 7 bots chosen, a drop to 4 players leaves 3.
    fillBots = std::clamp(fillBots, 0, std::max(0, playerCount - 1));
}

// Builds the session settings from the dialog and starts the game. Returns the reason when it
// cannot begin, or "" once the start is under way; a failure inside CreateGame is reported by a
// message instead, so "" does not promise a room.
std::string CreateGameDialog::CreateRoom() {
    if (MapCount() == 0)
        return Tr("UI.Create.NoMaps");
    network::NetworkManager* nm = Net();
    if (!nm)
        return "no network manager";
    sessionOptions.mapInfo = currentMapInfo;
    std::vector<session::GameOptions> chosen;
    for (const auto& [id, on] : gameOptionsCheckbox)
        chosen.push_back(session::GameOptions{id, "", on});
    // A single-player game is never private and has no bots, whatever the fields still hold.
    sessionOptions.privateRoom = !isSingleplayer && privateRoom;
    sessionOptions.fillBots = isSingleplayer ? 0 : std::clamp(fillBots, 0, playerCount - 1);
    sessionOptions.gameOptions = session::GameOptionsDataList(chosen);
    if (isSingleplayer) {
        sessionOptions.roomName = network::NetworkManager::SINGLE_PLAYER_ROOM;
        sessionOptions.maxPlayers = 1;
    }
    // The callback owns this copy, so it does not touch the dialog when it runs later. It is
    // mutable because it moves the copy on, and is therefore good for one call.
    session::SessionOptions ss = sessionOptions;
    auto create = [nm, ss]() mutable {
        try {
            nm->CreateGame(std::move(ss), nullptr);
        } catch (const std::exception& e) {
            // The connection may run this after CreateRoom has returned, when there is no caller
            // left to take a reason.
            MessageDialog::Show(e.what());
        }
    };
    shown = false;
    // A single-player game first needs its own kind of connection. The multiplayer dialog is
    // opened from a window that is reached through a finished Connect, so it can create the room
    // at once.
    if (isSingleplayer)
        nm->Connect(true, create);
    else
        create();
    return "";
}

void CreateGameDialog::UpdateMap() {
    backend::RESTHandler* rest = backend::RESTHandler::Current();
    if (!rest)
        return;
    // Taken before the request, since the player may select another map while it runs. The file
    // name brings the same map back into view afterwards.
    const std::string id = Str(currentMapInfo.mapID);
    const std::string file = Str(currentMapInfo.fileName);
    Log::Info("UPDATE MAP: " + id);
    Ref<Component> alive = owner;
    rest->GetMap(
        id,
        [this, file, alive] {
            // The callback uses this dialog through a plain pointer, so the owner is checked
            // before anything of it is touched.
            if (!alive.Get())
                return;
            Show(isSingleplayer, myRoomName, file);
            MessageDialog::Show(Tr("UI.CustomMaps.UpdateOK"));
        },
        [](const backend::RequestError& e) {
            // Status 404 means that the backend does not have the map; other failures are shown as
            // connection trouble.
            MessageDialog::Show(Tr(e.statusCode == 404 ? "UI.CustomMaps.UpdateFailNotFound"
                                                       : "UI.CustomMaps.UpdateFailConnection"));
        });
}

void CreateGameDialog::DeleteMap() {
    const std::string file = Str(currentMapInfo.fileName);
    Log::Info("DELETE MAP: " + file);
    MessageDialog::Show(
        Tr("UI.CustomMaps.DeleteConfirm"),
        [this, file, alive = owner] {
            // Runs even when the menu is gone by the time of the answer, as it needs just the
            // captured file name. Reopening the dialog needs the owner; it scans again and selects
            // the first map.
            core::LocalMapStore::DeleteLocalMap(file);
            if (alive.Get())
                Show(isSingleplayer, myRoomName, "");
        },
        false);
}

// Draws the dialog and acts on its buttons on the spot. A click on an arrow changes currentMapInfo
// before the code below reads it, so the new map shows in the same frame.
void CreateGameDialog::Draw() {
    if (!shown)
        return;
    const float s = Scale();
    const float w = BeginPanel("##hf_create", 560.0f);
    Heading(Tr(isSingleplayer ? "UI.Create.TitleSingle" : "UI.Create.TitleMulti"));
    const int count = MapCount();
    if (count == 0) {
        ImGui::TextWrapped("%s", Tr("UI.Create.NoMaps").c_str());
    } else {
        const float thumb = 120.0f * s;
        if (NamedControls::Button("create.prev", "<", ImVec2(32.0f * s, thumb)))
            SelectMap(currentMapIndex - 1);
        ImGui::SameLine();
        MapThumbnail(currentMapInfo, thumb);
        ImGui::SameLine();
        ImGui::BeginGroup();
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w - thumb - 110.0f * s);
        ImGui::TextColored(palette::BONE, "%s", Str(currentMapInfo.mapName).c_str());
        ImGui::TextColored(
            palette::ASH, "%s",
            (Str(currentMapInfo.author) + " [" + Str(currentMapInfo.version) + "]").c_str());
        ImGui::TextWrapped("%s", Str(currentMapInfo.description).c_str());
        if (currentMapInfo.mapFileType != mapdata::MapInfo::MapFileType::Default)
            ImGui::TextColored(palette::SICKLY_GREEN, "%s", Tr("UI.Create.CustomMap").c_str());
        ImGui::PopTextWrapPos();
        ImGui::Text("%d / %d", currentMapIndex + 1, count);
        ImGui::EndGroup();
        ImGui::SameLine(w - 32.0f * s);
        if (NamedControls::Button("create.next", ">", ImVec2(32.0f * s, thumb)))
            SelectMap(currentMapIndex + 1);
        // Update is offered for Workshop maps alone, delete for whatever is not a Default map.
        if (currentMapInfo.mapFileType == mapdata::MapInfo::MapFileType::Workshop) {
            if (NamedControls::Button("create.update", Tr("UI.Create.Update")))
                UpdateMap();
            ImGui::SameLine();
        }
        if (currentMapInfo.mapFileType != mapdata::MapInfo::MapFileType::Default) {
            if (NamedControls::Button("create.delete", Tr("UI.Create.Delete")))
                DeleteMap();
        }
    }
    ImGui::Separator();
    if (!isSingleplayer) {
        ImGui::TextUnformatted(Tr("UI.Create.RoomName", {myRoomName}).c_str());
        const std::string priv = TrId("UI.Create.Private", "create.private");
        ui::Toggle(priv.c_str(), &privateRoom);
        const std::string players = TrId("UI.Create.Players", "create.players");
        // The slider works on a copy, so that a change passes through OnPlayerCountChanged, which
        // also updates the session limit and the bots.
        int n = playerCount;
        if (ui::SliderInt(players.c_str(), &n, MIN_PLAYERS, MAX_PLAYERS))
            OnPlayerCountChanged(static_cast<float>(n));
        const std::string bots = TrId("UI.Create.FillBots", "create.bots");
        // The upper end follows the player count just set: 8 players allow 0 to 7 bots.
        ui::SliderInt(bots.c_str(), &fillBots, 0, playerCount - 1);
        core::Engine* e = core::Engine::main;
        // The visible text comes from the engine's option at the same index; where there is none,
        // the option's id stands in.
        for (std::size_t i = 0; i < gameOptionsCheckbox.size(); ++i) {
            std::string key = gameOptionsCheckbox[i].first;
            if (e && i < e->GameOptions.size())
                key = e->GameOptions[i]->displayText;
            const std::string label = TrId(key, "opt." + gameOptionsCheckbox[i].first);
            ui::Toggle(label.c_str(), &gameOptionsCheckbox[i].second);
        }
        ImGui::Separator();
    }
    const float half = (w - ImGui::GetStyle().ItemSpacing.x) * 0.5f;
    if (NamedControls::Button("create.cancel", Tr("UI.Common.Cancel"), ImVec2(half, 0)))
        Hide();
    ImGui::SameLine();
    // Disabled without maps. A start hides the dialog from the next frame on; this frame is still
    // drawn to its end, so EndPanel is reached.
    if (NamedControls::Button("create.start", Tr("UI.Create.Start"), ImVec2(half, 0), count > 0)) {
        if (std::string why = CreateRoom(); !why.empty())
            MessageDialog::Show(why);
    }
    EndPanel();
}

// Returns the remembered instance while it lives, otherwise searches the application for one and
// remembers it. The search covers calls made before the first LateUpdate has registered the
// object.
MenuDialogs* MenuDialogs::Current() {
    if (MenuDialogs* d = gDialogs.Get())
        return d;
    if (Application* app = Application::Current()) {
        if (MenuDialogs* d = app->FindObjectOfType<MenuDialogs>()) {
            gDialogs = d;
            return d;
        }
    }
    return nullptr;
}

void MenuDialogs::LateUpdate() {
    gDialogs = this;
    UiSystem* ui = UiSystem::Current();
    // ImGui calls are valid inside a frame alone, so nothing is drawn outside of one.
    if (ui && ui->InFrame())
        createGameDialog.Draw();
}

// ---- rooms ----

std::string ProposeRoomName(const std::string& playerName, std::mt19937& rng) {
    // The range has four digits throughout, so the number fits the buffer. "Alexander" may become
    // "Ale-4821"; a shorter name is used whole.
    std::uniform_int_distribution<int> number(1000, 9999);
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", number(rng));
    // The first three characters, not bytes: a Cyrillic name keeps whole letters.
    std::size_t end = 0;
    int chars = 0;
    while (end < playerName.size() && chars < 3) {
        ++end;
        // In UTF-8 the bytes after the first of a character have the form 10xxxxxx, which the mask
        // 0xC0 tests. "Иван" has two bytes per letter, so three letters end at byte 6.
        while (end < playerName.size() &&
               (static_cast<unsigned char>(playerName[end]) & 0xC0) == 0x80)
            ++end;
        ++chars;
    }
    return playerName.substr(0, end) + "-" + digits;
}

// Rebuilds the rows from the listing, in the order of the room names, since the map is sorted by
// key.
void RoomListView::RetrieveData(const std::map<std::string, net::RoomInfo>& rooms) {
    data.clear();
    core::Engine* e = core::Engine::main;
    for (const auto& [name, info] : rooms) {
        RoomRow row{network::RoomData::FromListing(info), false};
        // A listing without a name of its own takes its key, since the row is joined by this name.
        if (row.data.roomName.empty())
            row.data.roomName = name;
        row.hasMap = e && e->CheckHash(row.data.mapHash);
        Log::Info("ROOM VIEW: " + row.data.hostPlayer);
        data.push_back(std::move(row));
    }
}

// Joins the room when its map is here. The hash is checked again instead of trusting row.hasMap,
// which dates from the last refresh. Returns false when the map is missing, even if a download
// that leads to the join has begun; true says that the map is present, not that the room was
// entered.
bool RoomListView::Join(const RoomRow& row) {
    Log::Info("ROOM DATA HASH: " + row.data.mapHash);
    core::Engine* e = core::Engine::main;
    if (!e || !e->CheckHash(row.data.mapHash)) {
        // A published map is brought from the backend first; the join follows its download.
        network::NetworkManager* nm = Net();
        backend::RESTHandler* rest = backend::RESTHandler::Current();
        if (!nm || !rest) {
            MessageDialog::Show(Tr("UI.Rooms.MissingMap"));
            return false;
        }
        nm->JoinRoomWithMap(row.data.roomName, *rest, [](const std::string& message) {
            // An empty message carries no reason, so the general text for a missing map is shown.
            MessageDialog::Show(message.empty() ? Tr("UI.Rooms.MissingMap") : message);
        });
        return false;
    }
    if (network::NetworkManager* nm = Net())
        nm->JoinRoom(row.data.roomName);
    return true;
}

// ---- play window ----

void PlayWindow::Show() {
    WindowBase::Show();
    regionPanel = false;
    if (MenuDialogs* d = MenuDialogs::Current())
        d->createGameDialog.Hide();
}

void PlayWindow::Singleplayer() {
    if (MenuDialogs* d = MenuDialogs::Current())
        d->createGameDialog.Show(true, "", "");
}

void PlayWindow::Multiplayer() {
    // Brings the map list up to date before rooms arrive, as RetrieveData compares their map
    // hashes with it.
    Rescan();
    network::NetworkManager* nm = Net();
    if (!nm)
        return;
    // The menu may be gone when the connection is made; the handle then yields null and nothing is
    // switched.
    Ref<WindowManager> owner = ownerWindowManager();
    nm->Connect(false, [owner] {
        if (WindowManager* wm = owner.Get())
            wm->SwitchWindow("multiplayer");
    });
}

void PlayWindow::ShowRegionWindow() {
    regionPanel = true;
}

// Just stores the choice. DrawWindow reads the preference in each frame, so the highlight moves
// with the next one.
void PlayWindow::SelectRegion(const std::string& code) {
    Preferences::Main().SetString(network::NetworkManager::PREF_REGION, code);
}

// Both sides are normalized, so two spellings of one region compare as equal.
bool PlayWindow::RegionSelected(const std::string& code, const std::string& stored) {
    return network::NormalizeRegion(stored) == network::NormalizeRegion(code);
}

void PlayWindow::DrawWindow() {
    MenuDialogs* dialogs = MenuDialogs::Current();
    if (dialogs && dialogs->createGameDialog.shown)
        return;
    const float w = BeginPanel("##hf_play", 380.0f);
    Heading(Tr("UI.Play.Title"));
    const ImVec2 button(w, 0.0f);
    if (NamedControls::Button("play.single", Tr("UI.Play.Single"), button))
        Singleplayer();
    if (NamedControls::Button("play.multi", Tr("UI.Play.Multi"), button))
        Multiplayer();
    const std::string stored = Preferences::Main().GetString(network::NetworkManager::PREF_REGION);
    if (!regionPanel) {
        if (NamedControls::Button(
                "play.region",
                Tr("UI.Play.Region", {stored.empty() ? Tr("UI.Play.RegionAny") : stored}), button))
            ShowRegionWindow();
    } else if (network::NetworkManager* nm = Net()) {
        ImGui::TextColored(palette::ASH, "%s", Tr("UI.Play.RegionPick").c_str());
        for (const network::NetworkRegion& r : nm->networkRegions.regionList) {
            // Kept in a variable, so that the push and the pop of the colour agree even when the
            // click changes the stored region in between.
            const bool on = RegionSelected(r.Code, stored);
            if (on)
                ImGui::PushStyleColor(ImGuiCol_Button, palette::BLOOD);
            if (NamedControls::Button("region." + r.Code, r.DisplayName + " [" + r.Code + "]",
                                      button))
                SelectRegion(r.Code);
            if (on)
                ImGui::PopStyleColor();
        }
        if (NamedControls::Button("play.regionclose", Tr("UI.Common.Done"), button))
            regionPanel = false;
    }
    ImGui::Spacing();
    if (NamedControls::Button("play.back", Tr("UI.Common.Back"), button))
        SwitchTo("mainmenu");
    EndPanel();
}

// ---- multiplayer window ----

void MultiplayerWindow::Initialize() {
    // The events are static and can outlive the window, while the handlers capture this; Dispose
    // has to clear the subscriptions before the window goes away. The test of IsShown keeps a
    // disconnect from switching windows while another one is open.
    subs_ += network::NetworkManager::onDisconnect.Subscribe([this](net::DisconnectCause) {
        if (IsShown())
            SwitchTo("mainmenu");
    });
    subs_ += network::NetworkManager::onRoomListUpdate.Subscribe([this] { RefreshRoomList(); });
}

void MultiplayerWindow::Dispose() {
    subs_.Clear();
}

void MultiplayerWindow::Show() {
    WindowBase::Show();
    privateRoomPanel = false;
    RefreshRoomList();
}

void MultiplayerWindow::Hide() {
    WindowBase::Hide();
    // The dialog is drawn by MenuDialogs, not by this window, so it would stay on the screen
    // without this call.
    if (MenuDialogs* d = MenuDialogs::Current())
        d->createGameDialog.Hide();
}

void MultiplayerWindow::CreateRoom() {
    if (MenuDialogs* d = MenuDialogs::Current())
        d->createGameDialog.Show(false,
                                 ProposeRoomName(network::NetworkManager::playerName(), rng_), "");
}

// Leaves the connection as well as the window. The switch is made here too and does not rely on
// the disconnect event, so it works without a network manager.
void MultiplayerWindow::BackToMenu() {
    if (network::NetworkManager* nm = Net())
        nm->Disconnect();
    SwitchTo("mainmenu");
}

// Reads the manager's cached list and sends no request. Show uses it for the rooms already known,
// the subscription for later changes.
void MultiplayerWindow::RefreshRoomList() {
    if (network::NetworkManager* nm = Net())
        roomListView.RetrieveData(nm->cachedRoomList);
}

void MultiplayerWindow::JoinPrivateRoom() {
    if (privateRoomName.empty())
        return;
    if (network::NetworkManager* nm = Net())
        nm->JoinRoomByName(privateRoomName);
}

void MultiplayerWindow::ShowPrivateRoomPanel() {
    privateRoomName.clear();
    privateRoomPanel = true;
    // Gives the name field the focus once, in the first frame the panel is drawn.
    focusPrivate_ = true;
}

void MultiplayerWindow::DrawWindow() {
    MenuDialogs* dialogs = MenuDialogs::Current();
    if (dialogs && dialogs->createGameDialog.shown)
        return;
    const float s = Scale();
    const float w = BeginPanel("##hf_multi", 640.0f);
    Heading(Tr("UI.Rooms.Title"));
    if (roomListView.data.empty()) {
        ImGui::TextColored(palette::ASH, "%s", Tr("UI.Rooms.Empty").c_str());
    } else if (ImGui::BeginTable("##hf_rooms", 4,
                                 ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY |
                                     ImGuiTableFlags_SizingStretchProp,
                                 ImVec2(w, 220.0f * s))) {
        ImGui::TableSetupColumn(Tr("UI.Rooms.Room").c_str());
        ImGui::TableSetupColumn(Tr("UI.Rooms.Host").c_str());
        ImGui::TableSetupColumn(Tr("UI.Rooms.Map").c_str());
        ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 110.0f * s);
        ImGui::TableHeadersRow();
        for (const RoomRow& row : roomListView.data) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(row.data.roomName.c_str());
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(row.data.hostPlayer.c_str());
            ImGui::TableNextColumn();
            if (row.hasMap)
                ImGui::TextUnformatted(row.data.map.c_str());
            else
                ImGui::TextColored(palette::ERROR_TEXT, "%s",
                                   Tr("UI.Rooms.MapMissing", {row.data.map}).c_str());
            ImGui::TableNextColumn();
            // The room name is part of the control's id, which tells the join buttons of the rows
            // apart.
            if (NamedControls::Button("room.join." + row.data.roomName, Tr("UI.Rooms.Join"),
                                      ImVec2(-1.0f, 0.0f)))
                RoomListView::Join(row);
        }
        // Belongs inside the branch: ImGui allows EndTable after a BeginTable that returned true
        // and not otherwise.
        ImGui::EndTable();
    }
    ImGui::Spacing();
    // Three buttons share the width with two gaps: with w 616 and gaps of 8, each gets 600 / 3 =
    // 200.
    const float third = (w - 2.0f * ImGui::GetStyle().ItemSpacing.x) / 3.0f;
    if (NamedControls::Button("multi.create", Tr("UI.Rooms.Create"), ImVec2(third, 0)))
        CreateRoom();
    ImGui::SameLine();
    if (NamedControls::Button("multi.private", Tr("UI.Rooms.JoinPrivate"), ImVec2(third, 0)))
        ShowPrivateRoomPanel();
    ImGui::SameLine();
    if (NamedControls::Button("multi.back", Tr("UI.Common.Back"), ImVec2(third, 0)))
        BackToMenu();
    if (privateRoomPanel) {
        ImGui::Separator();
        ui::TextFieldOptions opts;
        opts.hint = Tr("UI.Rooms.PrivateHint");
        opts.maxLength = 24;
        // Leaves 230 scaled units for the two buttons of 100 and the gaps between them.
        ImGui::SetNextItemWidth(w - 230.0f * s);
        if (focusPrivate_) {
            ImGui::SetKeyboardFocusHere();
            focusPrivate_ = false;
        }
        const ui::TextFieldResult r = ui::TextField("##hf_private", &privateRoomName, opts);
        ImGui::SameLine();
        // As with the name field, Enter is not covered by the disabled button, so the empty name
        // is tested for both ways.
        if (NamedControls::Button("multi.privatejoin", Tr("UI.Rooms.Join"), ImVec2(100.0f * s, 0),
                                  !privateRoomName.empty()) ||
            (r.submitted && !privateRoomName.empty()))
            JoinPrivateRoom();
        ImGui::SameLine();
        if (NamedControls::Button("multi.privateclose", Tr("UI.Common.Cancel"),
                                  ImVec2(100.0f * s, 0)))
            privateRoomPanel = false;
    }
    EndPanel();
}

}  // namespace hf::ui::menus
