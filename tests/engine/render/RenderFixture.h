#pragma once
// A headless application with an offscreen 320 x 240 device and one camera at the origin
// showing x in [-4, 4] and y in [-3, 3] (40 pixels per world unit).
#include <memory>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Image.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/SpriteLibrary.h"
#include "engine/render/SpriteRenderer.h"

namespace hf::test {

class RenderFixture : public ::testing::Test {
protected:
    static constexpr int W = 320;
    static constexpr int H = 240;

    RenderFixture()
        : device(RenderDevice::CreateOffscreen(W, H)), app(ApplicationOptions{}), render(*device) {
        GameObject& go = GameObject::Create("Main Camera");
        camera = &go.AddComponent<Camera>();
        camera->orthographicSize = 3.0f;
        camera->backgroundColor = Color::FromBytes(0, 0, 40);
    }

    // A solid-colour sprite of w x h pixels at ppu pixels per unit.
    SpritePtr Solid(const char* name, Rgba8 c, int w = 4, int h = 4, float ppu = 4.0f) {
        return device->Sprites().Add(name, Image(w, h, c), ppu);
    }

    // An object with a sprite renderer at (x, y).
    SpriteRenderer& Place(const char* name, SpritePtr sprite, float x, float y) {
        GameObject& go = GameObject::Create(name);
        go.transform().SetPosition({x, y, 0});
        auto& sr = go.AddComponent<SpriteRenderer>();
        sr.SetSprite(std::move(sprite));
        return sr;
    }

    // Draws one frame and reads the screen back.
    Image Frame() {
        render.RenderFrame(app);
        return device->ReadPixels();
    }

    // The screen pixel of world point (x, y) in the fixture camera's view.
    static Vec2 PixelOf(float x, float y) { return {W * 0.5f + x * 40.0f, H * 0.5f - y * 40.0f}; }
    static Rgba8 At(const Image& img, float x, float y) {
        const Vec2 p = PixelOf(x, y);
        return img.At(static_cast<int>(p.x), static_cast<int>(p.y));
    }
    // Mean brightness of the world box of half-size h around (x, y).
    static double Luma(const Image& img, float x, float y, float h = 0.2f) {
        const Vec2 a = PixelOf(x - h, y + h), b = PixelOf(x + h, y - h);
        return img.MeanLuma(static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(b.x),
                            static_cast<int>(b.y));
    }

    // The device outlives the application: objects still holding sprites die first.
    std::unique_ptr<RenderDevice> device;
    Application app;
    RenderSystem render;
    Camera* camera = nullptr;
};

}  // namespace hf::test
