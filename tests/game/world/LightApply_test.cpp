/*
 * Runs ApplyLight on a light record, once with a light component and once without, and checks the
 * record as well as the component, because the call writes the clamped size back into the record
 * it is given.
 */
#include "game/world/LightApply.h"

#include <string>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/render/Lighting.h"

namespace hf::world {
using mapdata::LightData;
namespace {

TEST(ApplyLight, ClampsAndAppliesEverySetting) {
    Application app{ApplicationOptions{.headless = true}};
    struct Case {
        float size;
        float drawn;
    };
    // One size lies above the range, one below and one inside: 20 comes down to 12, 0.5 goes up to
    // 2 and 7.5 passes unchanged.
    for (const Case& c : {Case{20.0f, 12.0f}, Case{0.5f, 2.0f}, Case{7.5f, 7.5f}}) {
        LightSprite2D& light = GameObject::Create("Lamp").AddComponent<LightSprite2D>();
        LightData data;
        data.lightSize = c.size;
        data.lightColor = {1.0f, 0.5f, 0.25f, 0.75f};
        data.castShadows = false;
        const std::string sprite = "cone";
        ApplyLight(data, &light, &sprite);
        EXPECT_EQ(data.lightSize, c.drawn) << "stored back";
        EXPECT_EQ(light.transform().localScale().x, c.drawn);
        EXPECT_EQ(light.transform().localScale().y, c.drawn);
        EXPECT_EQ(light.spriteName(), "cone");
        EXPECT_EQ(light.color.g, 0.5f);
        EXPECT_EQ(light.color.a, 0.75f);
        EXPECT_FALSE(light.castShadows);
    }
}

TEST(ApplyLight, WithoutALightOnlyLogs) {
    LightData data;
    data.lightSize = 40.0f;
    LogCapture log;
    // Without a light the size must not be clamped either, or 40 would come back as 12.
    ApplyLight(data, nullptr, nullptr);
    EXPECT_TRUE(log.Contains("NO LIGHT COMPONENT FOUND!"));
    EXPECT_EQ(data.lightSize, 40.0f) << "the record is unchanged";
}

}  // namespace
}  // namespace hf::world
