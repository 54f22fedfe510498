/*
 * Assembles a small lit room and keeps it moving. BuildEngineDemo creates the camera, lighting,
 * props, particles, survivor and texts, with SpriteAt, Wall and Lamp for the repeated pieces, then
 * hands references to the moving parts to one DemoDirector. The director's Update drives the walk,
 * the failing lamp, its sparks, the camera shake and the statistics line from the main clock, and
 * WalkerController turns its "moving" flag into animation states. The flicker is computed from the
 * time, so equal frame times repeat it.
 */
#include "apps/hollowfen/EngineDemo.h"

#include <cmath>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraShaker.h"
#include "engine/render/Lighting.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextRenderer.h"

namespace hf {

namespace {

// Walks the character round its circuit, turns its flashlight, flickers one lamp, fires sparks
// and shakes the camera now and then, and writes the statistics line.
class DemoDirector : public Component {
public:
    // BuildEngineDemo fills these once the objects exist. Update asks for them again on each frame
    // and skips the part whose Get() gives null, so one missing object does not stop the others.
    Ref<GameObject> walker;
    Ref<Animator> walkerAnimator;
    Ref<LightSprite2D> flicker;
    Ref<ParticleSystem> sparks;
    Ref<CameraShaker> shaker;
    Ref<ScreenText> stats;
    // A plain borrowed pointer, so the render system must outlive this component. Null leaves the
    // statistics text as it is.
    RenderSystem* render = nullptr;

    void Update() override {
        const double t = Time::Main().time;
        const float dt = Time::Main().deltaTime;
        if (GameObject* w = walker.Get()) {
            // A circuit round the middle room; stops for a moment at the top of every lap.
            const double lap = std::fmod(t, 8.0);
            // A lap lasts 8 s: 7 s of walking and 1 s of standing. The angle is held at 7 / 7 * 2
            // pi while standing, which is the point where the next lap begins, so the walker does
            // not jump. At lap 0 it is at (4.1, -1.2), at lap 3.5 at (-1.1, -1.2). The angle also
            // serves as the heading: at 0 the path runs along +y, the sprite's front.
            const bool moving = lap < 7.0;
            const double a = (moving ? lap : 7.0) / 7.0 * 2.0 * PI;
            w->transform().SetPosition({static_cast<float>(1.5 + 2.6 * std::cos(a)),
                                        static_cast<float>(-1.2 + 2.0 * std::sin(a)), 0});
            // Facing along the path (+y is the sprite's front).
            w->transform().SetRotation(static_cast<float>(a * RAD2DEG));
            // The name must match the parameter in WalkerController, whose two transitions test
            // it.
            if (Animator* an = walkerAnimator.Get())
                an->SetBool("moving", moving);
        }
        if (LightSprite2D* l = flicker.Get()) {
            flickerTimer -= dt;
            if (flickerTimer <= 0) {
                // A deterministic pseudo-random flicker from the clock.
                const double h = std::fmod(std::sin(t * 12.9898) * 43758.5453, 1.0);
                // The absolute value of h lies from 0 to below 1, so a level is held for 0.05 to
                // 0.45 s. With 0.2 the lamp is dim for 0.13 s, with 0.5 it is bright for 0.25 s.
                // Dim spells stay under 0.19 s because they need a value below 0.35.
                flickerTimer = 0.05f + static_cast<float>(std::fabs(h)) * 0.4f;
                l->intensity = std::fabs(h) < 0.35 ? 0.15f : 1.0f;
                // Sits inside the timer branch, so a dim spell throws one burst of 14 when it is
                // chosen, not one per frame.
                if (ParticleSystem* s = sparks.Get(); s && l->intensity < 0.5f)
                    s->Emit(14);
            }
        }
        if (CameraShaker* s = shaker.Get()) {
            shakeTimer -= dt;
            if (shakeTimer <= 0) {
                shakeTimer = 3.0f;
                // The shaker sits on the camera object, so the shake is centred on the camera
                // wherever it stands.
                s->Shake(1.2f, s->transform().position().XY(), 10.0f);
            }
        }
        if (ScreenText* st = stats.Get(); st && render) {
            const RenderStats& r = render->Stats();
            st->text = "sprites " + std::to_string(r.renderersDrawn) + "  lights " +
                       std::to_string(r.lightsDrawn) + " (" + std::to_string(r.shadowedLights) +
                       " with shadows)  frame " + std::to_string(Time::Main().frameCount);
        }
    }

private:
    // Zero makes the lamp choose a level on the first frame.
    float flickerTimer = 0.0f;
    // The first shake comes after 1.5 s, the later ones 3 s apart.
    float shakeTimer = 1.5f;
};

// Reads p as a local position when a parent is given and as a world position otherwise. The orders
// used in this scene are floor -100, stains -50, crates 4, walls 5, lamp posts 8, survivor 10,
// particles 20 and name tag 100; a new sprite has to fit between them.
SpriteRenderer& SpriteAt(const char* name, const char* sprite, Vec2 p, int order = 0,
                         Transform* parent = nullptr) {
    GameObject& go = GameObject::Create(name, parent);
    if (parent) {
        go.transform().SetLocalPosition({p.x, p.y, 0});
    } else {
        go.transform().SetPosition({p.x, p.y, 0});
    }
    auto& sr = go.AddComponent<SpriteRenderer>();
    sr.SetSpriteName(sprite);
    sr.sortingOrder = order;
    return sr;
}

// A wall block from corner a to corner b that blocks light.
void Wall(Vec2 a, Vec2 b) {
    // fabs lets the two corners come in either order. Corners (-4.3, -5.0) and (-3.8, -0.4) give a
    // size of 0.5 by 4.6 around the centre (-4.05, -2.7).
    const Vec2 size{std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
    auto& sr = SpriteAt("wall", "demo/wall", (a + b) * 0.5f, 5);
    sr.drawMode = SpriteRenderer::DrawMode::Sliced;
    sr.size = size;
    // The shadow box takes the same size as the drawn sprite, so a change to one must reach both
    // or the shadow no longer fits the wall.
    sr.gameObject().AddComponent<ShadowCaster2D>().SetBox(size);
}

// The post and its light are two separate objects at the same point, so moving one leaves the
// other behind. The light is returned so that the caller can change it later.
LightSprite2D& Lamp(Vec2 p, Color c, float size, bool shadows) {
    SpriteAt("lamp", "demo/lamp_post", p, 8);
    GameObject& go = GameObject::Create("lamp light");
    go.transform().SetPosition({p.x, p.y, 0});
    auto& l = go.AddComponent<LightSprite2D>();
    l.SetSpriteName("demo/lamp");
    l.color = c;
    l.size = size;
    l.castShadows = shadows;
    return l;
}

std::shared_ptr<AnimatorController> WalkerController() {
    auto walk = std::make_shared<AnimationClip>();
    walk->name = "walk";
    // Four pictures start at 0, 0.125, 0.25 and 0.375 s, so the length of 0.5 gives the last one
    // the same time as the others. A different number of pictures needs a new length or spacing.
    walk->length = 0.5f;
    for (int i = 0; i < 4; ++i)
        walk->sprites.push_back({i * 0.125f, "demo/hero_walk_" + std::to_string(i)});
    walk->Normalise();
    auto idle = std::make_shared<AnimationClip>();
    idle->name = "idle";
    idle->length = 1.0f;
    idle->sprites.push_back({0.0f, "demo/character"});
    // Breathing: a slow swell of the body.
    idle->curves.push_back({"", CurveProperty::ScaleX, {{0, 1.0f}, {0.5f, 1.06f}, {1.0f, 1.0f}}});
    idle->Normalise();
    auto ctl = std::make_shared<AnimatorController>();
    ctl->parameters.push_back({"moving", AnimatorParameterType::Bool, 0});
    ctl->states.push_back({"Idle", idle, 1.0f, ""});
    ctl->states.push_back({"Walk", walk, 1.0f, ""});
    ctl->defaultState = "Idle";
    // The two transitions test the same flag in opposite ways, so one value of it cannot send the
    // walker back and forth. In the director's lap this means Walk for 7 s and Idle for the last
    // second.
    ctl->transitions.push_back(
        {"Idle", "Walk", {{"moving", ConditionMode::If, 0}}, false, 1, false});
    ctl->transitions.push_back(
        {"Walk", "Idle", {{"moving", ConditionMode::IfNot, 0}}, false, 1, false});
    return ctl;
}

}  // namespace

void BuildEngineDemo(Application& app, RenderSystem* render) {
    (void)app;
    GameObject& camGo = GameObject::Create("Main Camera");
    auto& cam = camGo.AddComponent<Camera>();
    // The size is half the visible height: 2 * 5.625 = 11.25 units, and 720 / 11.25 = 64.
    cam.orthographicSize = 5.625f;  // 64 pixels per tile at 720 pixels
    cam.backgroundColor = Color::FromBytes(6, 6, 10);
    auto& shaker = camGo.AddComponent<CameraShaker>();

    GameObject& lightingGo = GameObject::Create("Lighting");
    auto& lighting = lightingGo.AddComponent<LightingSystem>();
    lighting.darkness = 0.86f;
    lighting.ambientTint = Color{0.7f, 0.75f, 1.0f, 1.0f};

    auto& floor = SpriteAt("floor", "demo/floor", {0, 0}, -100);
    // Tiling over 22 by 14 units reaches past the outer walls, which span 20 by 11.2, so the floor
    // has no edge inside the room.
    floor.drawMode = SpriteRenderer::DrawMode::Tiled;
    floor.size = {22, 14};

    // The outer walls, an inner wall with a doorway, and two pillars.
    Wall({-10, 5.0f}, {10, 5.6f});
    Wall({-10, -5.6f}, {10, -5.0f});
    Wall({-10, -5.6f}, {-9.4f, 5.6f});
    Wall({9.4f, -5.6f}, {10, 5.6f});
    // This piece and the next leave the doorway between y -0.4 and 1.4, 1.8 units wide.
    Wall({-4.3f, -5.0f}, {-3.8f, -0.4f});
    Wall({-4.3f, 1.4f}, {-3.8f, 5.0f});
    Wall({4.2f, 1.6f}, {9.4f, 2.1f});
    Wall({3.6f, -3.6f}, {4.4f, -2.8f});
    Wall({-1.4f, 1.9f}, {-0.6f, 2.7f});

    // Props and stains.
    const Vec2 crates[] = {{-8.5f, 4.2f}, {-7.8f, 4.3f},  {-8.4f, 3.5f}, {8.5f, -4.3f},
                           {7.7f, -4.3f}, {-2.8f, -4.3f}, {6.8f, 3.0f},  {8.6f, 2.9f}};
    for (Vec2 c : crates)
        SpriteAt("crate", "demo/crate", c, 4);
    const Vec2 stains[] = {{-6.0f, -1.0f}, {2.5f, 3.6f}, {6.5f, -1.0f}, {-1.0f, -3.8f}};
    for (Vec2 s : stains) {
        auto& sr = SpriteAt("stain", "demo/blood", s, -50);
        // The angle comes from the position, so the stains differ but look the same on each run: x
        // = 2.5 gives 92.5 degrees.
        sr.transform().SetRotation(s.x * 37.0f);
    }

    Lamp({-6.8f, 2.0f}, Color::FromBytes(255, 214, 150), 9.0f, true);
    Lamp({0.6f, 3.9f}, Color::FromBytes(255, 235, 200), 8.0f, true);
    Lamp({7.2f, -2.6f}, Color::FromBytes(140, 170, 255), 8.0f, true);
    LightSprite2D& red = Lamp({-7.6f, -3.8f}, Color::FromBytes(255, 70, 50), 5.0f, false);

    // Embers rising from the middle lamp, sparks from the failing red one.
    GameObject& embersGo = GameObject::Create("embers");
    // Repeats the position of the second lamp, as the sparks below repeat that of the red one; a
    // lamp that moves needs its particles moved too.
    embersGo.transform().SetPosition({0.6f, 3.9f, 0});
    auto& embers = embersGo.AddComponent<ParticleSystem>();
    embers.emissionRate = 14;
    embers.lifetime = 1.6f;
    embers.speedMin = 0.2f;
    embers.speedMax = 0.6f;
    embers.direction = -90;
    embers.spread = 120;
    embers.startSize = 0.09f;
    embers.endSize = 0.02f;
    embers.startColor = Color{1.0f, 0.8f, 0.4f, 1};
    embers.endColor = Color{1.0f, 0.3f, 0.1f, 0};
    embers.additive = true;
    embers.sortingOrder = 20;
    GameObject& sparksGo = GameObject::Create("sparks");
    sparksGo.transform().SetPosition({-7.6f, -3.8f, 0});
    auto& sparks = sparksGo.AddComponent<ParticleSystem>();
    // Keeps the system quiet at the start, as the bursts come from the director's Emit calls.
    sparks.playOnAwake = false;
    sparks.lifetime = 0.6f;
    sparks.speedMin = 1.0f;
    sparks.speedMax = 3.0f;
    sparks.gravity = {0, -4};
    sparks.startSize = 0.07f;
    sparks.endSize = 0.02f;
    sparks.startColor = Color{1.0f, 0.9f, 0.5f, 1};
    sparks.endColor = Color{1.0f, 0.2f, 0.0f, 0};
    sparks.additive = true;
    sparks.sortingOrder = 20;

    // The survivor: animated body, a flashlight cone ahead, a name tag above.
    auto& body = SpriteAt("survivor", "demo/character", {1.5f, -1.2f}, 10);
    body.transform().SetLocalScale({1.3f, 1.3f, 1});
    auto& animator = body.gameObject().AddComponent<Animator>();
    animator.SetController(WalkerController());
    // Makes Animator::OnDisable leave the state machine where it is instead of resetting it.
    animator.keepAnimatorStateOnDisable = true;
    // As a child of the body, the torch moves and turns with the walker without help from the
    // director.
    GameObject& torch = GameObject::Create("flashlight", &body.transform());
    torch.transform().SetLocalPosition({0, 0.2f, 0});
    torch.transform().SetLocalRotation(90);  // the cone opens along +x; the body faces +y
    auto& cone = torch.AddComponent<LightSprite2D>();
    cone.SetSpriteName("lights/cone");
    cone.size = 9.0f;
    cone.color = Color::FromBytes(255, 250, 230);
    GameObject& glow = GameObject::Create("own light", &body.transform());
    auto& own = glow.AddComponent<LightSprite2D>();
    own.SetSpriteName("lights/soft");
    own.size = 2.2f;
    own.intensity = 0.5f;
    own.castShadows = false;
    GameObject& tag = GameObject::Create("name tag");
    auto& label = tag.AddComponent<TextRenderer>();
    label.text = "Survivor";
    label.characterSize = 0.32f;
    label.color = Color{0.9f, 0.9f, 0.85f, 0.9f};
    label.sortingOrder = 100;

    GameObject& title = GameObject::Create("title");
    auto& titleText = title.AddComponent<ScreenText>();
    titleText.text = "HOLLOWFEN  engine demo: tiles, sprites, lights and shadows, particles, text";
    titleText.pixelSize = 20;
    titleText.bold = true;
    titleText.offset = {16, 20};
    titleText.color = Color{0.95f, 0.9f, 0.8f, 1};
    GameObject& statsGo = GameObject::Create("stats");
    auto& statsText = statsGo.AddComponent<ScreenText>();
    // Anchored at y 1, so the y offset is negative to bring the line back from that edge.
    statsText.anchor = {0, 1};
    statsText.offset = {16, -20};
    statsText.pixelSize = 15;
    statsText.color = Color{0.7f, 0.75f, 0.8f, 1};

    // Comes after the parts it drives, because it takes their addresses.
    GameObject& directorGo = GameObject::Create("demo director");
    auto& director = directorGo.AddComponent<DemoDirector>();
    director.walker = &body.gameObject();
    director.walkerAnimator = &animator;
    director.flicker = &red;
    director.sparks = &sparks;
    director.shaker = &shaker;
    director.stats = &statsText;
    director.render = render;
    // The name tag follows the survivor without turning with it.
    struct Follow : Component {
        Ref<GameObject> target;
        // LateUpdate runs after the director's Update has moved the survivor; in Update the tag
        // could trail by a frame. The offset is added in world axes, which keeps the tag 0.75
        // above whatever way the body faces.
        void LateUpdate() override {
            if (GameObject* t = target.Get())
                transform().SetPosition(t->transform().position() + Vec3{0, 0.75f, 0});
        }
    };
    tag.AddComponent<Follow>().target = &body.gameObject();
}

}  // namespace hf
