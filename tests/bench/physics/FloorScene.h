// A floor of 80 × 80 world units full of colliders: walls on an 8-unit room lattice with
// doorways, and props (boxes and circles) in the rooms; about 2,000 static colliders.
#pragma once

#include <random>

#include "engine/core/GameObject.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/CircleCollider2D.h"

namespace hf::bench {

constexpr int WALL_LAYER = 8;
constexpr int PROP_LAYER = 9;

// Builds the floor with its lower-left corner at origin; returns the collider count.
inline int BuildFloor(Vec2 origin, unsigned seed) {
    std::mt19937 rng(seed);
    int count = 0;
    auto box = [&](Vec2 center, Vec2 size, int layer, float angle = 0.0f) {
        GameObject& go = GameObject::Create("Box");
        go.SetLayer(layer);
        go.transform().SetPosition(origin + center);
        go.transform().SetRotation(angle);
        go.AddComponent<BoxCollider2D>().SetSize(size);
        ++count;
    };
    // Walls: each 8-unit lattice edge is two pieces around a 1.2-unit doorway.
    for (int i = 0; i <= 10; ++i) {
        for (int j = 0; j < 10; ++j) {
            float fixed = i * 8.0f, start = j * 8.0f;
            for (float piece : {start + 1.7f, start + 5.7f}) {
                box({fixed, piece}, {0.3f, 3.4f}, WALL_LAYER);
                box({piece, fixed}, {3.4f, 0.3f}, WALL_LAYER);
            }
        }
    }
    // Props: about 16 per room.
    std::uniform_real_distribution<float> in(0.8f, 7.2f), size(0.2f, 1.0f), angle(0.0f, 90.0f);
    for (int rx = 0; rx < 10; ++rx) {
        for (int ry = 0; ry < 10; ++ry) {
            for (int k = 0; k < 16; ++k) {
                Vec2 at{rx * 8.0f + in(rng), ry * 8.0f + in(rng)};
                if (k % 4 == 0) {
                    GameObject& go = GameObject::Create("Barrel");
                    go.SetLayer(PROP_LAYER);
                    go.transform().SetPosition(origin + at);
                    go.AddComponent<CircleCollider2D>().SetRadius(size(rng) * 0.5f);
                    ++count;
                } else {
                    box(at, {size(rng), size(rng)}, PROP_LAYER, k % 2 ? angle(rng) : 0.0f);
                }
            }
        }
    }
    return count;
}

}  // namespace hf::bench
