// The custom maps window: the login state, the published maps (all or the player's own) with
// search, sort and pages, a map's details with download, votes, delete, play, and the way into
// the map editor.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"

#include "game/mapdata/MapRecords.h"
#include "game/ui/WindowBase.h"

namespace hf::ui::menus {

class ListViewBase {
public:
    enum class IndicatorTypes { None = 0, Loading = 1, Error = 2, Empty = 3 };
    IndicatorTypes indicator = IndicatorTypes::None;
    // The failure shown with the error indicator.
    std::string errorText;
    void ShowIndicator(IndicatorTypes i) { indicator = i; }
};

class MapListView : public ListViewBase {
public:
    // The window the list lives in; answers that come after it is gone are dropped.
    Ref<Component> owner;
    enum class Sort { Votes = 0, Newest = 1, Name = 2 };
    static constexpr int PAGE_SIZE = 6;

    std::vector<mapdata::MapInfo> data;
    bool myMapsOnly = false;
    std::string search;
    Sort sort = Sort::Votes;
    int page = 0;

    // Requests the list (own maps when myMapsOnly) from the backend.
    void Refresh();
    void OnRefreshOK(const std::vector<mapdata::MapInfo>& list);
    void OnRefreshError(const std::string& error);
    // "Escape rate 45 %" for the share of bot survivors that escaped, "Escape rate —" when the
    // map was published without one.
    static std::string EscapeRateText(const mapdata::MapInfo& map);
    // The line under a map's name in the list: its author, votes and escape rate.
    static std::string RowText(const mapdata::MapInfo& map);
    // The maps matching the search (name or author, ignoring case), in the chosen order.
    std::vector<const mapdata::MapInfo*> Visible() const;
    int PageCount() const;
};

class CustomMapInfoDialog {
public:
    Ref<Component> owner;
    mapdata::MapInfo mapInfo;
    bool shown = false;
    bool myMap = false;
    bool buttonsEnabled = true;

    void ShowDialog(const mapdata::MapInfo& map, bool mine);
    void EnableButtons(bool b) { buttonsEnabled = b; }
    void Download();
    void Vote(bool up);
    void Delete();
    // Hosts a game alone on the downloaded copy.
    void Play();
    // True when a downloaded copy of the map is in the map list.
    bool Downloaded() const;
};

class CustomMapWindow : public WindowBase {
public:
    CustomMapWindow() { windowName = "custommaps"; }
    // The scene the editor button opens.
    static constexpr const char* EDITOR_SCENE = "MapEditorScene";

    MapListView list;
    CustomMapInfoDialog mapDialog;
    bool loggedIn = false;
    std::string username;
    std::string loginName, loginPassword;
    bool loginPanel = false;

    void Initialize() override;
    void Dispose() override;
    void Show() override;
    // Loads the editor scene when it exists; otherwise says it is not available.
    void GoToMapEditor();
    static bool EditorAvailable();
    void ShowLoggedIn();
    void ShowLoggedOut();

protected:
    void DrawWindow() override;

private:
    void DrawList(float width);
    void DrawDialog();
    SubscriptionSet subs_;
};

}  // namespace hf::ui::menus
