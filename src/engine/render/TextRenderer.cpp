/*
 * Draws world text by turning its scaled height into whole pixels under the current view and
 * passing it to the font cache, and keeps the list of enabled screen texts.
 */
#include "engine/render/TextRenderer.h"

#include <cmath>

#include "engine/core/Transform.h"
#include "engine/render/DrawContext.h"
#include "engine/render/RenderRegistry.h"

namespace hf {

std::vector<ScreenText*>& ScreenTextList();

Rect TextRenderer::WorldBounds() const {
    const Vec3 s = transform().lossyScale();
    const float h = characterSize * std::fabs(s.y);
    // Unknown width until drawn: assume a generous line.
    const float w = h * 0.7f * static_cast<float>(text.size() + 1);
    const Vec2 p = transform().position().XY();
    // The box reaches w to both sides, so left- or right-aligned text stays inside it too.
    return {p.x - w, p.y - h, 2 * w, 2 * h};
}

void TextRenderer::Draw(DrawContext& ctx) {
    if (text.empty() || !ctx.fonts || color.a <= 0)
        return;
    const Vec3 s = transform().lossyScale();
    // Height 0.4 at scale 1 and 50 pixels per unit gives font size 20.
    const int px =
        static_cast<int>(std::lround(characterSize * std::fabs(s.y) * ctx.view.PixelsPerUnit()));
    if (px < 4)
        return;  // too small to read
    const Vec2 at = ctx.view.WorldToScreen(transform().position().XY());
    ctx.fonts->Draw(text, at.x, at.y, px, TextColor{color.r, color.g, color.b, color.a}, alignment,
                    bold);
}

void ScreenText::OnEnable() {
    RenderRegistry::Add(ScreenTextList(), this);
}
void ScreenText::OnDisable() {
    RenderRegistry::Remove(ScreenTextList(), this);
}

std::vector<ScreenText*>& ScreenTextList() {
    // Built on the first call, so it exists before anything registers.
    static std::vector<ScreenText*> list;
    return list;
}

}  // namespace hf
