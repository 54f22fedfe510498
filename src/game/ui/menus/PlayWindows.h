// Starting a game: the play window (single player, multiplayer, region), the multiplayer window
// with the room list and private rooms, the player name editor and the create-game dialog.
#pragma once

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/net/NetTypes.h"

#include "game/mapdata/MapRecords.h"
#include "game/network/NetworkTypes.h"
#include "game/session/SessionOptions.h"
#include "game/ui/WindowBase.h"

namespace hf::ui::menus {

// Shows and edits the local player's name.
class PlayerNameEditor {
public:
    std::string nameInputField;
    bool editing = false;
    // The save button is offered (empty text or a valid name).
    bool saveVisible = true;
    // The input takes the keyboard on the next frame drawn.
    bool focusInput = false;

    // Text typed: the save button is visible for empty text or a valid name.
    void OnValueChanged(const std::string& text);
    void Edit();
    // Saves a non-empty input as the player name, then leaves editing.
    void Save();
    // Input = the current nickname.
    void Refresh();
    void Draw();
};

// The create-game dialog: map carousel, options, player count, private room.
class CreateGameDialog {
public:
    static constexpr int MIN_PLAYERS = 2;
    static constexpr int MAX_PLAYERS = 8;
    static constexpr int DEFAULT_PLAYERS = 4;

    // The map shown.
    static int currentMapIndex;
    static mapdata::MapInfo currentMapInfo;
    std::string currentMapSelected;
    bool isSingleplayer = false;
    std::string myRoomName;
    session::SessionOptions sessionOptions;
    bool privateRoom = false;
    int playerCount = DEFAULT_PLAYERS;
    // Free places the master fills with bot survivors, 0 to playerCount - 1.
    int fillBots = 0;
    // Game option id -> chosen value, in Engine::GameOptions order.
    std::vector<std::pair<std::string, bool>> gameOptionsCheckbox;
    bool shown = false;
    // The component the dialog lives in; callbacks that come later check it still exists.
    Ref<Component> owner;

    void Show(bool singleplayer, const std::string& roomName, const std::string& selectedFileName);
    void Hide() { shown = false; }
    void SelectMap(int x);
    void OnPlayerCountChanged(float n);
    // Creates the room (or the offline game); "" or why it could not start.
    std::string CreateRoom();
    void UpdateMap();
    void DeleteMap();
    // Number of maps in the carousel.
    static int MapCount();
    void Draw();
};

// One row of the room list.
struct RoomRow {
    network::RoomData data;
    // The local map store holds the room's map.
    bool hasMap = false;
};

class RoomListView {
public:
    std::vector<RoomRow> data;
    // Rebuilds the rows from the lobby's room cache, in its order.
    void RetrieveData(const std::map<std::string, net::RoomInfo>& rooms);
    // Joins the row's room when its map is here; otherwise downloads the room's published map
    // and joins once it is checked and stored, or shows why it cannot (the "Cannot find map
    // data" message when the room names no map to download). True when the join was asked for
    // now.
    static bool Join(const RoomRow& row);
};

// Room names proposed for a player: the first three characters of the name, "-", and a
// number from 1000 to 9999.
std::string ProposeRoomName(const std::string& playerName, std::mt19937& rng);

// The create-game dialog shared by the play and multiplayer windows, on the menu's root.
class MenuDialogs : public Component {
public:
    CreateGameDialog createGameDialog;
    static MenuDialogs* Current();
    void Awake() override { createGameDialog.owner = this; }
    void LateUpdate() override;
};

class PlayWindow : public WindowBase {
public:
    PlayWindow() { windowName = "play"; }
    bool regionPanel = false;

    void Show() override;
    void Singleplayer();
    void Multiplayer();
    void ShowRegionWindow();
    // Stores `code` as the region for the next connection.
    void SelectRegion(const std::string& code);
    // The region button of `code` is highlighted for the stored value `stored`.
    static bool RegionSelected(const std::string& code, const std::string& stored);

protected:
    void DrawWindow() override;
};

class MultiplayerWindow : public WindowBase {
public:
    MultiplayerWindow() { windowName = "multiplayer"; }
    RoomListView roomListView;
    bool privateRoomPanel = false;
    std::string privateRoomName;

    void Initialize() override;
    void Dispose() override;
    void Show() override;
    void Hide() override;
    void CreateRoom();
    void BackToMenu();
    void RefreshRoomList();
    void JoinPrivateRoom();
    void ShowPrivateRoomPanel();

protected:
    void DrawWindow() override;

private:
    SubscriptionSet subs_;
    std::mt19937 rng_{std::random_device{}()};
    bool focusPrivate_ = false;
};

}  // namespace hf::ui::menus
