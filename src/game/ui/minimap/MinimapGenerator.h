// Draws the plan of every floor of the loaded world once, when the load succeeds: the floor's
// rectangle, the floor tiles on it and every part its objects' MinimapObject marks (walls,
// doors, the exit, stairs, furniture). The minimap window shows the textures by floor index.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/render/Image.h"

#include "game/ui/minimap/FloorPlan.h"

namespace hf::world {
class FloorData;
class FloorTile;
class MinimapObject;
class WorldManager;
}  // namespace hf::world

namespace hf::ui::minimap {

class MinimapGenerator : public Component {
public:
    // A map has at most this many floors; one texture per possible floor index.
    static constexpr int MAX_FLOORS = 5;
    // Side of every plan texture in pixels.
    int textureSize = 512;
    // The plan image of each floor index (empty for an index the map does not use).
    std::vector<Image> minimapTextures;
    // The plans drawn, by floor index.
    std::vector<FloorPlan> plans;
    // Raised after the plans of a world were drawn.
    Event<> onPlansDrawn;

    // Starts the plan of floor n, w x h world units. Throws std::out_of_range for an index
    // outside 0..MAX_FLOORS-1.
    void Initialize(int n, float w, float h);
    // Adds mo's part (when it draws one) to the started plan: its position minus center (the
    // floor's centre), its rotation and its planSize times its scale.
    void AddSprite(const world::MinimapObject& mo, Vec2 center);
    // Adds a floor tile to the started plan.
    void AddTile(const world::FloorTile& tile, Vec2 center);
    // Draws the started plan into minimapTextures[n]. Throws std::out_of_range for an index
    // without a texture.
    void Render(int n);

    // Draws the plan of every floor of wm from the objects of the scene (inactive ones too),
    // each object on the floor whose bounds hold it.
    void DrawWorld(const world::WorldManager& wm);

    void Awake() override;
    void OnDestroy() override;

private:
    FloorPlan current_;
    Subscription loadSub_;
};

}  // namespace hf::ui::minimap
