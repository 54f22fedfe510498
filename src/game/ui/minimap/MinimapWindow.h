// The minimap window ("minimap"): the plan of a chosen floor with icons over it for the local
// player, the other players (when the room's option "showOtherPlayers" is on; the one a
// spectator watches always) and the marked
// objects (generators, the exit, stairs, items), and one button per floor ("1F", "2F", ...).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

#include "game/ui/WindowBase.h"

struct SDL_Texture;

namespace hf {
class GameObject;
class Image;
}  // namespace hf
namespace hf::player {
class PlayerCharacter;
}

namespace hf::ui::minimap {

class MinimapGenerator;
class MinimapWindow;

enum class MinimapIconType : int { Player = 0, Generator = 1 };

// One icon over the plan, following a scene object.
struct MinimapIcon {
    MinimapIconType type = MinimapIconType::Generator;
    // The followed object.
    Ref<GameObject> referenceObjectEntity;
    // Shape of a marked object's icon ("generator", "exit", "stairs", "key", "medkit").
    std::string iconName;
    // Follows every frame (player icons); object icons are placed when made.
    bool alwaysUpdate = false;
    // The local player's own icon.
    bool local = false;
    // Shown over the current floor's plan.
    bool shown = false;
    // From the plan's centre in interface units, x right and y up.
    Vec2 anchoredPosition;

    // Places the icon over the window's current floor (hidden when the object is not on it).
    void RefreshPosition(const MinimapWindow& window);

    // The anchored position of a point at rel = (point - floor centre) / (width, height) on a
    // width x height floor, over a plan image of uiSize interface units.
    static Vec2 Placement(Vec2 rel, Vec2 floorSize, Vec2 uiSize);
};

struct PlayerMinimapIcon {
    Ref<player::PlayerCharacter> player;
    MinimapIcon icon;
};

class MinimapWindow : public WindowBase {
public:
    // Floor index shown.
    int currentFloor = 0;
    // Where the plans come from.
    Ref<MinimapGenerator> generator;
    std::vector<PlayerMinimapIcon> playerIcons;
    // Icons of the world manager's marked objects, rebuilt by every ShowMap.
    std::vector<MinimapIcon> baseIcons;
    // Size of the plan on screen in interface units (set while drawn).
    Vec2 minimapUISize{420, 420};
    // The room's option "showOtherPlayers"; empty: the network manager's session options.
    std::function<bool()> showOtherPlayers;

    MinimapWindow();
    ~MinimapWindow() override;
    MinimapWindow(const MinimapWindow&) = delete;
    MinimapWindow& operator=(const MinimapWindow&) = delete;

    void Initialize() override;
    void Dispose() override;
    // Without a local player the window closes again at once; else shows the player's floor.
    void Show() override;
    void Update() override;

    // Shows floor n's plan and rebuilds the object icons.
    void ShowMap(int n);
    // Rebuilds the object icons from the world manager's marked objects.
    void RefreshIcons();
    // Floors of the running world (0 without a world manager).
    static int FloorCount();
    // The label of floor button i: "{0}F" with i + 1.
    static std::string FloorLabel(int i);
    // Returns to the window that opened the map (the HUD by default).
    void Close();

    void OnPlayerJoin(player::PlayerCharacter* p);
    void OnPlayerLeave(player::PlayerCharacter* p);
    void OnPlayerEnemyTransform(player::PlayerCharacter* p);
    // True when the option "showOtherPlayers" is on.
    bool ShowsOtherPlayers() const;

protected:
    void DrawWindow() override;

private:
    void DrawIcon(const MinimapIcon& icon, float x, float y, float scale) const;
    // The texture of the current floor, made from the generator's image when it changed.
    SDL_Texture* CurrentTexture();

    SubscriptionSet subs_;
    long long shownFrame_ = -1;
    // Uploaded plan textures by floor, and the generator's drawing they show.
    std::vector<std::shared_ptr<SDL_Texture>> textures_;
    int texturesOf_ = -1;
    int drawings_ = 0;
};

}  // namespace hf::ui::minimap
