#include "apps/hollowfen/EngineDemo.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/core/Application.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderSystem.h"

namespace hf {
namespace {

// The demo scene runs headless through the frame loop and leaves a picture worth keeping.
TEST(EngineDemo, RunsAndDrawsALitScene) {
    auto device = RenderDevice::CreateOffscreen(1280, 720);
    Application app;
    RenderSystem render(*device);
    auto attached = render.Attach(app);
    BuildEngineDemo(app, &render);
    const std::string shot =
        (std::filesystem::path(HF_TEST_ARTIFACT_DIR) / "engine_demo.png").string();
    std::filesystem::create_directories(HF_TEST_ARTIFACT_DIR);
    render.ScreenshotAtFrame(shot, 90);
    app.Run(90);
    ASSERT_EQ(render.LastScreenshotError(), "");
    const Image img = Image::LoadFile(shot);
    EXPECT_EQ(img.Width(), 1280);
    EXPECT_GE(render.Stats().lightsDrawn, 5);
    EXPECT_GE(render.Stats().shadowedLights, 4);
    // Lamps light their surroundings; the far corners of the rooms stay dark.
    const double nearLamp =
        img.MeanLuma(640 + 38 - 40, 360 - 250 - 40, 640 + 38 + 40, 360 - 250 + 40);
    EXPECT_GT(nearLamp, 60.0);
    // The top-right corner of the right-hand room (beyond the middle lamp's reach, its walls
    // between it and the blue lamp) and the bottom-left corner of the middle room (in the
    // shadow of the lower inner wall) stay dark: a fifth of the lamp's brightness or less.
    const double rightRoomCorner = img.MeanLuma(1120, 45, 1230, 125);
    const double middleRoomCorner = img.MeanLuma(410, 570, 530, 660);
    EXPECT_LT(rightRoomCorner, nearLamp * 0.2);
    EXPECT_LT(middleRoomCorner, nearLamp * 0.2);
    EXPECT_LT(rightRoomCorner, 20.0);
    EXPECT_LT(middleRoomCorner, 20.0);
    // The survivor walks: the animator is in its walk state a second and a half in.
    auto* walker = app.Find("survivor");
    ASSERT_NE(walker, nullptr);
    EXPECT_EQ(walker->GetComponent<Animator>()->CurrentStateName(), "Walk");
}

}  // namespace
}  // namespace hf
