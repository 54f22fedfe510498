/*
 * Shifts the children of an object by different amounts as it moves against the camera, so that
 * flat sprites seem to lie at different depths, and builds a menu backdrop that uses this.
 * LateUpdate turns the distance between object and camera into one offset per child, scaled by
 * that child's multiplier. The backdrop is a scene of its own, loaded on top of the others and
 * unloaded with its component. Its root drifts slowly, which changes the distance even while the
 * camera stands still.
 */
#include "game/ui/world/ParallaxEffect.h"

#include <cmath>
#include <cstddef>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"

namespace hf::ui::worldui {

namespace {

// Moves its object slowly around a circle, so that the camera's offset from the background's
// layers keeps changing.
class BackgroundDrift : public Component {
public:
    float radius = 1.6f;
    // Radians per second.
    float speed = 0.07f;
    void Update() override {
        const auto t = static_cast<float>(Time::Main().time);
        // The position is computed from the time around the world origin, not added up. The factor
        // 1.3 makes y swing faster than x, about 69 seconds against 90, so the path is not a plain
        // ring.
        transform().SetPosition({std::cos(t * speed) * radius, std::sin(t * speed * 1.3f) * radius,
                                 transform().position().z});
    }
};

}  // namespace

bool ParallaxEffect::Offset(Vec2 own, Vec2 cam, float m, float t, float amplitude, float interval,
                            bool wind, Vec2& out) {
    const float dx = own.x - cam.x;
    const float dy = own.y - cam.y;
    // Near in either direction: left of and below the camera count as well as right and above.
    if (std::abs(dx) >= RANGE || std::abs(dy) >= RANGE)
        return false;
    out = Vec2{dx, dy} * m;
    if (wind) {
        // amplitude sets how fast the sway swings and interval how far. With interval 0.6 and m
        // 0.5 it reaches at most 0.3 units, the same in x and y.
        const float sway = std::sin(t * amplitude) * interval * m;
        out = out + Vec2{sway, sway};
    }
    return true;
}

void ParallaxEffect::Start() {
    // A seed of 0 asks for a random one. Any other value repeats the same angles and wind for the
    // same children, as long as the order of draws from rng_ stays unchanged.
    rng_.seed(seed != 0 ? seed : std::random_device{}());
    if (!cameraTransform) {
        for (Camera* c : gameObject().application().FindObjectsOfType<Camera>()) {
            cameraTransform = c->gameObject();
            break;
        }
    }
    transform().SetLocalRotation(0.0f);
    // A list filled beforehand is kept. For the menu backdrop, collecting direct children would
    // pick the anchors instead of the pieces.
    if (children.empty()) {
        for (Transform* c : transform().children())
            children.emplace_back(&c->gameObject());
    }
    std::uniform_real_distribution<float> turn(-100.0f, 100.0f);
    for (const Ref<GameObject>& c : children) {
        if (GameObject* g = c.Get())
            g->transform().SetLocalRotation(turn(rng_));
    }
    amplitude = std::uniform_real_distribution<float>(0.8f, 1.3f)(rng_);
    interval = std::uniform_real_distribution<float>(0.08f, 0.6f)(rng_);
}

void ParallaxEffect::LateUpdate() {
    const GameObject* cam = cameraTransform.Get();
    if (cam == nullptr)
        return;
    const auto t = static_cast<float>(Time::Main().time);
    const Vec2 own = transform().position().XY();
    const Vec2 at = cam->transform().position().XY();
    // Children and multipliers pair by index, and the shorter list sets the end. A child skipped
    // for range keeps its last position.
    for (std::size_t i = 0; i < children.size() && i < multiplier.size(); ++i) {
        GameObject* g = children[i].Get();
        Vec2 local;
        if (g == nullptr ||
            !Offset(own, at, multiplier[i], t, amplitude, interval, windEffect, local))
            continue;
        g->transform().SetLocalPosition({local.x, local.y, g->transform().localPosition().z});
    }
}

// ---- menu background ----

void MenuBackgroundScene::BuildDefault() {
    GameObject& root = GameObject::Create("Menu Background");
    root.AddComponent<BackgroundDrift>();
    // The floor: dark boards far below everything else.
    GameObject& floor = GameObject::Create("Floor", &root.transform());
    auto& boards = floor.AddComponent<SpriteRenderer>();
    boards.SetSpriteName("tiles/wood_dark");
    boards.drawMode = SpriteRenderer::DrawMode::Tiled;
    boards.size = {40, 24};
    boards.color = {0.1f, 0.09f, 0.1f, 1.0f};
    boards.sortingOrder = -100;
    // Layers of furniture and debris, the nearer ones moving more.
    struct Piece {
        const char* sprite;
        Vec2 at;
        float multiplier;
        float shade;
    };
    const Piece pieces[] = {
        {"decals/blood_trail", {-6.5f, -2.5f}, 0.05f, 0.55f},
        {"world/bookshelf", {-7.0f, 3.0f}, 0.1f, 0.45f},
        {"world/sofa", {6.5f, 2.2f}, 0.15f, 0.45f},
        {"world/crate", {7.5f, -3.0f}, 0.25f, 0.5f},
        {"world/barrel", {-8.2f, -3.6f}, 0.3f, 0.5f},
        {"decals/paper_scattered", {3.0f, -3.8f}, 0.35f, 0.6f},
        {"world/chair", {-3.5f, 3.8f}, 0.4f, 0.5f},
        {"world/candle", {5.0f, -1.0f}, 0.5f, 0.8f},
    };
    GameObject& layers = GameObject::Create("Layers", &root.transform());
    auto& parallax = layers.AddComponent<ParallaxEffect>();
    int order = -50;
    for (const Piece& p : pieces) {
        // LateUpdate overwrites the piece's local position, so its place in the room is held by an
        // anchor above it. Without the anchors the pieces would gather around one point.
        GameObject& anchor = GameObject::Create("Layer", &layers.transform());
        anchor.transform().SetLocalPosition({p.at.x, p.at.y, 0});
        GameObject& piece = GameObject::Create(p.sprite, &anchor.transform());
        auto& r = piece.AddComponent<SpriteRenderer>();
        r.SetSpriteName(p.sprite);
        r.color = {p.shade, p.shade * 0.95f, p.shade, 1.0f};
        r.sortingOrder = order++;
        parallax.children.emplace_back(&piece);
        parallax.multiplier.push_back(p.multiplier);
    }
}

void MenuBackgroundScene::LoadScene() {
    SceneManager& scenes = gameObject().application().scenes();
    if (!scenes.IsRegistered(sceneName)) {
        // Only the default scene can be built here. Any other name must already be registered,
        // otherwise nothing is loaded.
        if (sceneName != DEFAULT_SCENE)
            return;
        scenes.RegisterScene(DEFAULT_SCENE, [](Scene&) { BuildDefault(); });
    }
    // The check keeps a repeated call from stacking a second copy of the scene.
    if (!Loaded())
        scenes.LoadScene(sceneName, LoadSceneMode::Additive);
}

bool MenuBackgroundScene::Loaded() const {
    return gameObject().application().scenes().GetSceneByName(sceneName) != nullptr;
}

void MenuBackgroundScene::Start() {
    if (loadOnStart)
        LoadScene();
}

void MenuBackgroundScene::OnDestroy() {
    if (Loaded())
        gameObject().application().scenes().UnloadScene(sceneName);
}

}  // namespace hf::ui::worldui
