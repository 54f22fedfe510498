/*
 * Turns a loaded world into one picture per floor. DrawWorld collects the scene's tiles and marked
 * objects a single time, then for each live floor starts a plan, adds what lies inside that
 * floor's bounds and renders it. The steps share current_, so Initialize has to come before the
 * Add calls and Render after them. The world loader's success event sets this off; Awake
 * subscribes to it and OnDestroy lets it go. Listeners are told at the end that new images exist.
 */
#include "game/ui/minimap/MinimapGenerator.h"

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

#include "game/world/FloorData.h"
#include "game/world/WorldEntities.h"
#include "game/world/WorldLoader.h"
#include "game/world/WorldManager.h"
#include "game/world/WorldObjects.h"

namespace hf::ui::minimap {

void MinimapGenerator::Initialize(int n, float w, float h) {
    if (n < 0 || n >= MAX_FLOORS)
        throw std::out_of_range("minimap: no texture for floor index " + std::to_string(n));
    // One current_ serves all floors, so the previous plan is dropped here to keep its parts off
    // the next one.
    current_ = {};
    current_.width = w;
    current_.height = h;
}

void MinimapGenerator::AddSprite(const world::MinimapObject& mo, Vec2 center) {
    if (!mo.IsDrawn())
        return;
    const Transform& t = mo.transform();
    // A mirrored object has a negative scale, and the absolute value keeps its size positive: a
    // width of 2 at scale -1.5 gives 3.
    const Vec3 scale = t.lossyScale();
    current_.parts.push_back(
        {mo.planPart,
         t.position().XY() - center,
         {mo.planSize.x * std::abs(scale.x), mo.planSize.y * std::abs(scale.y)},
         t.rotation()});
}

void MinimapGenerator::AddTile(const world::FloorTile& tile, Vec2 center) {
    const Transform& t = tile.transform();
    current_.tiles.push_back(
        {PlanPart::None, t.position().XY() - center, tile.size(), t.rotation()});
}

void MinimapGenerator::Render(int n) {
    if (n < 0 || n >= MAX_FLOORS)
        throw std::out_of_range("minimap: no texture for floor index " + std::to_string(n));
    const auto i = static_cast<std::size_t>(n);
    // Floors may come in any order. Rendering index 2 first grows the list to three entries and
    // leaves 0 and 1 as default images until their own turn.
    if (minimapTextures.size() <= i)
        minimapTextures.resize(i + 1);
    if (plans.size() <= i)
        plans.resize(i + 1);
    minimapTextures[i] = RenderFloorPlan(current_, textureSize);
    plans[i] = current_;
}

void MinimapGenerator::DrawWorld(const world::WorldManager& wm) {
    const auto started = std::chrono::steady_clock::now();
    minimapTextures.clear();
    plans.clear();
    Application& app = gameObject().application();
    const std::vector<world::MinimapObject*> marked =
        app.FindObjectsOfType<world::MinimapObject>(true);
    const std::vector<world::FloorTile*> tiles = app.FindObjectsOfType<world::FloorTile>(true);
    for (const Ref<world::FloorData>& ref : wm.floorData) {
        const world::FloorData* f = ref.Get();
        if (f == nullptr)
            continue;
        const Vec2 center = f->transform().position().XY();
        Initialize(f->floorIndex, static_cast<float>(f->size.x), static_cast<float>(f->size.y));
        for (const world::FloorTile* t : tiles) {
            if (f->IsInside(t->transform().position()))
                AddTile(*t, center);
        }
        for (const world::MinimapObject* m : marked) {
            if (f->IsInside(m->transform().position()))
                AddSprite(*m, center);
        }
        Render(f->floorIndex);
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    Log::Info("MINIMAP: " + std::to_string(wm.floorData.size()) + " floor plans drawn in " +
              std::to_string(static_cast<int>(std::lround(ms))) + " ms");
    onPlansDrawn.Invoke();
}

void MinimapGenerator::Awake() {
    const Ref<MinimapGenerator> self(this);
    // The callback holds a Ref instead of this and resolves it on each call, so a load that
    // succeeds after the component is gone draws nothing.
    loadSub_ = world::WorldLoader::onLoadWorldSuccess.Subscribe([self](const mapdata::World&) {
        MinimapGenerator* g = self.Get();
        if (g != nullptr && world::WorldManager::instance != nullptr)
            g->DrawWorld(*world::WorldManager::instance);
    });
}

void MinimapGenerator::OnDestroy() {
    loadSub_ = {};
}

}  // namespace hf::ui::minimap
