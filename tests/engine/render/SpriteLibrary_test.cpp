/*
 * Writes a small folder of pictures and JSON sidecars, opens a SpriteLibrary over it and checks
 * lookups, sidecar settings and the list of names. The folder has to be filled before the library
 * is built, so the fixture writes its files first. The final test skips that folder and asks the
 * device's own library for named sprites.
 */
#include "engine/render/SpriteLibrary.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "engine/render/Image.h"
#include "engine/render/RenderDevice.h"

#include "RenderTestUtil.h"

namespace hf {
namespace {

class SpriteLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = RenderDevice::CreateOffscreen(16, 16);
        auto png = [&](const std::string& rel, int w, int h, Rgba8 c) {
            std::filesystem::create_directories((dir.path() / rel).parent_path());
            Image(w, h, c).SavePng((dir.path() / rel).string());
        };
        // The sizes differ so that a lookup shows which file it found: of the two floor pictures,
        // ui is 2 x 2 and demo is 4 x 4.
        png("Walls/Brick.png", 8, 4, {200, 0, 0, 255});
        png("ui/floor.png", 2, 2, {0, 200, 0, 255});
        png("demo/floor.png", 4, 4, {0, 0, 200, 255});
        png("sheet.png", 8, 2, {9, 9, 9, 255});
        // The grid cuts the 8 x 2 sheet into four frames of 2 x 2, so sheet_2 starts at x = 2 * 2
        // = 4.
        test::WriteBelow(
            dir.path(), "sheet.json",
            R"({"pixelsPerUnit": 2, "pivot": [0.5, 0], "border": [1, 2, 3, 4], "grid": [4, 1]})");
        // A good picture with an unparsable sidecar still loads, with default settings, whereas
        // broken.png below has no picture data and is not found.
        png("badmeta.png", 3, 3, {1, 2, 3, 255});
        test::WriteBelow(dir.path(), "badmeta.json", "{ not json");
        test::WriteBelow(dir.path(), "broken.png", "this is not a picture");
        lib = std::make_unique<SpriteLibrary>(device->Renderer(), dir.path());
    }

    // Members are destroyed in reverse order: the library goes while its renderer still exists,
    // then the device, then the folder.
    hf::testing::TempDir dir{"sprites"};
    std::unique_ptr<RenderDevice> device;
    std::unique_ptr<SpriteLibrary> lib;
};

TEST_F(SpriteLibraryTest, FindsSpritesByNameIgnoringCase) {
    struct Case {
        const char* name;
        bool found;
        // Left edge and size of the sprite in pixels. The zeros of rows that expect no sprite are
        // not compared.
        int x, w, h;
    };
    const Case cases[] = {
        {"walls/brick", true, 0, 8, 4}, {"WALLS/BRICK", true, 0, 8, 4},
        {"Brick", true, 0, 8, 4},   // the only file called brick
        {"floor", false, 0, 0, 0},  // two files are called floor: ask by path
        {"ui/floor", true, 0, 2, 2},    {"Demo/Floor", true, 0, 4, 4},
        {"missing", false, 0, 0, 0},    {"sheet_2", true, 4, 2, 2},  // third frame of a 4 x 1 grid
        {"sheet_4", false, 0, 0, 0},                                 // past the last frame
        {"broken", false, 0, 0, 0},                                  // unreadable file
    };
    for (const Case& c : cases) {
        SpritePtr s = lib->Get(c.name);
        ASSERT_EQ(s != nullptr, c.found) << c.name;
        if (!s)
            continue;
        EXPECT_EQ(s->x, c.x) << c.name;
        EXPECT_EQ(s->w, c.w) << c.name;
        EXPECT_EQ(s->h, c.h) << c.name;
        EXPECT_NE(s->texture, nullptr) << c.name;
    }
    // The same object comes back for every spelling.
    EXPECT_EQ(lib->Get("walls/brick"), lib->Get("BRICK"));
}

TEST_F(SpriteLibraryTest, SidecarSettingsApplyAndBadOnesFallBack) {
    SpritePtr s = lib->Get("sheet");
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->pixelsPerUnit, 2.0f);
    // 8 pixels at 2 pixels per unit make 4 units.
    EXPECT_FLOAT_EQ(s->WorldWidth(), 4.0f);
    EXPECT_FLOAT_EQ(s->pivotY, 0.0f);
    // The sidecar's border array runs left, bottom, right, top.
    EXPECT_EQ(s->borderLeft, 1);
    EXPECT_EQ(s->borderBottom, 2);
    EXPECT_EQ(s->borderRight, 3);
    EXPECT_EQ(s->borderTop, 4);
    SpritePtr frame = lib->Get("sheet_1");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->texture, s->texture);  // frames share the sheet's texture
    EXPECT_FLOAT_EQ(frame->pixelsPerUnit, 2.0f);

    SpritePtr bad = lib->Get("badmeta");
    ASSERT_NE(bad, nullptr);
    // Defaults without usable settings: 64 pixels per unit and a centred pivot.
    EXPECT_FLOAT_EQ(bad->pixelsPerUnit, 64.0f);
    EXPECT_FLOAT_EQ(bad->pivotX, 0.5f);
}

TEST_F(SpriteLibraryTest, IndexListsFullNames) {
    const auto names = lib->Names();
    // Listed names are lower case and keep the folder but not the extension: Walls/Brick.png
    // becomes walls/brick.
    EXPECT_NE(std::find(names.begin(), names.end(), "walls/brick"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "demo/floor"), names.end());
    EXPECT_TRUE(lib->Contains("WALLS/brick"));
    EXPECT_FALSE(lib->Contains("nothing/here"));
}

TEST(SpriteAssets, DemoAndLightSpritesLoadFromSvg) {
    auto device = RenderDevice::CreateOffscreen(16, 16);
    SpriteLibrary& lib = device->Sprites();
    struct Case {
        const char* name;
        float worldW;
    };
    const Case cases[] = {{"demo/floor", 1.0f},       {"demo/wall", 1.0f},   {"Demo/Lamp", 1.0f},
                          {"demo/character", 0.75f},  {"lights/soft", 1.0f}, {"LIGHTS/CONE", 1.0f},
                          {"demo/hero_walk_3", 0.75f}};
    // A missing sprite ends the test at once, before its width is read through a null pointer.
    for (const Case& c : cases) {
        SpritePtr s = lib.Get(c.name);
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_NEAR(s->WorldWidth(), c.worldW, 1e-4f) << c.name;
    }
    EXPECT_EQ(lib.Get("demo/wall")->borderLeft, 8);
}

}  // namespace
}  // namespace hf
