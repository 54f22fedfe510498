#pragma once
// Text in the world (name tags, labels) and on the screen (overlays, debug lines).
#include <string>

#include "engine/core/Component.h"
#include "engine/render/Renderer2D.h"
#include "engine/render/Text.h"

namespace hf {

// A line of text centred on its object, sorted like sprites; scales with the camera's zoom.
class TextRenderer : public Renderer2D {
public:
    std::string text;
    // Line height in world units (before the transform's scale).
    float characterSize = 0.4f;
    Color color = Color::White();
    bool bold = false;
    TextAlign alignment = TextAlign::Center;

    Rect WorldBounds() const override;
    void Draw(DrawContext& ctx) override;
};

// A line of text at a fixed place on the screen, drawn over every camera.
class ScreenText : public Component {
public:
    std::string text;
    // Anchor as a fraction of the screen (0, 0 top-left) plus an offset in pixels.
    Vec2 anchor{0, 0};
    Vec2 offset{8, 8};
    // Pixel height of the font.
    int pixelSize = 18;
    Color color = Color::White();
    bool bold = false;
    TextAlign alignment = TextAlign::Left;
    // Later ones draw on top.
    int order = 0;

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace hf
