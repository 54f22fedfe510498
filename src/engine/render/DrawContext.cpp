#include "engine/render/DrawContext.h"

#include <cmath>

#include <SDL2/SDL.h>

namespace hf {

Rect TransformedBounds(float x0, float y0, float x1, float y1, const SpriteXform& xf) {
    const Vec2 corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    Vec2 lo{1e30f, 1e30f}, hi{-1e30f, -1e30f};
    for (Vec2 c : corners) {
        Vec2 w = xf.position + Vec2{c.x * xf.scale.x, c.y * xf.scale.y}.Rotated(xf.rotation);
        lo = {std::min(lo.x, w.x), std::min(lo.y, w.y)};
        hi = {std::max(hi.x, w.x), std::max(hi.y, w.y)};
    }
    return Rect::FromMinMax(lo, hi);
}

void DrawSpritePiece(const DrawContext& ctx, const Sprite& sprite, int sx, int sy, int sw, int sh,
                     float x0, float y0, float x1, float y1, const SpriteXform& xf, Color color,
                     bool flipX, bool flipY) {
    if (sw <= 0 || sh <= 0 || !sprite.texture)
        return;
    SDL_Texture* tex = sprite.texture.get();
    SDL_SetTextureColorMod(tex, color.R8(), color.G8(), color.B8());
    SDL_SetTextureAlphaMod(tex, color.A8());
    const SDL_Rect src{sx, sy, sw, sh};
    // A negative scale mirrors the picture.
    bool fx = flipX != (xf.scale.x < 0);
    bool fy = flipY != (xf.scale.y < 0);
    const float ax = std::fabs(xf.scale.x), ay = std::fabs(xf.scale.y);
    if (xf.scale.x < 0) {
        const float t = -x0;
        x0 = -x1;
        x1 = t;
    }
    if (xf.scale.y < 0) {
        const float t = -y0;
        y0 = -y1;
        y1 = t;
    }
    int flip = SDL_FLIP_NONE;
    if (fx)
        flip |= SDL_FLIP_HORIZONTAL;
    if (fy)
        flip |= SDL_FLIP_VERTICAL;
    const float rot = std::fmod(xf.rotation, 360.0f);
    if (std::fabs(rot) < 1e-3f) {
        // Axis aligned: round both edges so neighbouring pieces meet without seams.
        const Vec2 a = ctx.view.WorldToScreen(xf.position + Vec2{x0 * ax, y1 * ay});
        const Vec2 b = ctx.view.WorldToScreen(xf.position + Vec2{x1 * ax, y0 * ay});
        const int l = static_cast<int>(std::lround(a.x)), t = static_cast<int>(std::lround(a.y));
        const int r = static_cast<int>(std::lround(b.x)), bo = static_cast<int>(std::lround(b.y));
        if (r <= l || bo <= t)
            return;
        const SDL_Rect dst{l, t, r - l, bo - t};
        if (flip == SDL_FLIP_NONE) {
            SDL_RenderCopy(ctx.renderer, tex, &src, &dst);
        } else {
            SDL_RenderCopyEx(ctx.renderer, tex, &src, &dst, 0.0, nullptr,
                             static_cast<SDL_RendererFlip>(flip));
        }
        return;
    }
    const float ppu = ctx.view.PixelsPerUnit();
    const Vec2 localCenter{(x0 + x1) * 0.5f * ax, (y0 + y1) * 0.5f * ay};
    const Vec2 c = ctx.view.WorldToScreen(xf.position + localCenter.Rotated(xf.rotation));
    const float w = (x1 - x0) * ax * ppu, h = (y1 - y0) * ay * ppu;
    const SDL_FRect dst{c.x - w * 0.5f, c.y - h * 0.5f, w, h};
    // SDL angles run clockwise on a y-down screen; ours run counter-clockwise with y up.
    SDL_RenderCopyExF(ctx.renderer, tex, &src, &dst, -static_cast<double>(xf.rotation), nullptr,
                      static_cast<SDL_RendererFlip>(flip));
}

}  // namespace hf
