/*
 * Fits a floor template's scene objects to the floor's size and answers position queries.
 * FloorLayout does the arithmetic without touching the scene; FloorData finds the template's
 * children by name and writes the results to their sprites, collider and transforms. Nothing here
 * watches the fields, so after a change of size Initialize() must run again before the scene
 * matches, while bounds() and IsInside() follow size and position at once.
 */
#include "game/world/FloorData.h"

#include <stdexcept>

#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"
#include "engine/physics/EdgeCollider2D.h"
#include "engine/render/SpriteRenderer.h"

namespace hf::world {

std::array<Vec2, 5> FloorLayout::WallPoints(FloorSize size) {
    // Halved in integer arithmetic, rounded toward zero, then taken as floats.
    const int halfWidth = size.x / 2;
    const int halfHeight = size.y / 2;
    const float hw = static_cast<float>(halfWidth);
    const float hh = static_cast<float>(halfHeight);
    // The first corner comes again as the fifth point to close the chain of edges; without it the
    // bottom side would stay open.
    return {Vec2{-hw, -hh}, Vec2{-hw, hh}, Vec2{hw, hh}, Vec2{hw, -hh}, Vec2{-hw, -hh}};
}

std::array<FrameLayout, 4> FloorLayout::Frames(FloorSize size, float heightDifference,
                                               float widthDifference) {
    const float w = static_cast<float>(size.x), h = static_cast<float>(size.y);
    const float vertical = h * 0.5f + heightDifference;
    // Half sizes keep their fraction here, unlike in WallPoints. Width 7 with the default
    // distances puts the centre line at 3.5 + 5 = 8.5, and a thickness of 10 brings the inner edge
    // to 8.5 - 5 = 3.5, exactly the floor's edge.
    const float horizontal = w * 0.5f + heightDifference;
    return {FrameLayout{{0.0f, vertical}, {2.0f * w, widthDifference}},
            FrameLayout{{0.0f, -vertical}, {2.0f * w, widthDifference}},
            FrameLayout{{-horizontal, 0.0f}, {widthDifference, 2.0f * h}},
            FrameLayout{{horizontal, 0.0f}, {widthDifference, 2.0f * h}}};
}

namespace {

// A component of "Bounds" itself or below it, but not under "Frames" (the frames' sprites are
// not the outline).
template <class T>
T* FindInBounds(GameObject& go) {
    if (auto* c = go.GetComponent<T>())
        return c;
    // Depth first: an earlier child's whole subtree is searched before the next sibling.
    for (Transform* child : go.transform().children()) {
        if (child->gameObject().name() == FloorData::FRAMES)
            continue;
        if (auto* c = FindInBounds<T>(child->gameObject()))
            return c;
    }
    return nullptr;
}

}  // namespace

GameObject& FloorData::RequireChild(GameObject& parent, const char* name) const {
    Transform* t = parent.transform().Find(name);
    if (!t) {
        throw std::runtime_error("floor '" + gameObject().name() + "': the template has no \"" +
                                 name + "\" under \"" + parent.name() + "\"");
    }
    return t->gameObject();
}

FloorData::Box FloorData::bounds() const {
    return {transform().position(),
            Vec3(static_cast<float>(size.x), static_cast<float>(size.y), 0.1f)};
}

void FloorData::Initialize() {
    // Looked up before anything is changed, so a template without "Bounds" throws with the floor
    // untouched. A missing frame throws later, from UpdateFloorBounds, when outline and wall
    // already have their new sizes.
    GameObject& boundsObject = RequireChild(gameObject(), BOUNDS);
    if (auto* outline = FindInBounds<SpriteRenderer>(boundsObject)) {
        outline->size = {static_cast<float>(size.x), static_cast<float>(size.y)};
        // The size is already in world units; a scale left in the template would multiply it.
        outline->transform().SetLocalScale({1.0f, 1.0f, 1.0f});
    }
    wallPoints = FloorLayout::WallPoints(size);
    if (auto* wall = FindInBounds<EdgeCollider2D>(boundsObject)) {
        wall->SetPoints(std::vector<Vec2>(wallPoints.begin(), wallPoints.end()));
        wall->transform().SetLocalScale({1.0f, 1.0f, 1.0f});
        wall->MarkDirty();
    }
    UpdateFloorBounds(showFrames);
    boundsObject.transform().SetLocalScale({1.0f, 1.0f, 1.0f});
}

void FloorData::Initialize(FloorSize newSize, int index, bool hide, std::string ambient) {
    // The fields must be set first, because the call below reads size.
    size = newSize;
    floorIndex = index;
    hiddenFloor = hide;
    ambientName = std::move(ambient);
    Initialize();
}

void FloorData::UpdateFloorBounds(bool show) {
    GameObject& frames = RequireChild(RequireChild(gameObject(), BOUNDS), FRAMES);
    // Entry i belongs to FRAME_NAMES[i], so the two orders must change together.
    auto layout = FloorLayout::Frames(size, heightDifference, widthDifference);
    for (std::size_t i = 0; i < FRAME_NAMES.size(); ++i) {
        GameObject& frame = RequireChild(frames, FRAME_NAMES[i]);
        frame.SetActive(show);
        frame.transform().SetLocalPosition(Vec3(layout[i].position));
        if (auto* sprite = frame.GetComponent<SpriteRenderer>())
            sprite->size = layout[i].size;
    }
}

bool FloorData::IsInside(Vec3 point) const {
    Box b = bounds();
    // With size.z 0.1, a point passes only within 0.05 of the floor's own z.
    const float ex = b.size.x * 0.5f, ey = b.size.y * 0.5f, ez = b.size.z * 0.5f;
    return point.x >= b.center.x - ex && point.x <= b.center.x + ex && point.y >= b.center.y - ey &&
           point.y <= b.center.y + ey && point.z >= b.center.z - ez && point.z <= b.center.z + ez;
}

Vec3 FloorData::MovePosition(float offsetX) {
    // Reads floorIndex, so the index must be set before the floor is moved.
    Vec3 target = floorIndex == 0 ? Vec3(0.0f, 0.0f, 0.0f) : Vec3(offsetX, 0.0f, 0.0f);
    transform().SetPosition(target);
    return target;
}

void FloorData::Register() {
    Reflect<FloorData>("FloorData")
        .Field("heightDifference", &FloorData::heightDifference)
        .Field("widthDifference", &FloorData::widthDifference)
        .Field("ambientName", &FloorData::ambientName)
        .Field("hiddenFloor", &FloorData::hiddenFloor)
        .Field("floorIndex", &FloorData::floorIndex)
        .Register();
}

}  // namespace hf::world
