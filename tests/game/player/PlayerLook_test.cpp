// The character's drawing, offscreen: the body shows its facing, and the enemy form looks
// different from the survivor.

#include <gtest/gtest.h>

#include "engine/render/Camera.h"
#include "engine/render/Image.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderSystem.h"

#include "game/player/PlayerHarness.h"

namespace hf::player::test {
namespace {

constexpr int W = 240;
constexpr int H = 240;
// The camera shows two world units across: 120 pixels per unit.
constexpr float PPU = 120.0f;

// Centre of the pixels close to colour c (the nose mark, the enemy's eyes), in world units
// relative to the screen centre; nullopt when none is found.
std::optional<Vec2> CentreOf(const Image& img, Rgba8 c, int tolerance) {
    // Sums the coordinates of the matching pixels; dividing by their number gives the centre.
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < img.Height(); ++y) {
        for (int x = 0; x < img.Width(); ++x) {
            const Rgba8 p = img.At(x, y);
            if (std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance &&
                std::abs(p.b - c.b) <= tolerance) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    }
    // A few stray pixels do not count as a mark, and returning here also rules out a division by
    // zero.
    if (n < 4)
        return std::nullopt;
    // Image rows grow downwards, so y is flipped. Pixel (180, 60) becomes ((180 - 120) / 120, (120
    // - 60) / 120) = (0.5, 0.5), right of and above the centre.
    return Vec2{static_cast<float>((sx / n - W / 2.0) / PPU),
                static_cast<float>((H / 2.0 - sy / n) / PPU)};
}

// Number of pixels within tolerance of colour c.
int CountOf(const Image& img, Rgba8 c, int tolerance) {
    int n = 0;
    for (int y = 0; y < img.Height(); ++y) {
        for (int x = 0; x < img.Width(); ++x) {
            const Rgba8 p = img.At(x, y);
            // The comparison yields 0 or 1, so a match adds one.
            n += std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance &&
                 std::abs(p.b - c.b) <= tolerance;
        }
    }
    return n;
}

class PlayerLook : public PlayerWorld {
protected:
    // render refers to *device, so device must be declared first: members are built in declaration
    // order and destroyed in reverse.
    PlayerLook() : device(RenderDevice::CreateOffscreen(W, H)), render(*device) {}
    void SetUp() override {
        PlayerWorld::SetUp();
        GameObject& cam = GameObject::Create("Main Camera");
        auto& c = cam.AddComponent<Camera>();
        // Half the visible height in world units: 240 / 2 / 120 = 1. This must agree with PPU, or
        // CentreOf would return wrong distances.
        c.orthographicSize = H / 2.0f / PPU;
        c.backgroundColor = Color::FromBytes(10, 10, 10);
    }
    // Draws the present state without advancing the game, so tests run a frame first to let input
    // or calls take effect.
    Image Draw() {
        render.RenderFrame(app);
        return device->ReadPixels();
    }
    std::unique_ptr<RenderDevice> device;
    RenderSystem render;
};

TEST_F(PlayerLook, NoseMarkPointsTheWayTheCharacterFaces) {
    Peer& peer = OfflinePeer();
    PlayerCharacter* p = Spawn(peer);
    ASSERT_NE(p, nullptr);
    const Rgba8 nose{0xf2, 0xe6, 0xa0, 0xff};
    // Angles turn counter-clockwise from up: 0 faces up, 90 left, 180 down and -90 right.
    struct {
        float angle;
        Vec2 direction;
    } cases[] = {{0.0f, {0, 1}}, {90.0f, {-1, 0}}, {180.0f, {0, -1}}, {-90.0f, {1, 0}}};
    for (const auto& c : cases) {
        core::InputManager::mouseData.angle = c.angle;
        Frame();
        const std::optional<Vec2> at = CentreOf(Draw(), nose, 24);
        ASSERT_TRUE(at.has_value()) << "angle " << c.angle;
        // The dot product measures how far the mark lies ahead along the facing, the cross product
        // how far it lies to the side. A mark at (-0.3, 0) with the facing (-1, 0) gives 0.3 and
        // 0.
        EXPECT_GT(at->Dot(c.direction), 0.2f) << "angle " << c.angle;
        EXPECT_LT(std::abs(at->Cross(c.direction)), 0.1f) << "angle " << c.angle;
    }
}

TEST_F(PlayerLook, EnemyFormSwapsTheBody) {
    Peer& peer = OfflinePeer();
    PlayerCharacter* p = Spawn(peer);
    ASSERT_NE(p, nullptr);
    const Rgba8 survivorShirt{0x3f, 0x6f, 0x8f, 0xff};
    const Rgba8 enemyEyes{0xb0, 0x10, 0x10, 0xff};
    Frame();
    Image before = Draw();
    const int shirtBefore = CountOf(before, survivorShirt, 6);
    EXPECT_GT(shirtBefore, 200) << "the survivor's shirt is drawn";
    EXPECT_EQ(CountOf(before, enemyEyes, 6), 0);
    p->RPCSetEnemy();
    Frames(2);
    Image after = Draw();
    // Leaves room for a few similar pixels, under five percent: with 400 shirt pixels before,
    // fewer than 20 may remain.
    EXPECT_LT(CountOf(after, survivorShirt, 6), shirtBefore / 20);
    EXPECT_GT(CountOf(after, enemyEyes, 6), 4) << "the enemy's eyes are drawn";
}

}  // namespace
}  // namespace hf::player::test
