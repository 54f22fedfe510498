/*
 * Lets the player browse published maps and download, vote on, delete or play one. MapListView
 * fetches the maps and derives the filtered, sorted view from them; CustomMapInfoDialog keeps a
 * copy of one map and sends the requests about it; CustomMapWindow owns both and draws one or the
 * other. Replies come through callbacks that check owner before touching either part, so
 * Initialize must set it before the first request. After a vote or a deletion the dialog finds the
 * window again and refreshes its list.
 */
#include "game/ui/menus/CustomMapWindow.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Strings.h"
#include "engine/ui/Theme.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widgets.h"

#include "game/backend/RESTHandler.h"
#include "game/core/Engine.h"
#include "game/ui/MenuText.h"
#include "game/ui/MessageDialog.h"
#include "game/ui/NamedControls.h"
#include "game/ui/account/AccountUI.h"
#include "game/ui/menus/MenuLayout.h"
#include "game/ui/menus/PlayWindows.h"

namespace hf::ui::menus {

namespace {
float Scale() {
    return UiSystem::Current() ? UiSystem::Current()->Scale() : 1.0f;
}
backend::RESTHandler* Rest() {
    return backend::RESTHandler::Current();
}
// An absent text reads as empty, so searching, sorting and drawing need no null checks.
std::string Str(const mapdata::NullableString& s) {
    return s.value_or("");
}
std::string Lower(const std::string& s) {
    return ToLower(s);
}
// The words of a failed request, for the player.
std::string Describe(const backend::RequestError& e) {
    // A refusal carries its own wording, and status 0 is taken as no connection. Anything else
    // shows the code first, as in "[500] message".
    if (e.refused)
        return e.message;
    if (e.statusCode == 0)
        return Tr("UI.CustomMaps.NoConnection");
    return "[" + std::to_string(e.statusCode) + "] " + e.message;
}
CustomMapWindow* FindWindow() {
    // Looked up when a reply arrives, not kept from the time of the request; null when there is no
    // manager or no window of this type under that name.
    if (WindowManager* wm = WindowManager::instance())
        return dynamic_cast<CustomMapWindow*>(wm->Find("custommaps"));
    return nullptr;
}
}  // namespace

// ---- list ----

std::string MapListView::EscapeRateText(const mapdata::MapInfo& map) {
    std::string value = "\xe2\x80\x94";  // an em dash
    // A map without a rate keeps the dash, so it is not mistaken for one with 0 %. A rate of 0.256
    // shows as 26 %, and 1.3 is held to 100 %.
    if (map.escapeRate) {
        const double rate = std::clamp(*map.escapeRate, 0.0, 1.0);
        value = std::to_string(std::lround(rate * 100.0)) + " %";
    }
    return Tr("UI.CustomMaps.EscapeRate", {value});
}

std::string MapListView::RowText(const mapdata::MapInfo& map) {
    return Str(map.author) + "   +" + std::to_string(map.upvotes) + " / -" +
           std::to_string(map.downvotes) + "   " + EscapeRateText(map);
}

void MapListView::Refresh() {
    backend::RESTHandler* rest = Rest();
    if (!rest) {
        OnRefreshError(Tr("UI.CustomMaps.NoConnection"));
        return;
    }
    ShowIndicator(IndicatorTypes::Loading);
    // The view is part of its owner, so this is valid only while the owner lives. The callback
    // holds its own reference and tests it before using any member.
    auto ok = [this, alive = owner](const std::vector<mapdata::MapInfo>& l) {
        if (alive.Get())
            OnRefreshOK(l);
    };
    auto fail = [this, alive = owner](const backend::RequestError& e) {
        if (alive.Get())
            OnRefreshError(Describe(e));
    };
    if (myMapsOnly)
        rest->GetMyMapList(ok, fail);
    else
        rest->GetMapList(ok, fail);
}

void MapListView::OnRefreshOK(const std::vector<mapdata::MapInfo>& l) {
    // Empty means that the backend sent no maps; a search that finds nothing is told apart later,
    // in DrawList.
    ShowIndicator(l.empty() ? IndicatorTypes::Empty : IndicatorTypes::None);
    data = l;
    // Runs after data is replaced, since PageCount reads it. If page 3 was open and two pages
    // remain, page becomes 1; with no maps at all it becomes 0.
    page = std::clamp(page, 0, std::max(PageCount() - 1, 0));
}

void MapListView::OnRefreshError(const std::string& error) {
    errorText = error;
    ShowIndicator(IndicatorTypes::Error);
}

// The pointers lead into data and are valid only until the next refresh replaces it, so callers
// use them at once and do not store them.
std::vector<const mapdata::MapInfo*> MapListView::Visible() const {
    std::vector<const mapdata::MapInfo*> out;
    const std::string needle = Lower(search);
    for (const mapdata::MapInfo& m : data) {
        // An empty search keeps every map; otherwise the lowered text may occur anywhere in the
        // name or the author.
        if (needle.empty() || Lower(Str(m.mapName)).find(needle) != std::string::npos ||
            Lower(Str(m.author)).find(needle) != std::string::npos)
            out.push_back(&m);
    }
    switch (sort) {
        case Sort::Votes:
            // Sorted by net votes: +12 / -3 scores 9 and comes before +8 / -0. Equal scores keep
            // the order the backend sent.
            std::stable_sort(out.begin(), out.end(), [](auto* a, auto* b) {
                return a->upvotes - a->downvotes > b->upvotes - b->downvotes;
            });
            break;
        case Sort::Newest:
            // The backend lists in publication order; the newest come last.
            std::reverse(out.begin(), out.end());
            // Because the sort is stable, maps with the same date keep the reversed order made
            // above. Dates are compared as text, and a map without one goes last.
            std::stable_sort(out.begin(), out.end(), [](auto* a, auto* b) {
                return Str(a->dateUpdated) > Str(b->dateUpdated);
            });
            break;
        case Sort::Name:
            // Case is ignored; maps without a name come first.
            std::stable_sort(out.begin(), out.end(), [](auto* a, auto* b) {
                return Lower(Str(a->mapName)) < Lower(Str(b->mapName));
            });
            break;
    }
    return out;
}

int MapListView::PageCount() const {
    const int n = static_cast<int>(Visible().size());
    // Rounds up, so one map more than two full pages makes three pages. No maps make zero pages,
    // which is why callers guard the last index with max. Each call filters and sorts the list
    // again.
    return (n + PAGE_SIZE - 1) / PAGE_SIZE;
}

// ---- details ----

void CustomMapInfoDialog::ShowDialog(const mapdata::MapInfo& map, bool mine) {
    // A copy, so the dialog keeps its map when a refresh replaces the list behind it.
    mapInfo = map;
    myMap = mine;
    buttonsEnabled = true;
    shown = true;
    Log::Info("CUSTOM MAP SHOW");
}

bool CustomMapInfoDialog::Downloaded() const {
    core::Engine* e = core::Engine::main;
    if (!e)
        return false;
    // Looks in the engine's scanned list, so a new download counts only after ScanMaps. The type
    // is compared as well, so a map of another type with the same ID does not match.
    for (const core::MapEntry& m : e->mapDataList().allMaps()) {
        if (m.mapInfo->mapFileType == mapdata::MapInfo::MapFileType::Workshop &&
            Str(m.mapInfo->mapID) == Str(mapInfo.mapID))
            return true;
    }
    return false;
}

void CustomMapInfoDialog::Download() {
    backend::RESTHandler* rest = Rest();
    if (!rest)
        return;
    const std::string id = Str(mapInfo.mapID);
    Log::Info("CUSTOM MAP DOWNLOAD: " + id);
    // Blocks a second request while this one runs; both callbacks turn the buttons on again.
    EnableButtons(false);
    rest->GetMap(
        id,
        [this, alive = owner] {
            // Scanning comes before the buttons return, so Play is available as soon as they do.
            // It does not depend on the window, so it also happens when the window has gone.
            if (core::Engine* e = core::Engine::main)
                e->ScanMaps();
            if (alive.Get())
                EnableButtons(true);
            MessageDialog::Show(Tr("UI.CustomMaps.DownloadOK"));
        },
        [this, alive = owner](const backend::RequestError& e) {
            if (alive.Get())
                EnableButtons(true);
            // A missing map has its own message; other failures include the reason from Describe.
            MessageDialog::Show(e.statusCode == 404
                                    ? Tr("UI.CustomMaps.DownloadNotFound")
                                    : Tr("UI.CustomMaps.DownloadFail", {Describe(e)}));
        });
}

void CustomMapInfoDialog::Vote(bool up) {
    backend::RESTHandler* rest = Rest();
    if (!rest)
        return;
    const std::string id = Str(mapInfo.mapID);
    Log::Info(std::string(up ? "CUSTOM MAP UPVOTE: " : "CUSTOM MAP DOWNVOTE: ") + id);
    EnableButtons(false);
    // Does nothing once the window has gone, whereas the failure callback below still shows its
    // message.
    auto ok = [this, alive = owner](const backend::VoteResponse& v) {
        if (!alive.Get())
            return;
        // The counts come from the reply and are not added up here, so a repeated or changed vote
        // shows the backend's totals.
        mapInfo.upvotes = v.upvotes;
        mapInfo.downvotes = v.downvotes;
        EnableButtons(true);
        // The list holds its own copy of this map, which would go on showing the old counts.
        if (CustomMapWindow* w = FindWindow())
            w->list.Refresh();
    };
    auto fail = [this, alive = owner](const backend::RequestError& e) {
        if (alive.Get())
            EnableButtons(true);
        // 401 and 403 are answered with a request to log in instead of a general failure.
        MessageDialog::Show(e.statusCode == 401 || e.statusCode == 403
                                ? Tr("UI.CustomMaps.VoteLogin")
                                : Tr("UI.CustomMaps.VoteFail", {Describe(e)}));
    };
    if (up)
        rest->Upvote(id, ok, fail);
    else
        rest->Downvote(id, ok, fail);
}

void CustomMapInfoDialog::Delete() {
    // Only asks; the request is sent from the callback once the player confirms.
    MessageDialog::Show(
        Tr("ui.mapEditor.confirmdeletepublish"),
        [this, alive = owner] {
            // Looked up at confirmation, as the handler or the window may have gone while the
            // question was open.
            backend::RESTHandler* rest = Rest();
            if (!rest || !alive.Get())
                return;
            rest->DeleteMap(
                Str(mapInfo.mapID),
                [this, alive] {
                    if (!alive.Get())
                        return;
                    // The dialog closes only when the deletion succeeded; after a failure it stays
                    // on the map.
                    shown = false;
                    if (CustomMapWindow* w = FindWindow())
                        w->list.Refresh();
                },
                [](const backend::RequestError& e) {
                    // Touches no member, so this callback needs no check of the owner.
                    MessageDialog::Show(Tr("UI.CustomMaps.DeleteFail", {Describe(e)}));
                });
        },
        false);
}

void CustomMapInfoDialog::Play() {
    core::Engine* e = core::Engine::main;
    MenuDialogs* d = MenuDialogs::Current();
    if (!e || !d)
        return;
    // Scans again so that the search below sees the map files as they are now, not as they were at
    // the last scan.
    e->ScanMaps();
    for (const core::MapEntry& m : e->mapDataList().allMaps()) {
        if (m.mapInfo->mapFileType == mapdata::MapInfo::MapFileType::Workshop &&
            Str(m.mapInfo->mapID) == Str(mapInfo.mapID)) {
            // Closed before the switch, so this window does not come back with the old map's
            // details open.
            shown = false;
            if (WindowManager* wm = WindowManager::instance())
                wm->SwitchWindow("play");
            // The file name is taken from the local entry, since the map copied from the online
            // list only serves to find it by ID.
            d->createGameDialog.Show(true, "", Str(m.mapInfo->fileName));
            return;
        }
    }
    // Reached when no scanned map has this ID.
    MessageDialog::Show(Tr("UI.CustomMaps.DownloadFirst"));
}

// ---- window ----

void CustomMapWindow::Initialize() {
    // Both parts test owner in their callbacks; with it unset, replies would be ignored and the
    // list would stay on its loading text.
    list.owner = this;
    mapDialog.owner = this;
    subs_ += backend::RESTHandler::onLogin.Subscribe([this] { ShowLoggedIn(); });
    subs_ += backend::RESTHandler::onLogout.Subscribe([this] { ShowLoggedOut(); });
}

void CustomMapWindow::Dispose() {
    // The login callbacks capture this, so they must end with the window.
    subs_.Clear();
}

void CustomMapWindow::ShowLoggedIn() {
    loggedIn = true;
    // Also closes the login fields, since this runs from the login event as well as from Show.
    loginPanel = false;
    backend::RESTHandler* rest = Rest();
    username = rest ? rest->GetToken().username : "";
    if (username.empty())
        username = "????";
}

void CustomMapWindow::ShowLoggedOut() {
    loggedIn = false;
    username.clear();
    // A player's own maps need an account, so the view returns to the full list and fetches it;
    // otherwise the list shown is still right and nothing is requested.
    if (list.myMapsOnly) {
        list.myMapsOnly = false;
        list.Refresh();
    }
}

void CustomMapWindow::Show() {
    WindowBase::Show();
    // The window opens on the list, even if it was left with a map's details showing.
    mapDialog.shown = false;
    if (backend::RESTHandler* rest = Rest()) {
        if (rest->isLoggedIn())
            ShowLoggedIn();
        else
            ShowLoggedOut();
        rest->RefreshToken();
    }
    list.Refresh();
}

bool CustomMapWindow::EditorAvailable() {
    Application* app = Application::Current();
    // The editor counts as available only when its scene is registered with the running
    // application.
    return app && app->scenes().IsRegistered(EDITOR_SCENE);
}

void CustomMapWindow::GoToMapEditor() {
    // Checked here too, so a call that does not come from the disabled button gets a message
    // instead of a failed load.
    if (!EditorAvailable()) {
        MessageDialog::Show(Tr("UI.Menu.NotAvailable"));
        return;
    }
    Application::Require().scenes().LoadScene(EDITOR_SCENE);
}

void CustomMapWindow::DrawList(float w) {
    const float s = Scale();
    using I = ListViewBase::IndicatorTypes;
    // Each state other than a loaded list draws its line and returns, so the code below may rely
    // on data being there.
    if (list.indicator == I::Loading) {
        ImGui::TextColored(palette::ASH, "%s", Tr("UI.CustomMaps.Loading").c_str());
        return;
    }
    if (list.indicator == I::Error) {
        ImGui::TextColored(palette::ERROR_TEXT, "%s",
                           Tr("UI.CustomMaps.Error", {list.errorText}).c_str());
        if (NamedControls::Button("maps.retry", Tr("UI.Common.Retry")))
            list.Refresh();
        return;
    }
    if (list.indicator == I::Empty) {
        ImGui::TextColored(palette::ASH, "%s", Tr("UI.CustomMaps.Empty").c_str());
        return;
    }
    const auto visible = list.Visible();
    // Maps were loaded but the search excludes them all, which gets a different text from an empty
    // list.
    if (visible.empty()) {
        ImGui::TextColored(palette::ASH, "%s", Tr("UI.CustomMaps.NoMatch").c_str());
        return;
    }
    // The search can shorten the list without a refresh; a page past the end would draw no rows.
    list.page = std::clamp(list.page, 0, std::max(list.PageCount() - 1, 0));
    const std::size_t first = static_cast<std::size_t>(list.page) * MapListView::PAGE_SIZE;
    const float thumb = 40.0f * s;
    for (std::size_t i = first; i < visible.size() && i < first + MapListView::PAGE_SIZE; ++i) {
        const mapdata::MapInfo& m = *visible[i];
        // Repeated widgets in the rows need distinct ImGui IDs; the index in the whole visible
        // list gives each row its own.
        ImGui::PushID(static_cast<int>(i));
        MapThumbnail(m, thumb);
        ImGui::SameLine();
        ImGui::BeginGroup();
        std::string name = Str(m.mapName);
        if (!Str(m.version).empty())
            name += " [" + Str(m.version) + "]";
        ImGui::TextColored(palette::BONE, "%s", name.c_str());
        ImGui::TextColored(palette::ASH, "%s", MapListView::RowText(m).c_str());
        ImGui::EndGroup();
        // The offset is the width less the button's own width, which lines the buttons up at the
        // right edge.
        ImGui::SameLine(w - 110.0f * s);
        // The map's ID in the control's name tells the rows' buttons apart. The dialog opened here
        // is drawn from the next frame on.
        if (NamedControls::Button("maps.open." + Str(m.mapID), Tr("UI.CustomMaps.Details"),
                                  ImVec2(110.0f * s, 0)))
            mapDialog.ShowDialog(m, list.myMapsOnly);
        ImGui::PopID();
    }
    if (list.PageCount() > 1) {
        // The enabled conditions keep page between 0 and the last page. It counts from 0, so the
        // text adds 1.
        if (NamedControls::Button("maps.prevpage", "<", ImVec2(40.0f * s, 0), list.page > 0))
            --list.page;
        ImGui::SameLine();
        ImGui::Text("%s", Tr("UI.CustomMaps.Page",
                             {std::to_string(list.page + 1), std::to_string(list.PageCount())})
                              .c_str());
        ImGui::SameLine();
        if (NamedControls::Button("maps.nextpage", ">", ImVec2(40.0f * s, 0),
                                  list.page + 1 < list.PageCount()))
            ++list.page;
    }
}

void CustomMapWindow::DrawDialog() {
    const float w = BeginPanel("##hf_mapinfo", 520.0f);
    const mapdata::MapInfo& m = mapDialog.mapInfo;
    Heading(Str(m.mapName));
    MapThumbnail(m, 96.0f * Scale());
    ImGui::SameLine();
    ImGui::BeginGroup();
    ImGui::TextColored(palette::ASH, "%s", Tr("UI.CustomMaps.Author", {Str(m.author)}).c_str());
    // The temporary string lives until the end of the statement, so the pointer is still valid
    // inside the call.
    ImGui::TextUnformatted(Str(m.version).empty() ? "" : ("[" + Str(m.version) + "]").c_str());
    ImGui::Text("+%d / -%d", m.upvotes, m.downvotes);
    ImGui::TextUnformatted(MapListView::EscapeRateText(m).c_str());
    ImGui::EndGroup();
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
    ImGui::TextWrapped("%s", Str(m.description).c_str());
    ImGui::PopTextWrapPos();
    ImGui::Separator();
    // Read once, so the buttons keep one state for the whole frame even when a click starts a
    // request halfway through.
    const bool en = mapDialog.buttonsEnabled;
    // Four buttons have three gaps between them: a width of 500 with a spacing of 8 gives (500 -
    // 24) / 4 = 119 each.
    const float quarter = (w - 3.0f * ImGui::GetStyle().ItemSpacing.x) / 4.0f;
    if (NamedControls::Button("map.download", Tr("UI.CustomMaps.Download"), ImVec2(quarter, 0), en))
        mapDialog.Download();
    ImGui::SameLine();
    // Downloaded goes through the scanned maps on each frame drawn, but is skipped while a request
    // is running.
    if (NamedControls::Button("map.play", Tr("UI.CustomMaps.Play"), ImVec2(quarter, 0),
                              en && mapDialog.Downloaded()))
        mapDialog.Play();
    ImGui::SameLine();
    if (NamedControls::Button("map.upvote", Tr("UI.CustomMaps.Upvote"), ImVec2(quarter, 0),
                              en && loggedIn))
        mapDialog.Vote(true);
    ImGui::SameLine();
    if (NamedControls::Button("map.downvote", Tr("UI.CustomMaps.Downvote"), ImVec2(quarter, 0),
                              en && loggedIn))
        mapDialog.Vote(false);
    if (!loggedIn)
        ImGui::TextColored(palette::ASH, "%s", Tr("UI.CustomMaps.VoteLogin").c_str());
    // Offered only for a map opened from the player's own list, which is what myMap records.
    if (mapDialog.myMap && NamedControls::Button("map.delete", Tr("UI.CustomMaps.Delete")))
        mapDialog.Delete();
    // Disabled during a download or a vote, so the dialog stays up until the reply.
    if (NamedControls::Button("map.close", Tr("UI.Common.Close"), ImVec2(w, 0), en))
        mapDialog.shown = false;
    EndPanel();
}

void CustomMapWindow::DrawWindow() {
    // The details take the place of the list; they are not drawn over it.
    if (mapDialog.shown) {
        DrawDialog();
        return;
    }
    const float s = Scale();
    const float w = BeginPanel("##hf_custommaps", 640.0f);
    Heading(Tr("UI.CustomMaps.Title"));
    backend::RESTHandler* rest = Rest();
    if (loggedIn) {
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(Tr("UI.CustomMaps.LoggedIn", {username}).c_str());
        ImGui::SameLine(w - 110.0f * s);
        // The handler is tested after the button, so the button is drawn without one and a click
        // does nothing.
        if (NamedControls::Button("maps.logout", Tr("UI.CustomMaps.Logout"),
                                  ImVec2(110.0f * s, 0)) &&
            rest)
            rest->Logout();
    } else if (!loginPanel) {
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(palette::ASH, "%s", Tr("UI.CustomMaps.LoggedOut").c_str());
        ImGui::SameLine(w - 110.0f * s);
        if (NamedControls::Button("maps.login", Tr("UI.CustomMaps.Login"), ImVec2(110.0f * s, 0))) {
            // The account dialog (registration and password reset too) when the run has one.
            if (AccountPanel* account = AccountPanel::Current())
                account->account.ShowDialog();
            else
                loginPanel = true;
        }
    } else {
        ui::TextFieldOptions nameOpts;
        nameOpts.hint = Tr("UI.CustomMaps.User");
        ui::TextField("##hf_login_name", &loginName, nameOpts);
        ui::TextFieldOptions passOpts;
        passOpts.hint = Tr("UI.CustomMaps.Password");
        passOpts.password = true;
        ui::TextField("##hf_login_pass", &loginPassword, passOpts);
        if (NamedControls::Button("maps.loginsend", Tr("UI.CustomMaps.Login"), ImVec2(0, 0),
                                  !loginName.empty() && !loginPassword.empty()) &&
            rest) {
            // Success only clears the password. The switch to the logged-in view is made by
            // ShowLoggedIn, through the login event, and a failed attempt keeps the typed text for
            // another try.
            rest->Login(
                loginName, loginPassword,
                [this, alive = Ref<Component>(this)](const backend::AuthResponse&) {
                    if (alive.Get())
                        loginPassword.clear();
                },
                [](const backend::RequestError& e) {
                    MessageDialog::Show(Tr("UI.CustomMaps.LoginFail", {Describe(e)}));
                });
        }
        ImGui::SameLine();
        if (NamedControls::Button("maps.logincancel", Tr("UI.Common.Cancel")))
            loginPanel = false;
    }
    ImGui::Separator();
    int tab = list.myMapsOnly ? 1 : 0;
    if (ui::Tabs("##hf_maptabs", {Tr("UI.CustomMaps.All"), Tr("UI.CustomMaps.Mine")}, &tab)) {
        list.myMapsOnly = tab == 1;
        // The other list has its own pages, so the old page number means nothing there.
        list.page = 0;
        // Own maps are not requested while logged out; a note to log in is drawn in place of the
        // list.
        if (!list.myMapsOnly || loggedIn)
            list.Refresh();
    }
    ImGui::SetNextItemWidth(w * 0.55f);
    ui::TextFieldOptions searchOpts;
    searchOpts.hint = Tr("UI.CustomMaps.Search");
    // Back to the first page, since the matches start there.
    if (ui::TextField("##hf_mapsearch", &list.search, searchOpts).changed)
        list.page = 0;
    ImGui::SameLine();
    // The search field has 55 % of the width and this box 45 % less the gap, so the row fills the
    // panel exactly.
    ImGui::SetNextItemWidth(w * 0.45f - ImGui::GetStyle().ItemSpacing.x);
    // The index is cast to and from Sort, so these texts must stand in the order of its values.
    const std::string sorts[] = {Tr("UI.CustomMaps.SortVotes"), Tr("UI.CustomMaps.SortNewest"),
                                 Tr("UI.CustomMaps.SortName")};
    const int current = static_cast<int>(list.sort);
    if (ImGui::BeginCombo("##hf_mapsort", sorts[current].c_str())) {
        for (int i = 0; i < 3; ++i) {
            if (ImGui::Selectable(sorts[i].c_str(), i == current))
                list.sort = static_cast<MapListView::Sort>(i);
        }
        ImGui::EndCombo();
    }
    ImGui::Spacing();
    if (list.myMapsOnly && !loggedIn)
        ImGui::TextColored(palette::ASH, "%s", Tr("UI.CustomMaps.MineLogin").c_str());
    else
        DrawList(w);
    ImGui::Separator();
    const float half = (w - ImGui::GetStyle().ItemSpacing.x) * 0.5f;
    const bool editor = EditorAvailable();
    if (NamedControls::Button("maps.editor", Tr("UI.CustomMaps.Editor"), ImVec2(half, 0), editor))
        GoToMapEditor();
    // ImGui does not report a disabled item as hovered unless this flag is given, and the tooltip
    // is needed just when the button is disabled.
    if (!editor && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", Tr("UI.CustomMaps.EditorMissing").c_str());
    ImGui::SameLine();
    if (NamedControls::Button("maps.back", Tr("UI.Common.Back"), ImVec2(half, 0)))
        SwitchTo("mainmenu");
    EndPanel();
}

}  // namespace hf::ui::menus
