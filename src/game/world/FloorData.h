#pragma once
// The component on the root of every floor object, in the game and in the editor: the floor's
// size, index, hidden flag and ambient name; it sizes the outline, the wall and the four dark
// frames of the floor template and answers whether a point lies on the floor.
//
// Floor template structure (children by exact name): "Bounds" (outline sprite and wall edge
// collider, in itself or its children, and the child "Frames" with the sprite renderers "Top",
// "Bottom", "Left", "Right"), "Props", "Decals", "Overlays", "Tiles".

#include <array>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace hf::world {

// Width and height of a floor in world units.
struct FloorSize {
    int x = 0;
    int y = 0;
    friend bool operator==(const FloorSize&, const FloorSize&) = default;
};

// Where one dark frame goes: local position (relative to "Frames") and drawn size.
struct FrameLayout {
    Vec2 position;
    Vec2 size;
};

// The layout arithmetic of a floor, free of scene objects.
struct FloorLayout {
    // The closed wall rectangle: half sizes in integer arithmetic (a floor 7 wide gives 3, not
    // 3.5), corners (-hw,-hh), (-hw,hh), (hw,hh), (hw,-hh), (-hw,-hh).
    static std::array<Vec2, 5> WallPoints(FloorSize size);
    // The frames "Top", "Bottom", "Left", "Right" in that order.
    static std::array<FrameLayout, 4> Frames(FloorSize size, float heightDifference,
                                             float widthDifference);
};

class FloorData : public Component {
public:
    // Names of the template's children.
    static constexpr const char* BOUNDS = "Bounds";
    static constexpr const char* FRAMES = "Frames";
    static constexpr std::array<const char*, 4> FRAME_NAMES = {"Top", "Bottom", "Left", "Right"};

    // Distance from the floor's edge to the centre line of each frame.
    float heightDifference = 5.0f;
    // Thickness of each frame.
    float widthDifference = 10.0f;
    // Ambient sound of the floor; "" for none.
    std::string ambientName;
    // Stairs never lead to a hidden floor.
    bool hiddenFloor = false;
    int floorIndex = 0;
    FloorSize size;
    // The floor-filling tile the editor creates with a new floor (a FloorTile component).
    Ref<Component> mainTile;

    // The last wall rectangle Initialize() computed and gave the edge collider under "Bounds"
    // (local to the collider's object).
    std::array<Vec2, 5> wallPoints{};

    // Whether Initialize() shows the frames; the map editor sets it to "lighting preview on"
    // while it runs.
    bool showFrames = true;

    // An axis-aligned box centred on the object's world position, size (size.x, size.y, 0.1).
    struct Box {
        Vec3 center;
        Vec3 size;
    };
    Box bounds() const;

    // Sizes the outline sprite, the wall and the frames from `size` (see class comment).
    // Throws std::runtime_error when "Bounds" or one of the frames is missing.
    void Initialize();
    // Stores the values, then calls Initialize().
    void Initialize(FloorSize size, int index, bool hide, std::string ambientName);
    // Shows or hides the four frames and lays them out (in either case).
    void UpdateFloorBounds(bool show);
    // True when bounds() contains the point, edges included.
    bool IsInside(Vec3 point) const;
    // Moves the floor to (offsetX, 0, 0) in world space, floor 0 to the origin; returns it.
    Vec3 MovePosition(float offsetX);

    // Registers the reflection table ("FloorData") for templates and the inspector.
    static void Register();

private:
    GameObject& RequireChild(GameObject& parent, const char* name) const;
};

}  // namespace hf::world
